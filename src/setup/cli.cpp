#include "setup/cli.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QTextStream>

#include "setup/settings.h"
#include "setup/setupjob.h"

namespace gardix {

namespace {

struct Options {
  QCommandLineOption dir{QStringLiteral("dir"), QStringLiteral("Diretório da tabela de usuários."),
                         QStringLiteral("DIR")};
  QCommandLineOption table{QStringLiteral("table"),
                           QStringLiteral("Nome da tabela (só o nome do arquivo, .DB opcional)."),
                           QStringLiteral("NAME")};
  QCommandLineOption tablePasswordFile{
      QStringLiteral("table-password-file"),
      QStringLiteral("Arquivo com a password da tabela (uma quebra de linha final é ignorada)."),
      QStringLiteral("FILE")};
  QCommandLineOption noTablePassword{QStringLiteral("no-table-password"),
                                     QStringLiteral("Cria a tabela sem password.")};
  QCommandLineOption masterPasswordFile{
      QStringLiteral("master-password-file"),
      QStringLiteral("Arquivo com a senha inicial do usuário master (senão: variável "
                     "GARDIX_MASTER_PASSWORD, configuração initialMasterPassword, ou \"gardix\")."),
      QStringLiteral("FILE")};
  QCommandLineOption yes{{QStringLiteral("y"), QStringLiteral("yes")},
                         QStringLiteral("Responde Sim às perguntas (tabela sem password, criar o "
                                        "diretório).")};
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Mostra esta ajuda.")};
  QCommandLineOption screenshot{QStringLiteral("screenshot"), QString(), QStringLiteral("FILE")};

  Options() { screenshot.setFlags(QCommandLineOption::HiddenFromHelp); }

  void AddTo(QCommandLineParser& parser) const {
    parser.setApplicationDescription(QStringLiteral(
        "Cria a tabela de usuários do Gardix e grava o registro master.\n"
        "Sem argumentos abre a janela de setup.\n"
        "Saída: 0 tabela criada; 1 falta um dado, pergunta sem --yes ou erro ao criar; "
        "2 opções inválidas."));
    parser.addOptions({dir, table, tablePasswordFile, noTablePassword, masterPasswordFile, yes, help,
                       screenshot});
  }
};

// Questions are answered by the options; without them the answer is No.
class CliPrompts final : public SetupPrompts {
 public:
  CliPrompts(QTextStream& out, QTextStream& err, bool yes, bool noTablePassword)
      : out_(out), err_(err), yes_(yes), noTablePassword_(noTablePassword) {}

  void Error(const QString& message) override { err_ << "gardixsetup: " << message << Qt::endl; }
  bool Confirm(SetupQuestion question, const QString& text) override {
    const bool answered = question == SetupQuestion::ContinueWithoutPassword
                              ? yes_ || noTablePassword_
                              : yes_;
    if (answered) {
      out_ << text << " Sim." << Qt::endl;
      return true;
    }
    const char* hint = question == SetupQuestion::ContinueWithoutPassword
                           ? "use --table-password-file FILE, ou --no-table-password para criar sem "
                             "password"
                           : "use --yes para criar o diretório";
    err_ << "gardixsetup: " << text << " Não (" << hint << ")." << Qt::endl;
    return false;
  }
  void Success(const QString& message) override { out_ << message << Qt::endl; }

 private:
  QTextStream& out_;
  QTextStream& err_;
  bool yes_;
  bool noTablePassword_;
};

int UsageError(QTextStream& err, const QString& message) {
  err << "gardixsetup: " << message << Qt::endl
      << "gardixsetup: veja gardixsetup --help" << Qt::endl;
  return kExitUsage;
}

}  // namespace

QString ScreenshotFile(const QStringList& arguments) {
  const Options options;
  QCommandLineParser parser;
  options.AddTo(parser);
  parser.parse(arguments);
  return parser.value(options.screenshot);
}

int RunCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err) {
  const Options options;
  QCommandLineParser parser;
  options.AddTo(parser);
  if (!parser.parse(arguments)) return UsageError(err, parser.errorText());
  if (parser.isSet(options.help)) {
    out << parser.helpText();
    return kExitCreated;
  }
  if (!parser.positionalArguments().isEmpty()) {
    return UsageError(err, QStringLiteral("argumento inesperado: %1")
                               .arg(parser.positionalArguments().join(u' ')));
  }
  if (parser.isSet(options.tablePasswordFile) && parser.isSet(options.noTablePassword)) {
    return UsageError(err,
                      QStringLiteral("--table-password-file e --no-table-password se excluem"));
  }

  SetupInput input{parser.value(options.dir), parser.value(options.table), QString()};
  QString master;
  try {
    if (parser.isSet(options.tablePasswordFile))
      input.tablePassword = ReadPasswordFile(parser.value(options.tablePasswordFile));
    master = InitialMasterPassword(parser.value(options.masterPasswordFile));
  } catch (const ESetupConfigError& e) {
    return UsageError(err, e.Message());
  }

  CliPrompts prompts(out, err, parser.isSet(options.yes), parser.isSet(options.noTablePassword));
  SetupJob job(master);
  return job.Run(input, prompts) == SetupOutcome::Created ? kExitCreated : kExitFailed;
}

}  // namespace gardix
