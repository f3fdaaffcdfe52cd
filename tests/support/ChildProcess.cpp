#include "ChildProcess.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>

namespace gardix::test {

namespace {

const char* const kChildVariable = "GARDIX_TEST_CHILD";

QHash<QString, std::function<int()>>& Scenarios() {
  static QHash<QString, std::function<int()>> scenarios;
  return scenarios;
}

}  // namespace

ChildScenario::ChildScenario(const char* name, std::function<int()> body) {
  Scenarios().insert(QString::fromUtf8(name), std::move(body));
}

ChildResult RunChild(const char* name, int timeoutMs) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildVariable), QString::fromUtf8(name));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {});
  ChildResult result;
  if (!child.waitForFinished(timeoutMs)) {
    child.kill();
    child.waitForFinished();
  } else {
    result.finished = child.exitStatus() == QProcess::NormalExit;
    result.exitCode = child.exitCode();
  }
  result.output = QString::fromLocal8Bit(child.readAll());
  return result;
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
