#pragma once
// Scenarios that need a process of their own: they run the application's main
// loop, leave process-wide state behind (a terminated application), or play a
// second program on the same table. The test program starts itself again with
// GARDIX_TEST_CHILD=<name>, and TestMain then runs only that scenario, its return
// value being the exit status.
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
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

// Values handed to a child, read there with ChildArgument().
using ChildArguments = QHash<QString, QString>;

// Runs the scenario in a child process and waits for it at most `timeoutMs`.
ChildResult RunChild(const char* name, int timeoutMs = 30000);
ChildResult RunChild(const char* name, const ChildArguments& arguments, int timeoutMs = 30000);

// A scenario that runs alongside the test: it reports progress in lines (ChildSays)
// and waits for lines from the test (ChildHears). Killed if still running at the end.
class RunningChild {
 public:
  RunningChild(const char* name, const ChildArguments& arguments = {});
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  // Reads the child's lines until one equals `line`; false when it ended or timed out.
  bool WaitForLine(const QString& line, int timeoutMs = 30000);
  void Send(const QString& line);
  // Also takes in what the child wrote meanwhile, so that it never waits on a full pipe.
  bool Running();
  // Every line the child wrote so far (reading what has arrived).
  QStringList Lines();
  ChildResult Finish(int timeoutMs = 30000);
  QString Output() const { return output_; }

 private:
  QProcess process_;
  QString output_;
};

// In the child: an argument the test handed over, a line to the test, a line from it.
QString ChildArgument(const char* name);
void ChildSays(const char* line);
QString ChildHears();

// For TestMain: the scenario this process was started for ("" for a normal run),
// and running it.
QString RequestedChild();
int RunRequestedChild(const QString& name);

}  // namespace gardix::test
