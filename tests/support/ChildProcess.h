#pragma once
// Scenarios that need a process of their own: they run the application's main
// loop or leave process-wide state behind (a terminated application). The test
// program starts itself again with GARDIX_TEST_CHILD=<name>, and TestMain then
// runs only that scenario, its return value being the exit status.
#include <QString>
#include <functional>

namespace gardix::test {

// Registers a scenario; define one at namespace scope in a test file:
//   const ChildScenario kMyScenario{"my-scenario", [] { ...; return 0; }};
class ChildScenario {
 public:
  ChildScenario(const char* name, std::function<int()> body);
};

struct ChildResult {
  bool finished = false;  // false: the child crashed, or hung and was killed
  int exitCode = -1;
  QString output;  // standard output and error, for failure messages
};

// Runs the scenario in a child process and waits for it at most `timeoutMs`.
ChildResult RunChild(const char* name, int timeoutMs = 30000);

// For TestMain: the scenario this process was started for ("" for a normal run),
// and running it.
QString RequestedChild();
int RunRequestedChild(const QString& name);

}  // namespace gardix::test
