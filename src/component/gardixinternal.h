#pragma once
// TGardix's internals for the package's units and its tests: the same table and
// login steps in both builds (gardix3 does not offer them as OpenTable, CloseTable
// and DoAutoLogin), and the table objects the users administration works on.
// Not a public header.
#include "gardix/gardix.h"
#include "component/gardix_p.h"

namespace gardix {

class TGardixInternal {
 public:
  static void OpenTable(TGardix& gardix) { TGardixPrivate::Of(gardix).OpenUsersTable(); }
  static void CloseTable(TGardix& gardix) { TGardixPrivate::Of(gardix).CloseUsersTable(); }
  static void DoAutoLogin(TGardix& gardix) { TGardixPrivate::Of(gardix).AutoLoginOrTerminate(); }

  // The clock of the failed-login rules.
  static void SetClock(TGardix& gardix, accounts::Clock clock) {
    TGardixPrivate::Of(gardix).lockout_ = accounts::Lockout(clock);
    TGardixPrivate& d = TGardixPrivate::Of(gardix);
    d.clock_ = std::move(clock);
    d.idleWatch_.SetClock([&d] { return d.clock_(); });
  }
  // What the idle timer does at each tick.
  static void CheckIdle(TGardix& gardix) { TGardixPrivate::Of(gardix).idleWatch_.Check(); }

  // Whether a row of the trail could not be written since the component was made.
  static bool TrailFailed(TGardix& gardix) { return TGardixPrivate::Of(gardix).trailFailed_; }
  static QByteArray TableKey(TGardix& gardix) { return TGardixPrivate::Of(gardix).tablePassword_; }
  static accounts::Lockout& Lockout(TGardix& gardix) { return TGardixPrivate::Of(gardix).lockout_; }
  static QString CurrentUserName(TGardix& gardix) {
    const TUser* user = TGardixPrivate::Of(gardix).currentUser_.get();
    return user ? user->UserName : QString();
  }

  // The objects the users administration works on.
  static platform::db::TTable& UsersTable(TGardix& gardix) { return *TGardixPrivate::Of(gardix).table_; }
  static platform::db::TDatabase& UsersDatabase(TGardix& gardix) { return *TGardixPrivate::Of(gardix).database_; }
};

}  // namespace gardix
