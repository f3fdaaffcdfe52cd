/*
 * Carries out the setup tasks on a users table: creating it with its master record, changing its
 * password, converting its format, and showing or setting its policy, directory, accounts and
 * audit trail. A task connects db_ to the directory, checks the names, settles how the table
 * stands against the given password and then does its step, speaking through SetupPrompts and
 * ending in a SetupOutcome. Tables opened by path find their key in the database session, so it
 * has to be added there first. A trail row that NoteOn cannot write sets trailFailed_, which is
 * reported after the step's own message.
 */
#include "setup/setupjob.h"
#include "setup/settings.h"

#include <QFile>
#include <functional>
#include <QFileInfo>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <exception>
#include <utility>

#include "accounts/Accounts.h"
#include "accounts/Lockout.h"
#include "accounts/AccountState.h"
#include "accounts/Policy.h"
#include "accounts/Trail.h"
#include "common/TableKey.h"
#include "common/UsersTable.h"
#include "platform/core/Strings.h"
#include "platform/db/Engine.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/store/Fields.h"
#include "platform/db/store/Query.h"
#include "platform/db/store/StoreDriver.h"
#include "platform/db/Table.h"
#include "setup/maketbl.h"

namespace gardix {

namespace db = platform::db;

namespace {

using gardix::platform::core::ToQString;

// The pause, in milliseconds, between two looks for another run's master record in MadeMeanwhile.
constexpr int kSettlePollMs = 50;

// The session forgets, when the run ends, every table password the run handed to
// it: a later run opens its table with its own password only.
class SessionPasswordsRestored {
 public:
  // Takes a copy of the list as it stands now; the destructor compares the later list with it.
  SessionPasswordsRestored() : before_(db::Session().Passwords()) {}
  ~SessionPasswordsRestored() {
    // Takes off one occurrence for each password held before, so duplicates count: with {a} before
    // and {a, a, b} now, {a, b} is left and removed. A password that was in the session before the
    // run stays there.
    QList<QByteArray> added = db::Session().Passwords();
    for (const QByteArray& password : before_) added.removeOne(password);
    for (const QByteArray& password : added) db::Session().RemovePassword(password);
  }
  // A copy would take the run's passwords out of the session when it ended, while the run may
  // still need them to open its table.
  SessionPasswordsRestored(const SessionPasswordsRestored&) = delete;
  SessionPasswordsRestored& operator=(const SessionPasswordsRestored&) = delete;

 private:
  QList<QByteArray> before_;
};

// The form in which a table password goes to the session, the store and the trail. The rest of
// this code reads an empty key as no password, so a typed text has to pass through here before it
// is compared or handed on.
QByteArray KeyOf(const QString& tablePassword) {
  return QByteArray::fromStdString(TableKey(tablePassword.toUtf8().toStdString()));
}

// How the table stands against the key given for this run. HasPassword: none was given but the
// table wants one. OtherPassword: one was given and the table refuses it. NoPassword: one was
// given but the table has none.
enum class Protection { AsGiven, HasPassword, OtherPassword, NoPassword };

// oldFormat can be true only together with AsGiven, the one case in which StateOf copies it from
// the store's answer.
struct TableState {
  Protection protection = Protection::AsGiven;
  bool oldFormat = false;  // opened, in the earlier engine's format
};

// Opens the table with `key` alone (none: only a table without a key opens); none when
// the table is not there.
std::optional<TableState> StateOf(const db::store::StoreDriver& store, const QString& tableName,
                                  const QByteArray& key) {
  try {
    const std::optional<db::store::KeyFit> fit = store.TryKey(tableName, key);
    if (!fit) return std::nullopt;
    // The store says which key opened the table. When a key was given and the answer holds a
    // different one, the table opened without it, and that is a mismatch to settle and not a
    // success.
    if (fit->key != key) return TableState{Protection::NoPassword};
    return TableState{Protection::AsGiven, fit->olderFormat};
  } catch (const db::EDBEngineError& e) {
    // A refused key is an answer about the table. Any other engine error, such as a failed read,
    // says nothing about its protection and goes on to the caller.
    if (e.ErrorCode() != db::DBIERR_INVALIDPASSWORD) throw;
    return TableState{key.isEmpty() ? Protection::HasPassword : Protection::OtherPassword};
  }
}

// Opens the table anew by directory and name, so a protected table needs its key in the session
// beforehand. The order by user name is set for the search by name. Errors of Open reach the
// caller, and SettleUnderStoreCredentials relies on that to learn that the table is missing.
bool HasMasterRecord(const QString& directory, const QString& tableName) {
  db::TTable table;
  table.SetDatabaseName(directory);
  table.SetTableName(tableName);
  table.SetIndexFieldNames(ToQString(users::kOrderUserName));
  table.Open();
  return accounts::UsersRecord(table).FindByName(ToQString(users::kMasterUserName));
}

// Called with the values that ProblemOf yields, so the default stands for WrongTablePassword.
QString RefusalMessage(SetupProblem problem, const QString& tableName) {
  switch (problem) {
    case SetupProblem::TableHasPassword: return TableHasPasswordMessage(tableName);
    case SetupProblem::TableHasNoPassword: return TableHasNoPasswordMessage(tableName);
    default: return WrongTablePasswordMessage(tableName);
  }
}

// Callers test for AsGiven first and do not come here with it, so the default stands for
// OtherPassword.
SetupProblem ProblemOf(Protection protection) {
  switch (protection) {
    case Protection::HasPassword: return SetupProblem::TableHasPassword;
    case Protection::NoPassword: return SetupProblem::TableHasNoPassword;
    default: return SetupProblem::WrongTablePassword;
  }
}

// The policy as one line for the detail of a trail row. With lengths 8 to 64, normalisation and
// dictionary on and no forced change, the second half reads "password=8..64 nfkc dictionary=on
// must-change=off"; without normalisation the "nfkc" is left out.
QString PolicyDetail(const accounts::Policy& p) {
  return QStringLiteral("lockout=%1 threshold=%2 wait=%3 max-wait=%4 lock-after=%5 trail-days=%6")
      .arg(p.lockout.on ? QStringLiteral("on") : QStringLiteral("off"))
      .arg(p.lockout.threshold)
      .arg(p.lockout.waitSeconds)
      .arg(p.lockout.maxWaitSeconds)
      .arg(p.lockout.lockAfter)
      .arg(p.trailDays) +
         QStringLiteral(" password=%1..%2%3 dictionary=%4 must-change=%5")
             .arg(p.password.minLength)
             .arg(p.password.maxLength)
             .arg(p.password.normalize ? QStringLiteral(" nfkc") : QString())
             .arg(p.password.dictionary ? QStringLiteral("on") : QStringLiteral("off"))
             .arg(p.password.mustChange ? QStringLiteral("on") : QStringLiteral("off"));
}

}  // namespace

// Best effort, after the step it records has succeeded: the step stands either way,
// and the run says afterwards that its row is missing.
void SetupJob::NoteOn(db::TTable& table, const QByteArray& key, accounts::Event event, const QString& subject,
                      const QString& detail) const {
  try {
    accounts::Trail(key).Append(table, event, subject, QString(), detail);
  } catch (const std::exception&) {
    // Kept until SayIfTrailFailed reports it. Throwing here would make a step that has already
    // been done look like a failed one.
    trailFailed_ = true;
  }
}

// Called after the success message, and leaves the outcome alone. The flag is cleared before the
// message, so that the next run of the same job does not report this run's missing row again.
void SetupJob::SayIfTrailFailed(const QString& tableName, SetupPrompts& prompts) const {
  if (!trailFailed_) return;
  trailFailed_ = false;
  prompts.Error(SetupProblem::TrailNotWritten, TrailNotWrittenMessage(tableName));
}

SetupJob::SetupJob(QString initialMasterPassword)
    : masterPassword_(std::move(initialMasterPassword)) {
  // Only the name and the driver are fixed here; the directory comes with Connect at the start of
  // a task.
  db_.SetDatabaseName(QStringLiteral("SetupdbUsers"));
  db_.SetDriverName(QStringLiteral("STANDARD"));
}

// Works from what costs nothing to what is hard to take back: names and questions, then the table
// that may already be there, then creation, and the master record last. A table counts as set up
// once that record is in it, and Created is returned only after it was written.
SetupOutcome SetupJob::Run(const SetupInput& input, SetupPrompts& prompts) {
  const db::store::StoreDriver& store = ConnectWarning(input.directory, prompts);
  if (!Check(store, input, prompts)) return SetupOutcome::Stopped;
  // Stands before the first AddPassword of the run, so that the returns and exceptions below all
  // take the key out of the session again.
  const SessionPasswordsRestored restored;
  const QByteArray key = KeyOf(input.tablePassword);
  try {
    // Not there yet: this run makes it, never rebuilds it, and may take it back.
    const std::optional<quint64> before = store.TableIdentity(input.tableName);
    // TableIdentity gives 0 for a table that is not there and no value when it cannot tell. Only a
    // certain 0 makes the run fresh, and only a fresh run may discard the table later.
    const bool fresh = before && *before == 0;
    // No value means that the run goes on: the table is missing, or is there without a master
    // record. With a value the run is over and the user has been told.
    if (const std::optional<SetupOutcome> settled = SettleExisting(store, input, key, prompts)) return *settled;
    // Hashed before the table exists: another run that finds it waits only for the insert.
    const QString masterHash = accounts::HashOf(masterPassword_);
    try {
      CreateUsersTable(db_, input.tableName, key, !fresh);
    } catch (const db::EDBEngineError& e) {
      // A fresh run found no table a moment ago, so FILEEXISTS means that somebody else made it
      // since. When the table was there or unclear from the start, the error is a failed step like
      // others.
      if (!fresh || e.ErrorCode() != db::DBIERR_FILEEXISTS) throw;
      return MadeMeanwhile(input, prompts);
    }
    // CreateUsersTable was handed the key directly, but WriteMasterRecord opens the table by path
    // and has to find the key in the session.
    db::Session().AddPassword(key);
    WriteMasterRecordOrUndo(store, input, masterHash, fresh);
  } catch (const db::EDBEngineError& e) {
    // Another run wrote the master record between our check and our write.
    if (e.ErrorCode() != db::DBIERR_KEYVIOL) return Failed(e, store, input, prompts);
    prompts.Error(SetupProblem::AlreadySetUp, AlreadySetUpMessage(input.tableName));
    return SetupOutcome::Stopped;
  } catch (const std::exception& e) {
    return Failed(e, store, input, prompts);
  }
  prompts.Success(QString::fromUtf8(setup_text::kCreated));
  SayIfTrailFailed(input.tableName, prompts);
  return SetupOutcome::Created;
}

// The store's Where() goes along so that the message can add the server's reason for a table on a
// server.
SetupOutcome SetupJob::Failed(const std::exception& error, const db::store::StoreDriver& store,
                              const SetupInput& input, SetupPrompts& prompts) const {
  prompts.Error(SetupProblem::StepFailed, StepFailedMessage(error, input.tableName, store.Where()));
  return SetupOutcome::Failed;
}

// Another run made the table between our check and our creation: it is that run's,
// and is left to it. Its master record follows at once; we wait for it a moment.
SetupOutcome SetupJob::MadeMeanwhile(const SetupInput& input, SetupPrompts& prompts) {
  // Waits no longer than the engine's own limit for a busy table. With a limit of 1000 ms and
  // pauses of 50 ms that is about 20 looks.
  const QDeadlineTimer deadline(db::sql::BusyTimeoutMs());
  // The look comes before the test of the deadline, so the table is examined at least once even
  // when the limit is 0.
  while (!HasMasterRecord(input.directory, input.tableName)) {
    if (deadline.hasExpired()) {
      prompts.Error(SetupProblem::AlreadySetUp, BeingMadeMessage(input.tableName));
      return SetupOutcome::Stopped;
    }
    QThread::msleep(kSettlePollMs);
  }
  prompts.Error(SetupProblem::AlreadySetUp, AlreadySetUpMessage(input.tableName));
  return SetupOutcome::Stopped;
}

// A table this run made goes again when its master record cannot be written (a full
// disk): no table is left that nobody can log in to. Only that table: not one another
// program made in its place meanwhile.
void SetupJob::WriteMasterRecordOrUndo(const db::store::StoreDriver& store, const SetupInput& input,
                                       const QString& masterHash, bool made) const {
  // Taken before the write, so that Discard can tell this run's table from one put in its place
  // later. 0 means that nothing may be discarded: the run did not make the table, or its identity
  // could not be read.
  const quint64 identity = made ? store.TableIdentity(input.tableName).value_or(0) : 0;
  try {
    WriteMasterRecord(input, masterHash);
  } catch (const db::EDBEngineError& e) {
    // A key violation means that another run's master record is already in the table. The table is
    // then in use and has to stay.
    if (identity != 0 && e.ErrorCode() != db::DBIERR_KEYVIOL) store.Discard(input.tableName, identity);
    // The error that stopped the write goes on to Run, which reports it, or says that the table
    // was already set up when it is a key violation.
    throw;
  }
}

// Here input.tablePassword is the password the table has now, and an empty newPassword takes the
// protection away. It uses CheckNames and CheckExisting in place of Check, because Check would ask
// about an empty password and offer to create a missing directory, neither of which fits a table
// that must exist.
SetupOutcome SetupJob::ChangeTablePassword(const SetupInput& input, const QString& newPassword,
                                           SetupPrompts& prompts) {
  const db::store::StoreDriver& store = ConnectWarning(input.directory, prompts);
  if (!CheckNames(store, input, prompts)) return SetupOutcome::Stopped;
  try {
    if (!CheckExisting(store, input, prompts)) return SetupOutcome::Stopped;
    const QByteArray current = KeyOf(input.tablePassword);
    return ChangeKey(input.tableName, current, KeyOf(newPassword), prompts);
  } catch (const std::exception& e) {
    prompts.Error(SetupProblem::StepFailed, StepFailedMessage(e, input.tableName, store.Where()));
    return SetupOutcome::Failed;
  }
}

// The upgrade asked for by name, so it puts no question. It does one of two things in a run:
// convert the format, or add the account tables to a table that needed no conversion.
SetupOutcome SetupJob::UpgradeTable(const SetupInput& input, SetupPrompts& prompts) {
  const db::store::StoreDriver& store = ConnectWarning(input.directory, prompts);
  if (!CheckNames(store, input, prompts)) return SetupOutcome::Stopped;
  try {
    if (!CheckExisting(store, input, prompts)) return SetupOutcome::Stopped;
    const QByteArray key = KeyOf(input.tablePassword);
    bool converted = false;
    // A store without this feature has no format to convert. converted then stays false, and the
    // account tables can still be added in the same run.
    if (store.HasFeature(db::store::Feature::FormatUpgrade))
      db::Check(db::DbiUpgradeTable(db_.Handle(), input.tableName.toStdString(), key, converted));
    // AddAccountTables opens the table by path and takes its key from the session.
    db::Session().AddPassword(key);
    // One change per run, so that a refused run leaves the file as it was: a converted
    // table gets its account tables at the next run.
    const bool added = !converted && AddAccountTables(input);
    prompts.Success(converted || added ? TableUpgradedMessage(input.tableName, converted, added)
                                       : TableAlreadyCurrentMessage(input.tableName, !key.isEmpty()));
    SayIfTrailFailed(input.tableName, prompts);
    // Also the outcome when there was nothing to do: the table is current either way, and the
    // message above tells the cases apart.
    return SetupOutcome::Upgraded;
  } catch (const std::exception& e) {
    prompts.Error(SetupProblem::StepFailed, StepFailedMessage(e, input.tableName, store.Where()));
    return SetupOutcome::Failed;
  }
}

// Returns true with the table open, or false after telling the user why not. It leaves the key in
// the session, so the caller has to hold a SessionPasswordsRestored, as OnExistingTable does.
// Engine errors are not caught here.
bool SetupJob::OpenExisting(const SetupInput& input, db::TTable& table, SetupPrompts& prompts,
                            bool needAccountTables) {
  const db::store::StoreDriver& store = ConnectWarning(input.directory, prompts);
  if (!CheckNames(store, input, prompts) || !CheckExisting(store, input, prompts)) return false;
  db::Session().AddPassword(KeyOf(input.tablePassword));
  table.SetDatabaseName(input.directory);
  table.SetTableName(input.tableName);
  table.Open();
  if (!needAccountTables || accounts::HasAccountTables(table)) return true;
  prompts.Error(SetupProblem::NoAccountTables, NoAccountTablesMessage(input.tableName));
  return false;
}

// An option that was not given keeps the policy's value. design comes first and resets the
// password rules and switches lockout off, so that single options can still override it: design
// together with lockoutOn = true ends with lockout on. The lockout numbers and trailDays are not
// reset by design. The result is not checked here; callers pass it to PolicyProblem before it is
// stored.
accounts::Policy PolicyChange::AppliedTo(accounts::Policy policy) const {
  if (design) {
    policy.password = accounts::PasswordPolicy{};
    policy.lockout.on = false;
  }
  accounts::LockoutPolicy& l = policy.lockout;
  l.on = lockoutOn.value_or(l.on);
  l.threshold = threshold.value_or(l.threshold);
  l.waitSeconds = waitSeconds.value_or(l.waitSeconds);
  l.maxWaitSeconds = maxWaitSeconds.value_or(l.maxWaitSeconds);
  l.lockAfter = lockAfter.value_or(l.lockAfter);
  policy.trailDays = trailDays.value_or(policy.trailDays);
  accounts::PasswordPolicy& w = policy.password;
  // A length or a dictionary asked for is the new rules: counted after normalisation.
  if (minLength || maxLength || dictionary) w.normalize = true;
  w.minLength = minLength.value_or(w.minLength);
  w.maxLength = maxLength.value_or(w.maxLength);
  w.dictionary = dictionary.value_or(w.dictionary);
  w.mustChange = mustChange.value_or(w.mustChange);
  return policy;
}

SetupOutcome SetupJob::ShowOrSetPolicy(const SetupInput& input, const PolicyChange& change, SetupPrompts& prompts) {
  // Only a change with design may create a missing table. Other requests go on to OnExistingTable,
  // which answers that there is no such table.
  if (change.design && !TableIsThere(input)) {
    // Run takes no policy of its own: WriteMasterRecord picks this one up when it fills the new
    // table. It is checked before Run, so a bad policy stops the task before anything is created.
    creationPolicy_ = change.AppliedTo(accounts::Policy{});
    if (const QString problem = accounts::PolicyProblem(*creationPolicy_); !problem.isEmpty()) {
      prompts.Error(SetupProblem::BadPolicy, BadPolicyMessage(problem));
      return SetupOutcome::Stopped;
    }
    // Run has already told the user why it did not create the table, so nothing is added here.
    if (Run(input, prompts) != SetupOutcome::Created) return SetupOutcome::Stopped;
    // Compares the text and not where it came from: a configured password that equals the default
    // brings the warning too.
    if (masterPassword_ == QString::fromUtf8(kDefaultInitialMasterPassword))
      prompts.Warn(DefaultMasterPasswordKeptMessage());
    return SetupOutcome::AccountsDone;
  }
  return OnExistingTable(input, prompts, true, [&](db::TTable& table) {
    // A table without a stored policy is treated as having the default one, both for showing and
    // as the base of a change.
    accounts::Policy policy = accounts::ReadPolicy(table).value_or(accounts::Policy{});
    if (!change.Empty()) {
      const int longestBefore = policy.password.maxLength;
      const accounts::Policy stored = policy;
      policy = change.AppliedTo(policy);
      // Options that repeat the stored policy write nothing and leave no trail row; the policy is
      // shown as unchanged.
      if (policy == stored) {
        prompts.Success(PolicyText(input.tableName, policy, false));
        return SetupOutcome::AccountsDone;
      }
      if (const QString problem = accounts::PolicyProblem(policy); !problem.isEmpty()) {
        prompts.Error(SetupProblem::BadPolicy, BadPolicyMessage(problem));
        return SetupOutcome::Stopped;
      }
      // Stored first and noted afterwards, so that the trail does not tell of a change that
      // failed.
      accounts::WritePolicy(table, policy);
      NoteOn(table, KeyOf(input.tablePassword), accounts::Event::PolicyChanged, QString(), PolicyDetail(policy));
      // Going from 64 to 12 characters warns, going from 12 to 64 does not. The warning does not
      // hold back the new policy, which is already stored.
      if (policy.password.maxLength < longestBefore)
        prompts.Warn(ShorterLongestPasswordMessage(longestBefore, policy.password.maxLength));
    }
    // Serves a plain request to show the policy as well: with an empty change the text is marked
    // as not changed.
    prompts.Success(PolicyText(input.tableName, policy, !change.Empty()));
    return SetupOutcome::AccountsDone;
  });
}

namespace {

// A CA file every workstation finds the same way: an absolute path to a readable PEM file.
QString CaFileProblem(const QString& path) {
  // No CA file is configured, so there is nothing to check.
  if (path.isEmpty()) return {};
  const QFileInfo info(path);
  QFile file(path);
  // The tests run from left to right and stop at the first that fails, so a relative path or a
  // directory is not opened. The certificate marker is looked for in the first 1 << 20 = 1,048,576
  // bytes.
  const bool pem = info.isAbsolute() && info.isFile() && file.open(QIODevice::ReadOnly) &&
                   file.read(1 << 20).contains("-----BEGIN CERTIFICATE-----");
  if (pem) return {};
  return QStringLiteral("Diretório recusado: --ca-file %1 deve ser o caminho absoluto de um arquivo PEM legível com "
                        "os certificados das autoridades em que confiar. Nada foi alterado.")
      .arg(path);
}

}  // namespace

SetupOutcome SetupJob::ShowOrSetDirectory(const SetupInput& input, const DirectoryChange& change,
                                          SetupPrompts& prompts) {
  // The directory setting does not depend on the account tables, hence the false: a table without
  // them can still have its directory shown or set.
  return OnExistingTable(input, prompts, false, [&](db::TTable& table) {
    std::optional<accounts::DirectorySetup> setup = accounts::ReadDirectory(table);
    // off wins over other options given with it. With nothing stored, the next branch just reports
    // that there is no directory and writes neither a setting nor a trail row.
    if (change.off && setup) {
      accounts::WriteDirectory(table, std::nullopt);
      NoteOn(table, KeyOf(input.tablePassword), accounts::Event::DirectoryChanged, QString(), QStringLiteral("off"));
      // Emptied so that the message at the end shows the table without a directory.
      setup.reset();
    } else if (change.off) {
      prompts.Success(DirectoryText(input.tableName, std::nullopt, false));
      return SetupOutcome::AccountsDone;
    } else if (!change.Empty()) {
      // Starts from the stored setting, so one option can be changed alone: giving just a timeout
      // keeps the URI, template and base. Work is done on a copy, and setup still holds the old
      // values for the comparison below.
      accounts::DirectorySetup next = setup.value_or(accounts::DirectorySetup{});
      auto& s = next.settings;
      s.uri = change.uri.value_or(s.uri);
      s.caFile = change.caFile.value_or(s.caFile);
      s.bindTemplate = change.bindTemplate.value_or(s.bindTemplate);
      s.base = change.base.value_or(s.base);
      s.timeoutSeconds = change.timeoutSeconds.value_or(s.timeoutSeconds);
      next.levels = change.levels.value_or(next.levels);
      // Sorted before the check and the comparison, so that the order in which the levels were
      // typed does not count as a change.
      accounts::SortLevels(next.levels);
      const QString problem = accounts::DirectoryProblem(next);
      if (!problem.isEmpty()) {
        prompts.Error(SetupProblem::BadDirectory, BadDirectoryMessage(problem));
        return SetupOutcome::Stopped;
      }
      // Tests the merged setting, so a CA path stored earlier is looked at again even when this
      // run changes something else.
      if (const QString bad = CaFileProblem(s.caFile); !bad.isEmpty()) {
        prompts.Error(SetupProblem::BadDirectory, bad);
        return SetupOutcome::Stopped;
      }
      // The options restate what is stored, so nothing is written and no trail row is added.
      if (setup && next == *setup) {
        prompts.Success(DirectoryText(input.tableName, setup, false));
        return SetupOutcome::AccountsDone;
      }
      accounts::WriteDirectory(table, next);
      NoteOn(table, KeyOf(input.tablePassword), accounts::Event::DirectoryChanged, QString(),
             QStringLiteral("uri=%1 bind=%2 base=%3").arg(s.uri, s.bindTemplate, s.base));
      setup = next;
    }
    prompts.Success(DirectoryText(input.tableName, setup, !change.Empty()));
    return SetupOutcome::AccountsDone;
  });
}

// The frame around the steps that work on a finished table: it opens and checks the table, runs
// the step and turns an exception into StepFailed. A step returns AccountsDone when its work
// stands, and only then is a missing trail row reported.
SetupOutcome SetupJob::OnExistingTable(const SetupInput& input, SetupPrompts& prompts, bool needAccountTables,
                                       const std::function<SetupOutcome(db::TTable&)>& step) {
  // Declared outside the try block, so the table inside it is destroyed before the key leaves the
  // session.
  const SessionPasswordsRestored restored;
  try {
    db::TTable table;
    if (!OpenExisting(input, table, prompts, needAccountTables)) return SetupOutcome::Stopped;
    const SetupOutcome outcome = step(table);
    if (outcome == SetupOutcome::AccountsDone) SayIfTrailFailed(input.tableName, prompts);
    return outcome;
  } catch (const std::exception& e) {
    prompts.Error(SetupProblem::StepFailed, StepFailedMessage(e, input.tableName, Connect(input.directory).Where()));
    return SetupOutcome::Failed;
  }
}

// On success the table is left on the user's record, and SetDisabled reads and edits that current
// record. It also changes the table's order to the one by user name, which the search needs.
bool SetupJob::FoundUser(db::TTable& table, const SetupInput& input, const QString& userName, SetupPrompts& prompts) {
  table.SetIndexFieldNames(ToQString(users::kOrderUserName));
  if (accounts::UsersRecord(table).FindByName(userName)) return true;
  prompts.Error(SetupProblem::NoUser, NoUserMessage(input.tableName, userName));
  return false;
}

// Uses Connect and not ConnectWarning, because the run that follows connects again and gives the
// warning itself; otherwise it would appear twice.
bool SetupJob::TableIsThere(const SetupInput& input) {
  try {
    const std::optional<quint64> id = Connect(input.directory).TableIdentity(input.tableName);
    // No value counts as there: ShowOrSetPolicy must not start creating a table when the store
    // could not tell whether one exists.
    return !id || *id != 0;
  } catch (const std::exception&) {
    return true;  // the run that opens it says what is wrong
  }
}

SetupOutcome SetupJob::SetDisabled(const SetupInput& input, const QString& userName, bool disabled,
                                   SetupPrompts& prompts) {
  // Settled before the table is opened, since the answer does not depend on it. Enabling the
  // master is let through.
  if (disabled && userName == ToQString(users::kMasterUserName)) {
    prompts.Error(SetupProblem::MasterStaysEnabled, MasterStaysEnabledMessage());
    return SetupOutcome::Stopped;
  }
  return OnExistingTable(input, prompts, false, [&](db::TTable& table) {
    if (!FoundUser(table, input, userName, prompts)) return SetupOutcome::Stopped;
    accounts::UsersRecord record(table);
    const QString stored = record.Read().passwordHash;
    // The disabled mark is part of the stored password hash text. When the account is already in
    // the wanted state the text comes back the same, and then nothing is posted and no trail row
    // written.
    const QString marked = accounts::WithDisabled(stored, disabled);
    if (marked != stored) {
      table.Edit();
      try {
        record.SetPasswordHash(marked);
        table.Post();
      } catch (...) {
        // Takes the table out of its edit state before the error goes on to OnExistingTable.
        table.Cancel();
        throw;
      }
      NoteOn(table, KeyOf(input.tablePassword), disabled ? accounts::Event::UserDisabled : accounts::Event::UserEnabled,
             userName, QString());
    }
    // marked == stored means that the account was so before the run, which the message says.
    prompts.Success(DisabledMessage(userName, disabled, marked == stored));
    return SetupOutcome::AccountsDone;
  });
}

SetupOutcome SetupJob::Unlock(const SetupInput& input, const QString& userName, SetupPrompts& prompts) {
  return OnExistingTable(input, prompts, true, [&](db::TTable& table) {
    if (!FoundUser(table, input, userName, prompts)) return SetupOutcome::Stopped;
    // The trail is handed to UnlockRecorded, so this step has no NoteOn of its own.
    accounts::Trail trail(KeyOf(input.tablePassword));
    qint64 failures = 0;
    // failures brings back the count for the message; it starts at 0.
    accounts::UnlockRecorded(table, trail, userName, QString(), &failures);
    prompts.Success(UnlockedMessage(userName, failures));
    return SetupOutcome::AccountsDone;
  });
}

namespace {

// A text with a comma, a quote or a line feed is put in quotes and its own quotes are doubled, so
// that a reader does not split it: a"b becomes "a""b". Other texts go out unchanged. The
// replacement works on a copy, since the parameter is const.
QString CsvField(const QString& text) {
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
    return text;
  return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Written in UTC, so the listing reads the same whatever time zone setup runs in. 0 gives
// 1970-01-01T00:00:00.000Z.
QString TimeText(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Both formats give the same nine values under the same names, so a column added to one belongs in
// the other. Without rows the JSON is an empty array and the CSV is the header line alone.
void WriteRows(const std::vector<accounts::TrailRow>& rows, bool json, QTextStream& out) {
  if (json) {
    QJsonArray all;
    for (const accounts::TrailRow& r : rows) {
      all.append(QJsonObject{{QStringLiteral("id"), r.id},         {QStringLiteral("time"), TimeText(r.atMs)},
                             {QStringLiteral("event"), r.event},   {QStringLiteral("user"), r.subject},
                             {QStringLiteral("actor"), r.actor},   {QStringLiteral("workstation"), r.station},
                             {QStringLiteral("os_user"), r.osUser}, {QStringLiteral("program"), r.program},
                             {QStringLiteral("detail"), r.detail}});
    }
    out << QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented));
    return;
  }
  out << "id,time,event,user,actor,workstation,os_user,program,detail\n";
  for (const accounts::TrailRow& r : rows) {
    // The order has to match the header line above, because CSV readers pair names and values by
    // position.
    const QStringList fields{QString::number(r.id), TimeText(r.atMs), r.event,   r.subject, r.actor,
                             r.station,             r.osUser,         r.program, r.detail};
    QStringList quoted;
    for (const QString& f : fields) quoted << CsvField(f);
    out << quoted.join(QLatin1Char(',')) << '\n';
  }
}

}  // namespace

SetupOutcome SetupJob::Audit(const SetupInput& input, const AuditRequest& request, QTextStream& out,
                             SetupPrompts& prompts) {
  const QByteArray key = KeyOf(input.tablePassword);
  return OnExistingTable(input, prompts, true, [&](db::TTable& table) {
    // Listing writes its rows to out and gives no success message, while the other two actions
    // answer through the prompts.
    switch (request.action) {
      case AuditRequest::Action::List:
        WriteRows(accounts::ReadTrail(table, {request.sinceMs, request.user, QString(), std::nullopt}), request.json, out);
        // The stream belongs to the caller and may still hold rows in its buffer; they are pushed
        // out before the step is reported as done.
        out.flush();
        return SetupOutcome::AccountsDone;
      case AuditRequest::Action::Verify: {
        const accounts::Verification v = accounts::VerifyTrail(table, key);
        // broken holds a row number when the check failed, and rows tells how many were checked. A
        // broken trail ends as Stopped, so a caller can tell it from one that holds by the outcome
        // alone.
        if (v.broken) {
          prompts.Error(SetupProblem::TrailBroken, TrailBrokenMessage(input.tableName, *v.broken, v.rows));
          return SetupOutcome::Stopped;
        }
        prompts.Success(TrailHoldsMessage(input.tableName, v.rows));
        return SetupOutcome::AccountsDone;
      }
      case AuditRequest::Action::Prune: {
        const accounts::Policy policy = accounts::ReadPolicy(table).value_or(accounts::Policy{});
        // The days are widened to 64 bits before the multiplication: 30 days are 30 * 86,400,000 =
        // 2,592,000,000 ms, more than a 32-bit int holds.
        const qint64 before = accounts::SystemClockMs() - qint64{policy.trailDays} * 86'400'000;
        const qint64 removed = accounts::PruneTrail(table, key, before, QString());
        prompts.Success(TrailPrunedMessage(input.tableName, removed, policy.trailDays));
        return SetupOutcome::AccountsDone;
      }
    }
    // Reached only with an action outside the cases above, each of which returns.
    return SetupOutcome::Failed;
  });
}

// The table must be there and open with exactly the password given for it.
bool SetupJob::CheckExisting(const db::store::StoreDriver& store, const SetupInput& input,
                                 SetupPrompts& prompts) const {
  const std::optional<TableState> state = StateOf(store, input.tableName, KeyOf(input.tablePassword));
  if (!state) {
    prompts.Error(SetupProblem::NoTable, NoTableMessage(input.tableName, input.directory));
    return false;
  }
  // Refuses where SettleExisting would offer a password change: these tasks were started with a
  // password that is meant to be the table's own.
  if (const Protection protection = state->protection; protection != Protection::AsGiven) {
    prompts.Error(ProblemOf(protection), RefusalMessage(ProblemOf(protection), input.tableName));
    return false;
  }
  return true;
}

// Texts are only tested for emptiness: blanks count as filled in, nothing is trimmed.
// Every refusal of the input comes before the first question.
bool SetupJob::CheckNames(const db::store::StoreDriver& store, const SetupInput& input,
                          SetupPrompts& prompts) const {
  // Tells the user and gives back false, so that a check below can refuse in one statement. The
  // first problem found is the one reported.
  const auto refuse = [&prompts](SetupProblem problem, const QString& message) {
    prompts.Error(problem, message);
    return false;
  };
  if (input.directory.isEmpty()) return refuse(SetupProblem::Input, QString::fromUtf8(setup_text::kMissingDirectory));
  if (input.tableName.isEmpty()) return refuse(SetupProblem::Input, QString::fromUtf8(setup_text::kMissingTableName));
  if (!IsBareTableName(input.tableName))
    return refuse(SetupProblem::TableName, BadTableNameMessage(input.tableName));
  if (const std::optional<db::store::NameLength> tooLong = store.NameTooLong(input.tableName))
    return refuse(SetupProblem::TableName, TableNameTooLongMessage(tooLong->bytes, tooLong->limit));
  // Blocked means that the location cannot be used as a directory. A directory that is merely
  // missing passes here, and CheckDirectory offers to create it when a table is to be made.
  if (store.StateOfLocation() == db::store::LocationState::Blocked)
    return refuse(SetupProblem::Directory, NotADirectoryMessage(input.directory));
  return true;
}

// A table without a key of its own needs no password here: the store's own credentials
// apply (for a server role without one: ~/.pgpass, PGPASSWORD, peer or trust).
bool SetupJob::Check(const db::store::StoreDriver& store, const SetupInput& input, SetupPrompts& prompts) const {
  if (!CheckNames(store, input, prompts)) return false;
  // Refused before any question: no answer would make the name usable.
  if (const QString other = store.TableInOtherCase(input.tableName); !other.isEmpty()) {
    prompts.Error(SetupProblem::TableInOtherCase, TableInOtherCaseMessage(input.tableName, other));
    return false;
  }
  // Asked only where the table can have a key of its own. Anything but a yes ends the run before a
  // directory or table has been made.
  if (store.HasFeature(db::store::Feature::TableKey) && input.tablePassword.isEmpty() &&
      !prompts.Confirm(SetupQuestion::ContinueWithoutPassword, QString::fromUtf8(setup_text::kMissingPassword))) {
    return false;
  }
  // Comes last because it may create the directory: a refusal or a no further up leaves nothing
  // behind on the disk.
  return CheckDirectory(store, input.directory, prompts);
}

bool SetupJob::CheckDirectory(const db::store::StoreDriver& store, const QString& directory,
                              SetupPrompts& prompts) const {
  // Check calls this after CheckNames, which has already refused a blocked location, so what is
  // left to ask about is creating the directory.
  if (store.StateOfLocation() == db::store::LocationState::Ready) return true;
  if (!prompts.Confirm(SetupQuestion::CreateDirectory, MissingDirectoryQuestion(directory))) return false;
  if (store.CreateLocation()) return true;
  prompts.Error(SetupProblem::Directory, CannotCreateDirectoryMessage(directory));
  return false;
}

// Decides what a table that may already be there means for Run. No value sends Run on to create
// the table or complete it with a master record; a value ends the run, after the user has been
// told.
std::optional<SetupOutcome> SetupJob::SettleExisting(const db::store::StoreDriver& store, const SetupInput& input,
                                                     const QByteArray& key, SetupPrompts& prompts) {
  if (!store.HasFeature(db::store::Feature::TableKey)) return SettleUnderStoreCredentials(input, key, prompts);
  const std::optional<TableState> state = StateOf(store, input.tableName, key);
  if (!state) return std::nullopt;
  // The given key does not fit, so the table cannot be searched for its master record. The run
  // turns into an offer to change the password, or ends with the refusal that belongs to the
  // mismatch.
  if (state->protection != Protection::AsGiven)
    return OfferPasswordChange(input, key, state->protection != Protection::NoPassword,
                               ProblemOf(state->protection), prompts);
  // Needed before HasMasterRecord and OfferAccountTables, which open the table by path.
  db::Session().AddPassword(key);
  if (state->oldFormat &&
      prompts.Confirm(SetupQuestion::UpgradeTable, UpgradeTableQuestion(input.tableName))) {
    const SetupOutcome upgraded = Upgrade(input.tableName, key, prompts);
    // A converted table with its master record is finished. Without one the run goes on past the
    // next test, and Run still has to write the record.
    if (HasMasterRecord(input.directory, input.tableName)) return upgraded;
  }
  if (!HasMasterRecord(input.directory, input.tableName)) return std::nullopt;
  // One change per run: a table just converted is offered its account tables next time.
  if (!state->oldFormat) {
    // Skipped for an old table, also when its conversion was declined: that run ends with the
    // message that the table is already set up.
    if (const std::optional<SetupOutcome> added = OfferAccountTables(input, prompts)) return added;
  }
  prompts.Error(SetupProblem::AlreadySetUp, AlreadySetUpMessage(input.tableName));
  return SetupOutcome::Stopped;
}

std::optional<SetupOutcome> SetupJob::OfferAccountTables(const SetupInput& input, SetupPrompts& prompts) {
  {
    // The inner block closes the table before the question is put, so it is not held open while
    // the user decides, and AddAccountTables can open it afresh.
    db::TTable table;
    table.SetDatabaseName(input.directory);
    table.SetTableName(input.tableName);
    table.Open();
    if (accounts::HasAccountTables(table)) return std::nullopt;
  }
  // A no gives no value, like a table that needs nothing, and the callers then report it as
  // already set up.
  if (!prompts.Confirm(SetupQuestion::AddAccountTables, AddAccountTablesQuestion(input.tableName))) return std::nullopt;
  AddAccountTables(input);
  prompts.Success(TableUpgradedMessage(input.tableName, false, true));
  SayIfTrailFailed(input.tableName, prompts);
  return SetupOutcome::Upgraded;
}

// A table without a key of its own has no protection to settle: the store's credentials
// (a server role's password) either let the run in, and the table is read, or the run
// fails with the store's reason.
std::optional<SetupOutcome> SetupJob::SettleUnderStoreCredentials(const SetupInput& input, const QByteArray& key,
                                                                  SetupPrompts& prompts) {
  // With no password typed the session is left alone, and the store's own credentials have to be
  // enough.
  if (!key.isEmpty()) db::Session().AddPassword(key);
  try {
    if (!HasMasterRecord(input.directory, input.tableName)) return std::nullopt;
  } catch (const db::EDBEngineError& e) {
    // A missing table is the normal start of a first run and sends Run on to create it. Other
    // errors, a refused login among them, go up to Run and are reported there.
    if (e.ErrorCode() != db::DBIERR_NOSUCHTABLE) throw;
    return std::nullopt;
  }
  if (const std::optional<SetupOutcome> added = OfferAccountTables(input, prompts)) return added;
  prompts.Error(SetupProblem::AlreadySetUp, AlreadySetUpMessage(input.tableName));
  return SetupOutcome::Stopped;
}

// The question names the change; a table with a password changes only with it.
SetupOutcome SetupJob::OfferPasswordChange(const SetupInput& input, const QByteArray& key, bool hasPassword,
                                           SetupProblem problem, SetupPrompts& prompts) {
  // After a no the user gets the refusal for the mismatch that led here, for instance that the
  // table has a password.
  if (!prompts.Confirm(SetupQuestion::ChangeTablePassword,
                       ChangePasswordQuestion(input.tableName, hasPassword, !key.isEmpty()))) {
    prompts.Error(problem, RefusalMessage(problem, input.tableName));
    return SetupOutcome::Stopped;
  }
  // An empty text stands for a table without a password. Only the prompt can turn it into no
  // value, so the test below catches just the cancelled dialog, which ends the run without a
  // message.
  std::optional<QString> current = QString();
  if (hasPassword) current = prompts.CurrentTablePassword(input.tableName);
  if (!current) return SetupOutcome::Stopped;
  return ChangeKey(input.tableName, KeyOf(*current), key, prompts);
}

SetupOutcome SetupJob::ChangeKey(const QString& tableName, const QByteArray& current, const QByteArray& next,
                                 SetupPrompts& prompts) {
  if (current == next) {
    prompts.Success(PasswordUnchangedMessage(tableName, !next.isEmpty()));
    return SetupOutcome::PasswordChanged;
  }
  const db::DbiStatus result = db::DbiChangeTableKey(db_.Handle(), tableName.toStdString(), current, next);
  // A wrong current password is the user's to correct and ends as Stopped. Other bad results
  // become an exception in Check and are reported by the caller as a failed step.
  if (result == db::DBIERR_INVALIDPASSWORD) {
    prompts.Error(SetupProblem::WrongTablePassword, CurrentPasswordRefusedMessage(tableName));
    return SetupOutcome::Stopped;
  }
  db::Check(result);
  // Done once the table has its new key. A failure in there sets trailFailed_ and does not undo
  // the password change.
  RekeyTrailOf(tableName, next);
  prompts.Success(PasswordChangedMessage(tableName, !current.isEmpty(), !next.isEmpty()));
  SayIfTrailFailed(tableName, prompts);
  return SetupOutcome::PasswordChanged;
}

// The trail's codes follow the table's new password; then the change is recorded.
void SetupJob::RekeyTrailOf(const QString& tableName, const QByteArray& key) {
  // Errors stay inside: the table already has its new password, and an exception from here would
  // report the change as failed.
  try {
    db::Session().AddPassword(key);
    db::TTable table;
    // Goes through db_, which is still connected to the directory, because only the table's name
    // is passed in here.
    table.SetDatabase(&db_);
    table.SetTableName(tableName);
    table.Open();
    // The existing rows are brought to the new key before NoteOn adds a row under that key, so
    // that the whole trail goes by one key.
    accounts::RekeyTrail(table, key);
    NoteOn(table, key, accounts::Event::TablePasswordChanged, QString(),
           key.isEmpty() ? QStringLiteral("removed") : QStringLiteral("set"));
  } catch (const std::exception&) {
    trailFailed_ = true;
  }
}

// The conversion that Run offers, called after the user's yes. Unlike UpgradeTable it adds no
// account tables. upgraded comes back false when there was nothing left to convert, and the
// message then says that the table is current.
SetupOutcome SetupJob::Upgrade(const QString& tableName, const QByteArray& key, SetupPrompts& prompts) {
  bool upgraded = false;
  db::Check(db::DbiUpgradeTable(db_.Handle(), tableName.toStdString(), key, upgraded));
  prompts.Success(upgraded ? TableUpgradedMessage(tableName, true, false)
                           : TableAlreadyCurrentMessage(tableName, !key.isEmpty()));
  return SetupOutcome::Upgraded;
}

// Every run that connects says once when the way to the server is open to tampering.
const db::store::StoreDriver& SetupJob::ConnectWarning(const QString& directory, SetupPrompts& prompts) {
  const db::store::StoreDriver& store = Connect(directory);
  if (store.OpenToTampering()) prompts.Warn(QString::fromUtf8(setup_text::kOpenToTampering));
  return store;
}

// PATH is set between disconnecting and connecting, so the driver returned is the one opened for
// this directory. The connection is renewed even when the directory is the same as before.
const db::store::StoreDriver& SetupJob::Connect(const QString& directory) {
  db_.SetConnected(false);
  db_.SetParamValue(QStringLiteral("PATH"), directory);
  db_.SetConnected(true);
  return db_.Driver();
}

// Opened by path, not through db_, as a program that only knows the directory would.
void SetupJob::WriteMasterRecord(const SetupInput& input, const QString& masterHash) const {
  // Run hashes the password beforehand and passes only the hash, which keeps the time between the
  // table's creation and its master record short.
  accounts::UserRecord master;
  master.userName = master.realName = ToQString(users::kMasterUserName);
  master.passwordHash = masterHash;
  master.access = users::kLevelMaster;
  db::TTable table;
  table.SetDatabaseName(input.directory);
  table.SetTableName(input.tableName);
  table.Open();
  // Before the master record, which other runs take for a finished table. Whoever ran
  // setup knows the initial password: the master changes it at his first login.
  const accounts::Policy policy = creationPolicy_.value_or(accounts::Policy{{}, accounts::kNewTablePasswords});
  // Fills the table in a fixed order: policy, account state, master record, trail row. The first
  // two must be there by the time another run can see the master record.
  accounts::WritePolicy(table, policy);
  // Written ahead of the record it belongs to, so that the master does not appear in the table
  // without his duty to change the password. QDate() is a null date.
  if (policy.password.mustChange) accounts::WriteAccountState(table, master.userName, {true, QDate()});
  // The insert that ends in a key violation when another run has written its master record first;
  // Run and WriteMasterRecordOrUndo both look for that code.
  accounts::Accounts(table).Add(master);
  // Noted after the insert, so that the row tells of a table that is complete. If it cannot be
  // written, the table stands and the run says so.
  NoteOn(table, KeyOf(input.tablePassword), accounts::Event::TableCreated, QString(), PolicyDetail(policy));
  table.Close();
}

// The account tables of a table made before them, with the default policy; a table
// that has them keeps its policy. True when they were added.
bool SetupJob::AddAccountTables(const SetupInput& input) const {
  db::TTable table;
  table.SetDatabaseName(input.directory);
  table.SetTableName(input.tableName);
  table.Open();
  if (accounts::HasAccountTables(table)) return false;
  // A policy may be stored even though the account tables count as missing; it is read first and
  // written back, so that the upgrade does not replace it with the default.
  const std::optional<accounts::Policy> kept = accounts::ReadPolicy(table);
  // Writing the policy is the step that brings the account tables. Without a stored one the table
  // gets the plain default, not the kNewTablePasswords rules that WriteMasterRecord gives a new
  // table.
  accounts::WritePolicy(table, kept.value_or(accounts::Policy{}));
  NoteOn(table, KeyOf(input.tablePassword), accounts::Event::TableUpgraded, QString(),
         QStringLiteral("account tables added"));
  return true;
}

}  // namespace gardix
