#pragma once
// What "Criar Tabela" does, shared by the setup window and the command line: the
// checks and questions in their order, the table creation and the master record.
// The two front ends differ only in how they ask and report (SetupPrompts).
#include <QString>

#include "platform/db/Database.h"

namespace gardix {

namespace setup_text {
inline constexpr char kMissingDirectory[] = "Falta diretório";
inline constexpr char kMissingTableName[] = "Falta nome para a tabela";
inline constexpr char kMissingPassword[] = "Falta password, continuar?";
inline constexpr char kCreated[] = "Tabela de usuários criada com sucesso.";
}  // namespace setup_text

// "Diretório <dir> não existe, criar diretório?", the directory exactly as typed.
QString MissingDirectoryQuestion(const QString& directory);
// A table name is a file name: no directory part of any kind.
bool IsBareTableName(const QString& tableName);
QString BadTableNameMessage(const QString& tableName);

enum class SetupQuestion { ContinueWithoutPassword, CreateDirectory };

class SetupPrompts {
 public:
  virtual ~SetupPrompts() = default;
  // A refused input or a failed step.
  virtual void Error(const QString& message) = 0;
  // true = Yes.
  virtual bool Confirm(SetupQuestion question, const QString& text) = 0;
  virtual void Success(const QString& message) = 0;
};

struct SetupInput {
  QString directory;
  QString tableName;      // bare file name, ".DB" optional
  QString tablePassword;  // plain; empty = an unprotected table
};

enum class SetupOutcome {
  Created,  // table made (or rebuilt) and master record written
  Stopped,  // a check failed or a question was answered No; nothing was done
  Failed,   // a step of the creation failed; what was done before stays
};

class SetupJob {
 public:
  // `initialMasterPassword` must be acceptable (see InitialMasterPassword).
  explicit SetupJob(QString initialMasterPassword);

  SetupOutcome Run(const SetupInput& input, SetupPrompts& prompts);

 private:
  bool Check(const SetupInput& input, SetupPrompts& prompts) const;
  void Create(const SetupInput& input);
  void WriteMasterRecord(const SetupInput& input) const;

  QString masterPassword_;
  // Kept between runs like the window's database; each run points it anew.
  platform::db::TDatabase db_;
};

}  // namespace gardix
