#pragma once
// What "Criar Tabela" does, shared by the setup window and the command line: the
// checks and questions in their order, the table creation and the master record.
// The two front ends differ only in how they ask and report (SetupPrompts).
#include <QByteArray>
#include <QString>
#include <QTextStream>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "accounts/Directory.h"
#include "accounts/Trail.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/store/StoreDriver.h"
#include "setup/messages.h"

namespace gardix {

enum class SetupQuestion {
  ContinueWithoutPassword,
  CreateDirectory,
  ChangeTablePassword,  // an existing table does not open with what was given: change its protection?
  UpgradeTable,         // an existing table is in the earlier engine's format: convert it?
  AddAccountTables,     // an existing table was made before the account tables: add them?
};

// Why a run stopped, so that a front end can say what would help.
enum class SetupProblem {
  Input,               // a field is missing
  TableName,           // the table name is no bare file name, or too long for one
  TableInOtherCase,    // a table whose name differs only in letter case is there
  Directory,           // the directory is a file or cannot be made
  TableHasPassword,    // the existing table has a password and none was given
  WrongTablePassword,  // the existing table does not open with the one given (or the current one given)
  TableHasNoPassword,  // the existing table has none and one was given
  AlreadySetUp,        // the master record is there
  NoTable,             // a password change names a table that does not exist
  StepFailed,          // the engine refused a step
  NoAccountTables,     // the table was made before the account tables (see --upgrade-table)
  BadPolicy,           // the policy asked for would make the limits meaningless
  BadDirectory,        // the directory setting asked for cannot work
  NoUser,              // the user to unlock (disable, enable) is not in the table
  MasterStaysEnabled,  // --disable master: nobody could administer the table
  TrailBroken,         // a row of the audit trail does not hold its code
  TrailNotWritten,     // the step was done, but its row of the trail could not be written
};

class SetupPrompts {
 public:
  virtual ~SetupPrompts() = default;
  virtual void Error(SetupProblem problem, const QString& message) = 0;
  // true = Yes.
  virtual bool Confirm(SetupQuestion question, const QString& text) = 0;
  virtual void Success(const QString& message) = 0;
  // Said and gone on from: nothing was refused.
  virtual void Warn(const QString& message) = 0;
  // Asked after a Yes to ChangeTablePassword when the table has a password:
  // its current one, or nullopt when the user gives none.
  virtual std::optional<QString> CurrentTablePassword(const QString& tableName) = 0;
};

// The settings of a table's policy that a run changes; the rest stay as stored.
struct PolicyChange {
  std::optional<bool> lockoutOn;
  std::optional<int> threshold;
  std::optional<int> waitSeconds;
  std::optional<int> maxWaitSeconds;
  std::optional<int> lockAfter;
  std::optional<int> trailDays;
  std::optional<int> minLength;
  std::optional<int> maxLength;
  std::optional<bool> dictionary;
  std::optional<bool> mustChange;
  bool design = false;  // the old rules first, then the settings given
  bool Empty() const {
    return !lockoutOn && !threshold && !waitSeconds && !maxWaitSeconds && !lockAfter && !trailDays && !minLength &&
           !maxLength && !dictionary && !mustChange && !design;
  }
  // `policy` with this change applied.
  accounts::Policy AppliedTo(accounts::Policy policy) const;
};

// What a --directory run changes: nothing (it shows the setting), all off, or the
// settings given (the rest stay as stored; group levels given replace the stored ones).
struct DirectoryChange {
  bool off = false;
  std::optional<QString> uri, caFile, bindTemplate, base;
  std::optional<int> timeoutSeconds;
  std::optional<std::vector<accounts::GroupLevel>> levels;
  bool Empty() const { return !off && !uri && !caFile && !bindTemplate && !base && !timeoutSeconds && !levels; }
};

// What --audit asks of a table's trail.
struct AuditRequest {
  enum class Action { List, Verify, Prune };
  Action action = Action::List;
  std::optional<qint64> sinceMs;
  QString user;
  bool json = false;
};

struct SetupInput {
  QString directory;      // or a server database's connection URI (postgresql://...)
  QString tableName;      // bare file name, ".DB" optional
  QString tablePassword;  // plain; empty = an unprotected table (on a server: the role's, empty = libpq's sources)
};

enum class SetupOutcome {
  Created,          // table made (or rebuilt) and master record written
  PasswordChanged,  // the table's protection was changed on request, nothing else
  Upgraded,         // the table was converted to the current format on request (or was in it), nothing else
  AccountsDone,     // the policy was shown or set, or a user unlocked, on request; nothing else
  Stopped,  // a check failed, a question was answered No, or the existing table
            // was left as it is; no file was changed
  Failed,   // a step of the creation failed
};

class SetupJob {
 public:
  // `initialMasterPassword` must be acceptable (see InitialMasterPassword).
  explicit SetupJob(QString initialMasterPassword);

  SetupOutcome Run(const SetupInput& input, SetupPrompts& prompts);
  // Changes the protection of an existing table from `input.tablePassword` (its
  // current one; empty: none) to `newPassword` (empty: none), atomically.
  SetupOutcome ChangeTablePassword(const SetupInput& input, const QString& newPassword, SetupPrompts& prompts);
  // Converts an existing table that opens with `input.tablePassword` (empty: none) from
  // the earlier engine's format to the current one, atomically, keeping its password.
  SetupOutcome UpgradeTable(const SetupInput& input, SetupPrompts& prompts);
  // Shows the policy of an existing table (`change` empty) or changes it; a policy that
  // would make the limits meaningless is refused, and the table keeps its own.
  SetupOutcome ShowOrSetPolicy(const SetupInput& input, const PolicyChange& change, SetupPrompts& prompts);
  // Shows, sets or takes away the table's directory.
  SetupOutcome ShowOrSetDirectory(const SetupInput& input, const DirectoryChange& change, SetupPrompts& prompts);
  // Disables or enables the account of `userName` (never the master's).
  SetupOutcome SetDisabled(const SetupInput& input, const QString& userName, bool disabled, SetupPrompts& prompts);
  // Starts the user's count of failed logins again: a waiting or locked user may log in.
  SetupOutcome Unlock(const SetupInput& input, const QString& userName, SetupPrompts& prompts);
  // Lists the trail's rows (to `out`), checks its chain, or prunes it to the policy's
  // retention. A broken chain is Stopped, naming the first row that breaks it.
  SetupOutcome Audit(const SetupInput& input, const AuditRequest& request, QTextStream& out, SetupPrompts& prompts);

 private:
  using StoreDriver = platform::db::store::StoreDriver;

  bool CheckNames(const StoreDriver& store, const SetupInput& input, SetupPrompts& prompts) const;
  bool Check(const StoreDriver& store, const SetupInput& input, SetupPrompts& prompts) const;
  bool CheckDirectory(const StoreDriver& store, const QString& directory, SetupPrompts& prompts) const;
  // An existing table is rebuilt only when it opens with this run's password and
  // has no master record yet; otherwise it is settled here (left as it is, or its
  // password changed on request). nullopt: go on and create or rebuild.
  std::optional<SetupOutcome> SettleExisting(const StoreDriver& store, const SetupInput& input, const QByteArray& key,
                                             SetupPrompts& prompts);
  std::optional<SetupOutcome> SettleUnderStoreCredentials(const SetupInput& input, const QByteArray& key,
                                                          SetupPrompts& prompts);
  SetupOutcome OfferPasswordChange(const SetupInput& input, const QByteArray& key, bool hasPassword,
                                   SetupProblem problem, SetupPrompts& prompts);
  SetupOutcome ChangeKey(const QString& tableName, const QByteArray& current, const QByteArray& next,
                         SetupPrompts& prompts);
  SetupOutcome Upgrade(const QString& tableName, const QByteArray& key, SetupPrompts& prompts);
  bool AddAccountTables(const SetupInput& input) const;
  // Whether the table is there (or cannot be told: the step that opens it says why).
  bool TableIsThere(const SetupInput& input);
  // A ready table made before the account tables: offered to add them. None when it has
  // them or the answer is No.
  std::optional<SetupOutcome> OfferAccountTables(const SetupInput& input, SetupPrompts& prompts);
  void RekeyTrailOf(const QString& tableName, const QByteArray& key);
  void NoteOn(platform::db::TTable& table, const QByteArray& key, accounts::Event event, const QString& subject,
              const QString& detail) const;
  void SayIfTrailFailed(const QString& tableName, SetupPrompts& prompts) const;
  // An account step on an existing table: the session's passwords come back afterwards,
  // a table that does not open as given stops it, and a failure of the step is said
  // with its cause.
  SetupOutcome OnExistingTable(const SetupInput& input, SetupPrompts& prompts, bool needAccountTables,
                               const std::function<SetupOutcome(platform::db::TTable&)>& step);
  // Makes `userName` current in the user-name order, or says that the table has none.
  bool FoundUser(platform::db::TTable& table, const SetupInput& input, const QString& userName,
                 SetupPrompts& prompts);
  // Opens the existing table for the account steps; false when refused.
  bool OpenExisting(const SetupInput& input, platform::db::TTable& table, SetupPrompts& prompts,
                    bool needAccountTables = true);
  // Stops with NoTable when the table is not there, or with the refusal when it does
  // not open with exactly the password given.
  bool CheckExisting(const StoreDriver& store, const SetupInput& input, SetupPrompts& prompts) const;
  // Points db_ at the directory (or URI); its driver answers for the store there.
  const StoreDriver& Connect(const QString& directory);
  const StoreDriver& ConnectWarning(const QString& directory, SetupPrompts& prompts);
  void WriteMasterRecord(const SetupInput& input, const QString& masterHash) const;
  // The policy a table made by this run gets; none: the one for new tables.
  std::optional<accounts::Policy> creationPolicy_;
  // `made`: this run made the table, and takes it back when the record cannot be written.
  void WriteMasterRecordOrUndo(const StoreDriver& store, const SetupInput& input, const QString& masterHash,
                               bool made) const;
  SetupOutcome MadeMeanwhile(const SetupInput& input, SetupPrompts& prompts);
  SetupOutcome Failed(const std::exception& error, const StoreDriver& store, const SetupInput& input,
                      SetupPrompts& prompts) const;

  QString masterPassword_;
  mutable bool trailFailed_ = false;  // a row of this run's trail could not be written
  // Kept between runs like the window's database; each run points it anew.
  platform::db::TDatabase db_;
};

}  // namespace gardix
