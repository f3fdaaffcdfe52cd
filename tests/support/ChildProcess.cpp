/*
 * Starts the running test executable again as a child process, passing the scenario name and its
 * arguments in environment variables instead of on the command line. RunChild starts, waits and
 * returns one merged transcript, while RunningChild keeps the process open so that test and
 * scenario can exchange lines over standard input and output. RunChild and Finish both end in
 * Wait, which turns the exit into a ChildResult. In the child, RequestedChild reads the name and
 * RunRequestedChild looks it up in the registry that ChildScenario constructors fill.
 */
#include "ChildProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <cstdio>
#include <iostream>
#include <string>

namespace gardix::test {

namespace {

const char* const kChildVariable = "GARDIX_TEST_CHILD";
const QString kArgumentPrefix = QStringLiteral("GARDIX_TEST_ARG_");

// The map is built on first use, so scenarios at namespace scope in other source files can
// register in whatever order static initialisation runs.
QHash<QString, std::function<int()>>& Scenarios() {
  static QHash<QString, std::function<int()>> scenarios;
  return scenarios;
}

void Start(QProcess& child, const char* name, const ChildArguments& arguments, QProcess::ProcessChannelMode mode) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildVariable), QString::fromUtf8(name));
  // The key "dir" travels as GARDIX_TEST_ARG_dir, which ChildArgument("dir") reads back.
  for (auto it = arguments.begin(); it != arguments.end(); ++it) environment.insert(kArgumentPrefix + it.key(), it.value());
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(mode);
  child.start(QCoreApplication::applicationFilePath(), QStringList());
}

ChildResult Wait(QProcess& child, int timeoutMs) {
  ChildResult result;
  // waitForFinished also returns false for a process that has already ended, so the state is
  // checked first; otherwise an early exit would count as a hang.
  if (child.state() != QProcess::NotRunning && !child.waitForFinished(timeoutMs)) {
    child.kill();
    child.waitForFinished();
  } else {
    result.finished = child.exitStatus() == QProcess::NormalExit;
    result.exitCode = child.exitCode();
  }
  result.output = QString::fromLocal8Bit(child.readAll());
  return result;
}

}  // namespace

ChildScenario::ChildScenario(const char* name, std::function<int()> body) {
  Scenarios().insert(QString::fromUtf8(name), std::move(body));
}

ChildResult RunChild(const char* name, int timeoutMs) { return RunChild(name, {}, timeoutMs); }

ChildResult RunChild(const char* name, const ChildArguments& arguments, int timeoutMs) {
  QProcess child;
  Start(child, name, arguments, QProcess::MergedChannels);
  return Wait(child, timeoutMs);
}

RunningChild::RunningChild(const char* name, const ChildArguments& arguments) {
  Start(process_, name, arguments, QProcess::SeparateChannels);
}

RunningChild::~RunningChild() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished();
  }
}

// Lines are consumed up to and including the match, so the next call continues after it. The
// timeout bounds each wait for new data, not the whole call.
bool RunningChild::WaitForLine(const QString& line, int timeoutMs) {
  while (true) {
    while (process_.canReadLine()) {
      const QString got = QString::fromUtf8(process_.readLine());
      output_ += got;
      if (got.trimmed() == line) return true;
    }
    if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(timeoutMs)) {
      output_ += QString::fromLocal8Bit(process_.readAllStandardError());
      return false;
    }
  }
}

bool RunningChild::Running() {
  return process_.state() != QProcess::NotRunning && !process_.waitForFinished(0);
}

QStringList RunningChild::Lines() {
  while (process_.canReadLine()) output_ += QString::fromUtf8(process_.readLine());
  return output_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void RunningChild::Send(const QString& line) {
  process_.write((line + QLatin1Char('\n')).toUtf8());
  process_.waitForBytesWritten();
}

ChildResult RunningChild::Finish(int timeoutMs) {
  // End of file on its standard input releases a scenario blocked in ChildHears, which then
  // returns an empty string.
  process_.closeWriteChannel();
  ChildResult result = Wait(process_, timeoutMs);
  output_ += result.output;
  result.output = output_ + QString::fromLocal8Bit(process_.readAllStandardError());
  return result;
}

void RunningChild::Kill() {
  process_.kill();
  process_.waitForFinished();
}

QString ChildArgument(const char* name) { return qEnvironmentVariable(qPrintable(kArgumentPrefix + QString::fromLatin1(name))); }

void ChildSays(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  // Output to a pipe is buffered in blocks, so without the flush the parent could sit in
  // WaitForLine while the line is still in the child.
  std::fflush(stdout);
}

QString ChildHears() {
  std::string line;
  std::getline(std::cin, line);
  return QString::fromStdString(line);
}

QString RequestedChild() { return qEnvironmentVariable(kChildVariable); }

int RunRequestedChild(const QString& name) {
  const auto it = Scenarios().constFind(name);
  if (it == Scenarios().constEnd()) {
    std::fprintf(stderr, "no child scenario named %s\n", qPrintable(name));
    return 125;
  }
  return (*it)();
}

}  // namespace gardix::test
