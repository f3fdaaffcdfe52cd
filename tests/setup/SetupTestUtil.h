#pragma once
// Helpers of the setup tests: running the gardixsetup program, password files,
// the session's passwords, and reading a users table by path.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

#include "common/Scrambler.h"
#include "platform/db/Session.h"

namespace gardix::test {

struct SetupRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// The program as built, with no display and no master password configured by the
// caller's environment or configuration: `configHome` stands in for ~/.config.
inline void StartSetupProgram(QProcess& process, const QStringList& arguments, const QString& configHome) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"GARDIX_MASTER_PASSWORD", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(GARDIX_BIN_DIR "/gardixsetup"), arguments);
}

inline SetupRun FinishSetupProgram(QProcess& process) {
  SetupRun run;
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
    run.err = QStringLiteral("gardixsetup did not finish: ") + process.errorString();
    return run;
  }
  run.exitCode = process.exitCode();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

inline SetupRun RunSetupProgram(const QStringList& arguments, const QString& configHome) {
  QProcess process;
  StartSetupProgram(process, arguments, configHome);
  return FinishSetupProgram(process);
}

inline void WriteSecretFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(content);
  }
}

inline QByteArray ScrambledKey(const QString& plain) {
  return QByteArray::fromStdString(Scramble(plain.toUtf8().toStdString()));
}

// Removes, when it goes, every password the session learnt meanwhile.
class SessionPasswordsGuard {
 public:
  SessionPasswordsGuard() : before_(platform::db::Session().Passwords()) {}
  ~SessionPasswordsGuard() { Restore(); }
  SessionPasswordsGuard(const SessionPasswordsGuard&) = delete;
  SessionPasswordsGuard& operator=(const SessionPasswordsGuard&) = delete;

  void Restore() {
    const QList<QByteArray> now = platform::db::Session().Passwords();
    for (const QByteArray& p : now) {
      if (!before_.contains(p)) platform::db::Session().RemovePassword(p);
    }
  }

 private:
  QList<QByteArray> before_;
};

// Lends one table password to the session while it lives.
class SessionKey {
 public:
  explicit SessionKey(const QString& plain) : key_(ScrambledKey(plain)) {
    platform::db::Session().AddPassword(key_);
  }
  ~SessionKey() { platform::db::Session().RemovePassword(key_); }
  SessionKey(const SessionKey&) = delete;
  SessionKey& operator=(const SessionKey&) = delete;

 private:
  QByteArray key_;
};

inline QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteFileBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

inline QByteArray FileHead(const QString& path, int bytes) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

}  // namespace gardix::test
