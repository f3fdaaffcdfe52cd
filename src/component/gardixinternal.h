#pragma once
// TGardix's own table and login steps for the package's units and its tests, the
// same in both builds (gardix3 does not offer them as OpenTable, CloseTable and
// DoAutoLogin). Not a public header.
#include "component/gardix.h"

namespace gardix {

class TGardixInternal {
 public:
  static void OpenTable(TGardix& gardix) { gardix.OpenUsersTable(); }
  static void CloseTable(TGardix& gardix) { gardix.CloseUsersTable(); }
  static void DoAutoLogin(TGardix& gardix) { gardix.AutoLoginOrTerminate(); }
};

}  // namespace gardix
