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
    TGardixPrivate::Of(gardix).lockout_ = accounts::Lockout(std::move(clock));
  }

  // The objects the users administration works on.
  static platform::db::TTable& UsersTable(TGardix& gardix) { return *TGardixPrivate::Of(gardix).table_; }
  static platform::db::TDatabase& UsersDatabase(TGardix& gardix) { return *TGardixPrivate::Of(gardix).database_; }
};

}  // namespace gardix
