/*
 * Turns the arguments of the setup program into one call on a SetupJob and an exit code.
 * RunCommandLine parses them against the table in Options, refuses combinations that contradict
 * each other, and reads the password files once those checks have passed. The helpers in between
 * turn typed values into request structs and hand back a refusal text when a value has the wrong
 * form. During the job, CliPrompts stands in for a person: it answers the job's questions from the
 * options and holds back the answers given as Yes until the job succeeds. ScreenshotFile parses
 * the same options on its own to find one hidden setting.
 */
#include "setup/cli.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDateTime>
#include <QRegularExpression>
#include <QTextStream>
#include <memory>
#include <optional>
#include <utility>

#include "platform/core/Strings.h"
#include "platform/core/VersionText.h"
#include "platform/db/file/EngineVersion.h"
#include "platform/db/store/StoreDriver.h"
#include "setup/settings.h"
#include "setup/setupjob.h"

namespace gardix {

namespace {

// The same objects serve to register the options and to ask the parser about them afterwards, so a
// name is spelled once. A new option takes a member here and an entry in AddTo; if it only makes
// sense beside a main option, it also belongs in the matching Any...Setting function.
struct Options {
  QCommandLineOption dir{QStringLiteral("dir"), QStringLiteral("Diretório da tabela de usuários."),
                         QStringLiteral("DIR")};
  QCommandLineOption server{
      QStringLiteral("server"),
      // No word longer than the help's column: Qt would cut it in two.
      QStringLiteral("Cria a tabela num banco PostgreSQL, no lugar de --dir: "
                     "postgresql://[usuário@]host[:porta]/banco (opções da libpq depois de ?), sem password. "
                     "A password do "
                     "usuário do banco vem de --table-password-file; sem ela valem ~/.pgpass, PGPASSWORD, "
                     "peer ou trust."),
      QStringLiteral("URI")};
  QCommandLineOption table{QStringLiteral("table"),
                           QStringLiteral("Nome da tabela (só o nome do arquivo, .DB opcional)."),
                           QStringLiteral("NAME")};
  QCommandLineOption tablePasswordFile{
      QStringLiteral("table-password-file"),
      QStringLiteral("Arquivo com a password da tabela: texto UTF-8 de até 1024 bytes, não vazio "
                     "(uma quebra de linha final é ignorada)."),
      QStringLiteral("FILE")};
  // A flag without a value. It has to be given explicitly because an empty password file is
  // refused, and it also answers the question whether to go on without a password.
  QCommandLineOption noTablePassword{QStringLiteral("no-table-password"),
                                     QStringLiteral("A tabela não tem password (nova: é criada sem; "
                                                    "existente: deve estar sem).")};
  QCommandLineOption masterPasswordFile{
      QStringLiteral("master-password-file"),
      QStringLiteral("Arquivo com a senha inicial do usuário master (senão: variável "
                     "GARDIX_MASTER_PASSWORD, configuração initialMasterPassword, ou \"gardix\")."),
      QStringLiteral("FILE")};
  // Answers only "create the directory?"; --yes is its older name.
  QCommandLineOption createDir{{QStringLiteral("create-dir"), QStringLiteral("yes"), QStringLiteral("y")},
                               QStringLiteral("Cria o diretório (e os que faltam acima dele) se ele não "
                                              "existir.")};
  QCommandLineOption changeTablePassword{
      QStringLiteral("change-table-password"),
      QStringLiteral("Só muda a password de uma tabela que já existe: a atual vem de --table-password-file "
                     "(ou --no-table-password), a nova de --new-table-password-file (ou "
                     "--new-no-table-password).")};
  QCommandLineOption newTablePasswordFile{QStringLiteral("new-table-password-file"),
                                          QStringLiteral("Com --change-table-password: arquivo com a nova "
                                                         "password da tabela."),
                                          QStringLiteral("FILE")};
  QCommandLineOption newNoTablePassword{QStringLiteral("new-no-table-password"),
                                        QStringLiteral("Com --change-table-password: a tabela fica sem "
                                                       "password.")};
  QCommandLineOption upgradeTable{
      QStringLiteral("upgrade-table"),
      QStringLiteral("Só atualiza uma tabela que já existe, mantendo a password e os registros: converte o "
                     "formato de criptografia antigo (SQLCipher 3) para o atual e acrescenta as tabelas de contas "
                     "que faltam (limite de tentativas de acesso). A password vem de --table-password-file (ou "
                     "--no-table-password). Programas feitos com a versão anterior do Gardix não abrem mais uma "
                     "tabela convertida.")};
  // Takes no value itself: the word design after it reaches the parser as a positional argument,
  // which RunCommandLine recognises. That is why a plain --policy, which shows the policy, is
  // possible as well.
  QCommandLineOption policy{
      QStringLiteral("policy"),
      QStringLiteral("Só mostra a política de contas de uma tabela que já existe ou, com as opções abaixo, muda "
                     "o que elas dizem: --lockout on|off, --lockout-threshold N (falhas seguidas antes da "
                     "primeira espera, 5), --lockout-wait S (a primeira espera, que dobra a cada nova falha, 30), "
                     "--lockout-max-wait S (900), --lockout-lock-after N (falhas que bloqueiam o usuário até um "
                     "administrador desbloquear; nunca o master, 100), --trail-days N (400), --min-length N "
                     "e --max-length N (caracteres de uma senha escolhida, contados em pontos de código Unicode "
                     "depois da normalização NFKC; 15 e 64 numa tabela nova), --dictionary on|off (recusa "
                     "palavras do dicionário e os nomes do usuário e da tabela), --must-change on|off (uma senha "
                     "definida por outra pessoa é trocada no primeiro acesso). \"--policy design\" volta às regras "
                     "antigas (1 a 10 caracteres, sem normalização, sem dicionário, sem espera após falhas); numa "
                     "tabela que ainda não existe, cria-a assim.")};
  QCommandLineOption lockout{QStringLiteral("lockout"), QStringLiteral("Com --policy: on ou off."),
                             QStringLiteral("on|off")};
  QCommandLineOption lockoutThreshold{QStringLiteral("lockout-threshold"), QStringLiteral("Com --policy."),
                                      QStringLiteral("N")};
  QCommandLineOption lockoutWait{QStringLiteral("lockout-wait"), QStringLiteral("Com --policy."), QStringLiteral("S")};
  QCommandLineOption lockoutMaxWait{QStringLiteral("lockout-max-wait"), QStringLiteral("Com --policy."),
                                    QStringLiteral("S")};
  QCommandLineOption lockoutLockAfter{QStringLiteral("lockout-lock-after"), QStringLiteral("Com --policy."),
                                      QStringLiteral("N")};
  QCommandLineOption trailDays{QStringLiteral("trail-days"), QStringLiteral("Com --policy."), QStringLiteral("N")};
  QCommandLineOption minLength{QStringLiteral("min-length"), QStringLiteral("Com --policy."), QStringLiteral("N")};
  QCommandLineOption maxLength{QStringLiteral("max-length"), QStringLiteral("Com --policy."), QStringLiteral("N")};
  QCommandLineOption dictionary{QStringLiteral("dictionary"), QStringLiteral("Com --policy: on ou off."),
                                QStringLiteral("on|off")};
  QCommandLineOption mustChange{QStringLiteral("must-change"), QStringLiteral("Com --policy: on ou off."),
                                QStringLiteral("on|off")};
  // Like --policy, a flag: the word off after it is a positional argument, not a value of this
  // option.
  QCommandLineOption directory{
      QStringLiteral("directory"),
      QStringLiteral("Só mostra o diretório (LDAP ou Active Directory) em que os usuários de diretório de uma tabela "
                     "que já existe entram ou, com as opções abaixo, define-o: --uri ldaps://HOST[:PORTA] ou "
                     "ldap://HOST[:PORTA] (sempre com StartTLS), --ca-file ARQUIVO (os certificados em que confiar; "
                     "sem ele, os do sistema), --bind-template T (o nome de acesso, %u no lugar do nome digitado: "
                     "uid=%u,ou=people,dc=example,dc=org ou %u@EXAMPLE.ORG), --base B (onde ler o nome real e os "
                     "grupos), --group-level GRUPO=NÍVEL (repetível; o menor nível entre os grupos do usuário), "
                     "--timeout S (10). \"--directory off\" tira o diretório.")};
  QCommandLineOption uri{QStringLiteral("uri"), QStringLiteral("Com --directory."), QStringLiteral("URI")};
  QCommandLineOption caFile{QStringLiteral("ca-file"), QStringLiteral("Com --directory."), QStringLiteral("FILE")};
  QCommandLineOption bindTemplate{QStringLiteral("bind-template"), QStringLiteral("Com --directory."),
                                  QStringLiteral("T")};
  QCommandLineOption base{QStringLiteral("base"), QStringLiteral("Com --directory."), QStringLiteral("DN")};
  // The one option that may be given several times with a value; RunCommandLine exempts it by this
  // name from its check for repeated options, so a rename has to be made in both places.
  QCommandLineOption groupLevel{QStringLiteral("group-level"), QStringLiteral("Com --directory."),
                                QStringLiteral("GROUP=LEVEL")};
  QCommandLineOption timeout{QStringLiteral("timeout"), QStringLiteral("Com --directory."), QStringLiteral("S")};
  QCommandLineOption disable{QStringLiteral("disable"),
                             QStringLiteral("Só desativa a conta do usuário (a senha dele deixa de abrir o sistema, "
                                            "também em versões anteriores do Gardix), numa tabela que já existe."),
                             QStringLiteral("USER")};
  QCommandLineOption enable{QStringLiteral("enable"),
                            QStringLiteral("Só reativa a conta do usuário, com a senha que ele tinha."),
                            QStringLiteral("USER")};
  QCommandLineOption unlock{QStringLiteral("unlock"),
                            QStringLiteral("Só desbloqueia o usuário: zera a contagem de tentativas de acesso "
                                           "falhadas dele, numa tabela que já existe."),
                            QStringLiteral("USER")};
  QCommandLineOption audit{
      QStringLiteral("audit"),
      QStringLiteral("Só lê o registro de eventos (auditoria) de uma tabela que já existe, na saída padrão: "
                     "--since DATA, --user NOME, --format csv|json; ou --verify (confere a cadeia de códigos), "
                     "ou --prune (remove as linhas além do prazo da política).")};
  QCommandLineOption since{QStringLiteral("since"), QStringLiteral("Com --audit: desde a data (AAAA-MM-DD, UTC)."),
                           QStringLiteral("DATE")};
  QCommandLineOption user{QStringLiteral("user"), QStringLiteral("Com --audit: só os eventos deste usuário."),
                          QStringLiteral("NAME")};
  QCommandLineOption format{QStringLiteral("format"), QStringLiteral("Com --audit: csv (padrão) ou json."),
                            QStringLiteral("csv|json")};
  QCommandLineOption verify{QStringLiteral("verify"), QStringLiteral("Com --audit: confere a cadeia de códigos.")};
  QCommandLineOption prune{QStringLiteral("prune"), QStringLiteral("Com --audit: remove as linhas antigas.")};
  // Declared as an ordinary option rather than through addHelpOption, so its description is in the
  // language of the others and RunCommandLine writes the text to the stream it was given.
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Mostra esta ajuda.")};
  QCommandLineOption version{QStringLiteral("version"),
                             QStringLiteral("Mostra a versão do programa, do Qt e do motor de tabelas.")};
  // Its value is read by ScreenshotFile. RunCommandLine does nothing with it, but has to know it,
  // since the parser would otherwise refuse the argument as unknown.
  QCommandLineOption screenshot{QStringLiteral("screenshot"), QString(), QStringLiteral("FILE")};

  Options() { screenshot.setFlags(QCommandLineOption::HiddenFromHelp); }

  // Both parsers, in ScreenshotFile and in RunCommandLine, are filled here, so they accept the
  // same command line.
  void AddTo(QCommandLineParser& parser) const {
    parser.setApplicationDescription(QStringLiteral(
        "Cria a tabela de usuários do Gardix e grava o registro master.\n"
        "Sem argumentos abre a janela de setup.\n"
        "Uma tabela que já existe só é refeita se abrir com a password informada e ainda não "
        "tiver o registro master; senão fica como está.\n"
        "A password de uma tabela só muda com --change-table-password.\n"
        "Saída: 0 tabela criada (ou password mudada, ou tabela convertida); 1 falta um dado, tabela deixada como está ou erro ao criar; "
        "2 opções, nome de tabela ou arquivos de senha inválidos."));
    // An option left out of this list is refused by the parser as unknown, and asking the parser
    // for it finds nothing set.
    parser.addOptions({dir, server, table, tablePasswordFile, noTablePassword, masterPasswordFile, createDir,
                       changeTablePassword, newTablePasswordFile, newNoTablePassword, upgradeTable, policy,
                       lockout, lockoutThreshold, lockoutWait, lockoutMaxWait, lockoutLockAfter, trailDays, minLength,
                       maxLength, dictionary, mustChange, directory, uri, caFile, bindTemplate, base, groupLevel,
                       timeout, disable, enable, unlock,
                       audit, since, user, format, verify, prune, help, version, screenshot});
  }
};

// What the user could give to get past a refusal.
QString Hint(SetupProblem problem, bool changing) {
  // The pointer to --change-table-password is for a run that would create or remake the table. A
  // run that already works on an existing table, such as --policy or --upgrade-table, passes
  // changing as true and gets just the advice about its own password option.
  const QString change =
      changing ? QString() : QStringLiteral(" Para mudar a password da tabela use --change-table-password.");
  // Each hint starts with a blank because Error appends it directly to the message. A problem
  // without a case here gets an empty hint, so its message stands alone.
  switch (problem) {
    case SetupProblem::TableHasPassword:
      return QStringLiteral(" Informe-a com --table-password-file ARQUIVO.") + change;
    case SetupProblem::WrongTablePassword:
      return QStringLiteral(" Confira o arquivo de --table-password-file.") + change;
    case SetupProblem::TableHasNoPassword:
      return QStringLiteral(" Use --no-table-password no lugar de --table-password-file.") + change;
    default: return QString();
  }
}

// Questions are answered by the options; without them the answer is No. The questions
// answered Yes are shown with the success only: a refused run says nothing but why.
class CliPrompts final : public SetupPrompts {
 public:
  // The streams are held by reference and must outlive this object. changing is wider than its
  // name: RunCommandLine also passes true for --upgrade-table and for the account steps.
  CliPrompts(QTextStream& out, QTextStream& err, bool createDir, bool noTablePassword, bool changing)
      : out_(out), err_(err), createDir_(createDir), noTablePassword_(noTablePassword), changing_(changing) {}

  // A refused table name is remembered for the rest of the run and turns the final exit code from
  // kExitFailed into kExitUsage. A later problem of another kind does not reset it.
  void Error(SetupProblem problem, const QString& message) override {
    err_ << "gardixsetup: " << message << Hint(problem, changing_) << Qt::endl;
    badSetting_ = badSetting_ || problem == SetupProblem::TableName;
  }
  // A refusal of what was given rather than of what was found.
  bool BadSetting() const { return badSetting_; }
  bool Confirm(SetupQuestion question, const QString& text) override {
    // A change of protection is asked for with its own option, never answered here.
    if (question == SetupQuestion::ChangeTablePassword) return false;
    // These two questions get No whatever the options are, with a pointer to --upgrade-table. An
    // ordinary run therefore does not convert a table as a side effect.
    if (question == SetupQuestion::UpgradeTable || question == SetupQuestion::AddAccountTables) {
      err_ << "gardixsetup: " << text
           << (question == SetupQuestion::UpgradeTable ? QStringLiteral(" Não (use --upgrade-table para converter).")
                                                       : QStringLiteral(" Não (use --upgrade-table para acrescentá-las)."))
           << Qt::endl;
      return false;
    }
    // What is left is decided by two flags: going on without a password by --no-table-password,
    // and any other question by --create-dir. A new SetupQuestion thus needs its own branch above
    // this line, or --create-dir would answer it.
    const bool withoutPassword = question == SetupQuestion::ContinueWithoutPassword;
    if (withoutPassword ? noTablePassword_ : createDir_) {
      // Kept for Success instead of printed. With --create-dir, the question about the directory
      // followed by " Sim." appears on the output just before the success message, and not at all
      // if the job fails later.
      answered_ << text + QStringLiteral(" Sim.");
      return true;
    }
    const char* hint = withoutPassword
                           ? "use --table-password-file ARQUIVO, ou --no-table-password para criar sem password"
                           : "use --create-dir para criar o diretório";
    // A No is written at once, together with the option that would have made it a Yes, because the
    // refused question is what explains the failure.
    err_ << "gardixsetup: " << text << QStringLiteral(" Não (") << hint << ")." << Qt::endl;
    return false;
  }
  // Goes to the error stream, so a warning does not mix with what the job writes to the normal
  // output, such as the audit records.
  void Warn(const QString& message) override { err_ << "gardixsetup: aviso: " << message << Qt::endl; }
  // Clearing the list after printing keeps a second success message in the same run from repeating
  // the answers.
  void Success(const QString& message) override {
    for (const QString& line : answered_) out_ << line << Qt::endl;
    answered_.clear();
    out_ << message << Qt::endl;
  }
  // There is nobody to ask, so no password is offered here. One from --table-password-file is
  // already in the SetupInput when the job starts.
  std::optional<QString> CurrentTablePassword(const QString&) override { return std::nullopt; }

 private:
  QTextStream& out_;
  QTextStream& err_;
  bool createDir_;
  bool noTablePassword_;
  bool changing_;
  bool badSetting_ = false;
  QStringList answered_;
};

// Returns the exit code so that a check can report and leave in one statement. It names the help
// option because the message alone does not list what is accepted.
int UsageError(QTextStream& err, const QString& message) {
  err << "gardixsetup: " << message << Qt::endl
      << "gardixsetup: veja gardixsetup --help" << Qt::endl;
  return kExitUsage;
}

// An empty file never means "no password": that takes --no-table-password.
QString ReadTablePasswordFile(const QString& path, const char* noneOption) {
  // Serves the current and the new password alike; noneOption is the flag to suggest for a table
  // without one, --no-table-password or --new-no-table-password. The file error is rethrown as
  // ESetupConfigError, the type RunCommandLine catches around all its file reading.
  try {
    return platform::core::ReadSecretFile(path);
  } catch (const platform::core::ESecretFileError& e) {
    QString message = PasswordFileMessage(e);
    if (e.Problem() == platform::core::SecretFileProblem::Empty)
      message += QStringLiteral(" Para uma tabela sem password use %1.").arg(QLatin1String(noneOption));
    throw ESetupConfigError(message);
  }
}

// --server takes the place of --dir and names a table on a server. An option applies
// with it only when the store there offers what the option is about (a server table's
// password is its role's, changed by the server's administrator). Such an option is
// refused before a location that is no server's: it is wrong whatever the location.
QString ServerOptionsRefused(const QCommandLineParser& parser, const Options& options) {
  // The result is the refusal text, and an empty one means the options may stand. The clash with
  // --dir is tested before a store is made from the value.
  if (!parser.isSet(options.server)) return QString();
  if (parser.isSet(options.dir)) return QStringLiteral("--server e --dir se excluem");
  using platform::db::store::Feature;
  const std::unique_ptr<platform::db::store::StoreDriver> store =
      platform::db::store::ConnectStore(parser.value(options.server));
  const bool server = store->Where() == platform::db::store::Place::Server;
  // Pairs an option with the store feature it depends on. An option that makes no sense for some
  // server store needs a row here, or it would be accepted with --server.
  const std::pair<const QCommandLineOption*, Feature> needs[] = {
      {&options.noTablePassword, Feature::TableKey},
      {&options.createDir, Feature::CreateLocation},
      {&options.changeTablePassword, Feature::TableKey},
      {&options.newTablePasswordFile, Feature::TableKey},
      {&options.newNoTablePassword, Feature::TableKey}};
  // Rows are tried in order and the first misfit is reported by its first name: -y on the command
  // line is reported as --create-dir. If the location is no server either, this message still
  // comes before the one about the URI.
  for (const auto& [option, feature] : needs) {
    if (parser.isSet(*option) && !(server && store->HasFeature(feature)))
      return QStringLiteral("--%1 não vale com --server").arg(option->names().constFirst());
  }
  if (!server) return QStringLiteral("--server pede um URI postgresql://[usuário@]host[:porta]/banco");
  return QString();
}

// A typed value as a message quotes it: a control character as \u escape, so that it
// cannot act on the terminal, and at most 60 characters.
QString Shown(const QString& typed) {
  QString shown;
  for (const QChar c : typed.left(60)) {
    shown += platform::core::IsControlCharacter(c) ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                                  : QString(c);
  }
  return typed.size() > 60 ? shown + QStringLiteral("…") : shown;
}

// Digits only (no sign, no blanks), at most nine of them.
std::optional<int> Count(const QString& text) {
  // Nine digits reach at most 999999999, which fits an int, whose limit is 2147483647; ten digits
  // might not. The conversion below therefore needs no overflow check. An empty text does not
  // match and gives nullopt, while leading zeros are accepted, so 007 is 7.
  static const QRegularExpression kDigits(QStringLiteral("^[0-9]{1,9}$"));
  if (!kDigits.match(text).hasMatch()) return std::nullopt;
  return text.toInt();
}

// The policy settings given with --policy; a value that is no number (or not on/off)
// is refused naming its option.
std::optional<PolicyChange> PolicyChangeOf(const QCommandLineParser& parser, const Options& o, QString& refused) {
  // A member stays unset when its option was not given, which keeps "leave as it is" apart from a
  // value of 0. Only the form of a value is checked here, not how the values relate to each other,
  // such as minimum against maximum length.
  PolicyChange change;
  // Ties each option to the member it fills through a pointer to member, so one loop handles all
  // the numbers. A new numeric setting needs a row here and an entry in AnyPolicySetting.
  const std::pair<const QCommandLineOption*, std::optional<int> PolicyChange::*> numbers[] = {
      {&o.lockoutThreshold, &PolicyChange::threshold}, {&o.lockoutWait, &PolicyChange::waitSeconds},
      {&o.lockoutMaxWait, &PolicyChange::maxWaitSeconds}, {&o.lockoutLockAfter, &PolicyChange::lockAfter},
      {&o.trailDays, &PolicyChange::trailDays}, {&o.minLength, &PolicyChange::minLength},
      {&o.maxLength, &PolicyChange::maxLength}};
  for (const auto& [option, member] : numbers) {
    if (!parser.isSet(*option)) continue;
    const std::optional<int> value = Count(parser.value(*option));
    if (!value) {
      // The range in this text follows from the nine digits that Count accepts; the two have to
      // change together.
      refused = QStringLiteral("--%1 pede um número inteiro de 0 a 999999999").arg(option->names().constFirst());
      return std::nullopt;
    }
    change.*member = *value;
  }
  const std::pair<const QCommandLineOption*, std::optional<bool> PolicyChange::*> switches[] = {
      {&o.lockout, &PolicyChange::lockoutOn}, {&o.dictionary, &PolicyChange::dictionary},
      {&o.mustChange, &PolicyChange::mustChange}};
  for (const auto& [option, member] : switches) {
    if (!parser.isSet(*option)) continue;
    const QString v = parser.value(*option);
    // The comparison is exact: On, yes or 1 are refused rather than read as off.
    if (v != QStringLiteral("on") && v != QStringLiteral("off")) {
      refused = QStringLiteral("--%1 pede on ou off").arg(option->names().constFirst());
      return std::nullopt;
    }
    change.*member = v == QStringLiteral("on");
  }
  return change;
}

// Runs for every command, not just with --audit; with no audit option given it returns a plain
// request and refuses nothing. When it returns nullopt, refused holds the reason.
std::optional<AuditRequest> AuditRequestOf(const QCommandLineParser& parser, const Options& o, QString& refused) {
  AuditRequest request;
  // Tested first because the two assignments below would otherwise let --prune override --verify
  // without a word.
  if (parser.isSet(o.verify) && parser.isSet(o.prune)) {
    refused = QStringLiteral("--verify e --prune se excluem");
    return std::nullopt;
  }
  if (parser.isSet(o.verify)) request.action = AuditRequest::Action::Verify;
  if (parser.isSet(o.prune)) request.action = AuditRequest::Action::Prune;
  if (parser.isSet(o.since)) {
    const QDate date = QDate::fromString(parser.value(o.since), Qt::ISODate);
    if (!date.isValid()) {
      refused = QStringLiteral("--since pede uma data AAAA-MM-DD");
      return std::nullopt;
    }
    // The date counts from midnight UTC whatever the time zone of the machine, so the same command
    // picks the same records everywhere: 1970-01-02 gives 86400000.
    request.sinceMs = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
  }
  request.user = parser.value(o.user);
  const QString f = parser.value(o.format);
  // An option not given reads as an empty text, which passes here and leaves json false, so csv is
  // the default.
  if (!f.isEmpty() && f != QStringLiteral("csv") && f != QStringLiteral("json")) {
    refused = QStringLiteral("--format pede csv ou json");
    return std::nullopt;
  }
  request.json = f == QStringLiteral("json");
  return request;
}

// Lists the options that mean nothing without --audit. One missing here would be accepted beside
// another command and silently ignored.
bool AnyAuditSetting(const QCommandLineParser& parser, const Options& o) {
  for (const QCommandLineOption* option : {&o.since, &o.user, &o.format, &o.verify, &o.prune}) {
    if (parser.isSet(*option)) return true;
  }
  return false;
}

// Does the same for the options that depend on --directory.
bool AnyDirectorySetting(const QCommandLineParser& parser, const Options& o) {
  for (const QCommandLineOption* option : {&o.uri, &o.caFile, &o.bindTemplate, &o.base, &o.groupLevel, &o.timeout}) {
    if (parser.isSet(*option)) return true;
  }
  return false;
}

// The directory settings given with --directory; a timeout or a level that is no number
// is refused naming its option.
std::optional<DirectoryChange> DirectoryChangeOf(const QCommandLineParser& parser, const Options& o, bool off,
                                                 QString& refused) {
  DirectoryChange change;
  change.off = off;
  const std::pair<const QCommandLineOption*, std::optional<QString> DirectoryChange::*> texts[] = {
      {&o.uri, &DirectoryChange::uri}, {&o.caFile, &DirectoryChange::caFile},
      {&o.bindTemplate, &DirectoryChange::bindTemplate}, {&o.base, &DirectoryChange::base}};
  // No content check is made on these texts. A member is set whenever its option was given, even
  // with an empty value, so "given as empty" and "not given" stay distinct for the job.
  for (const auto& [option, member] : texts) {
    if (parser.isSet(*option)) change.*member = parser.value(*option);
  }
  if (parser.isSet(o.timeout)) {
    // Count's nullopt goes straight into the member. Since the option is known to be set, an empty
    // member afterwards can only mean a malformed number.
    change.timeoutSeconds = Count(parser.value(o.timeout));
    if (!change.timeoutSeconds) {
      refused = QStringLiteral("--timeout pede um número de segundos");
      return std::nullopt;
    }
  }
  if (parser.isSet(o.groupLevel)) {
    std::vector<accounts::GroupLevel> levels;
    for (const QString& pair : parser.values(o.groupLevel)) {
      // The last equals sign separates the level, because a group may be given as a distinguished
      // name with equals signs of its own. cn=admins,ou=groups=1 is split into the group
      // cn=admins,ou=groups and the level 1.
      const qsizetype at = pair.lastIndexOf(QLatin1Char('='));
      bool ok = false;
      // Without an equals sign at is -1, and with nothing before it at is 0; in both cases ok
      // stays false and the pair is refused. A pair such as " =3" has a valid level and is caught
      // by the test for a blank name.
      const int level = at > 0 ? pair.mid(at + 1).trimmed().toInt(&ok) : 0;
      if (!ok || pair.left(at).trimmed().isEmpty()) {
        refused = QStringLiteral("--group-level pede GRUPO=NÍVEL, não \"%1\"").arg(Shown(pair));
        return std::nullopt;
      }
      levels.push_back({pair.left(at).trimmed(), level});
    }
    change.levels = levels;
  }
  // Turning the directory off while also defining it is contradictory. The values were read before
  // this point, so a malformed --timeout is reported as such even next to off.
  if (off && !change.Empty() && (change.uri || change.caFile || change.bindTemplate || change.base ||
                                 change.timeoutSeconds || change.levels)) {
    refused = QStringLiteral("\"--directory off\" não leva outras opções de diretório");
    return std::nullopt;
  }
  return change;
}

// Used in two ways by RunCommandLine: to refuse these options without --policy, and to refuse them
// beside "--policy design".
bool AnyPolicySetting(const QCommandLineParser& parser, const Options& o) {
  for (const QCommandLineOption* option :
       {&o.lockout, &o.lockoutThreshold, &o.lockoutWait, &o.lockoutMaxWait, &o.lockoutLockAfter, &o.trailDays,
        &o.minLength, &o.maxLength, &o.dictionary, &o.mustChange}) {
    if (parser.isSet(*option)) return true;
  }
  return false;
}

}  // namespace

// The result of parse is not looked at and nothing is printed: errors in the arguments are
// reported by RunCommandLine. Without the option the returned text is empty. As for any parse of
// this kind, the first argument must be the program's name.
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
  // parse only reports a failure, whereas process would print the error and end the program
  // itself. This way the text goes to err and the caller gets the exit code.
  if (!parser.parse(arguments)) return UsageError(err, parser.errorText());
  // Help and version come before the checks below, so they work beside options that would
  // otherwise be refused. They return the success code although no table is created.
  if (parser.isSet(options.help)) {
    out << parser.helpText();
    return kExitCreated;
  }
  if (parser.isSet(options.version)) {
    out << platform::core::VersionText(QStringLiteral("gardixsetup"), QStringLiteral("Motor de tabelas"),
                                       platform::db::EngineVersion());
    return kExitCreated;
  }
  // An option that takes one value takes it once: a second one would silently win.
  for (const QString& name : parser.optionNames()) {
    // Only options with values are counted. A flag has none, so repeating --policy is harmless and
    // passes, while two --user options are refused.
    if (name == QLatin1String("group-level") || parser.values(name).size() < 2) continue;
    return UsageError(err, QStringLiteral("--%1 foi dado mais de uma vez").arg(name));
  }
  for (const QCommandLineOption* named : {&options.unlock, &options.disable, &options.enable}) {
    // The two texts are filled in by a single call of arg, so a percent sign and digit typed
    // inside the name are not taken for a placeholder. Shown makes the offending character
    // visible.
    if (parser.isSet(*named) && platform::core::HasControlCharacter(parser.value(*named)))
      return UsageError(err, QStringLiteral("--%1: o nome \"%2\" tem um caractere de controle: ninguém tem esse nome")
                                 .arg(named->names().constFirst(), Shown(parser.value(*named))));
  }
  // "--policy design": the one word the command line takes.
  const bool design = parser.isSet(options.policy) && parser.positionalArguments() == QStringList{QStringLiteral("design")};
  // The list must hold exactly this one word, so "--directory off extra" ends up as an unexpected
  // argument below. The off in "--lockout off" is that option's value and does not appear among
  // the positional arguments.
  const bool directoryOff =
      parser.isSet(options.directory) && parser.positionalArguments() == QStringList{QStringLiteral("off")};
  if (!parser.positionalArguments().isEmpty() && !design && !directoryOff) {
    return UsageError(err, QStringLiteral("argumento inesperado: %1")
                               .arg(parser.positionalArguments().join(u' ')));
  }
  if (parser.isSet(options.tablePasswordFile) && parser.isSet(options.noTablePassword)) {
    return UsageError(err,
                      QStringLiteral("--table-password-file e --no-table-password se excluem"));
  }
  // Placed before the checks of single commands, so an option the server's store does not offer is
  // refused as such, before anyone is asked to complete it with further options.
  if (const QString refused = ServerOptionsRefused(parser, options); !refused.isEmpty())
    return UsageError(err, refused);
  const bool change = parser.isSet(options.changeTablePassword);
  const bool newFile = parser.isSet(options.newTablePasswordFile);
  const bool newNone = parser.isSet(options.newNoTablePassword);
  // The two flags are equal when both or neither were given, and either case is refused: exactly
  // one must say what the new password is.
  if (change && newFile == newNone) {
    return UsageError(err, QStringLiteral("--change-table-password pede --new-table-password-file ARQUIVO ou "
                                          "--new-no-table-password (um dos dois)"));
  }
  // The current state has to be stated even when the table has no password; it is not assumed from
  // a missing option.
  if (change && !parser.isSet(options.tablePasswordFile) && !parser.isSet(options.noTablePassword)) {
    return UsageError(err, QStringLiteral("--change-table-password pede a password atual: --table-password-file "
                                          "ARQUIVO, ou --no-table-password se a tabela não tem"));
  }
  const bool upgrade = parser.isSet(options.upgradeTable);
  if (upgrade && (change || newFile || newNone)) {
    return UsageError(err, QStringLiteral("--upgrade-table não vale com --change-table-password nem com as novas "
                                          "passwords"));
  }
  if (upgrade && !parser.isSet(options.tablePasswordFile) && !parser.isSet(options.noTablePassword)) {
    return UsageError(err, QStringLiteral("--upgrade-table pede a password da tabela: --table-password-file "
                                          "ARQUIVO, ou --no-table-password se a tabela não tem"));
  }
  const bool policy = parser.isSet(options.policy);
  const bool unlock = parser.isSet(options.unlock);
  const bool audit = parser.isSet(options.audit);
  const bool disable = parser.isSet(options.disable), enable = parser.isSet(options.enable);
  const bool directory = parser.isSet(options.directory);
  // The three options about a new password count as one command, since a password change needs two
  // of them together. "--change-table-password --new-no-table-password" adds up to 1 and passes;
  // "--policy --audit" adds up to 2 and is refused.
  if (int(policy) + int(unlock) + int(audit) + int(upgrade) + int(change || newFile || newNone) + int(disable) +
          int(enable) + int(directory) >
      1) {
    return UsageError(err, QStringLiteral("--policy, --directory, --unlock, --disable, --enable, --audit, "
                                          "--upgrade-table e --change-table-password se excluem"));
  }
  // Marks the commands that work on the accounts of a table. They share the password check below,
  // skip reading the master password except for "--policy design", and get the shorter hints.
  const bool accountsStep = policy || unlock || audit || disable || enable || directory;
  // Comes before the values are read, so --timeout without --directory is told that it does not
  // belong there, whatever its value. The audit and policy options follow the same order.
  if (!directory && AnyDirectorySetting(parser, options))
    return UsageError(err, QStringLiteral("--uri, --ca-file, --bind-template, --base, --group-level e --timeout só "
                                          "valem com --directory"));
  QString refusedDirectory;
  const std::optional<DirectoryChange> directoryChange =
      DirectoryChangeOf(parser, options, directoryOff, refusedDirectory);
  if (!directoryChange) return UsageError(err, refusedDirectory);
  if (!audit && AnyAuditSetting(parser, options))
    return UsageError(err, QStringLiteral("--since, --user, --format, --verify e --prune só valem com --audit"));
  QString refusedAudit;
  const std::optional<AuditRequest> auditRequest = AuditRequestOf(parser, options, refusedAudit);
  if (!auditRequest) return UsageError(err, refusedAudit);
  if (!policy && AnyPolicySetting(parser, options))
    return UsageError(err, QStringLiteral("--lockout, --lockout-*, --trail-days, --min-length, --max-length, "
                                          "--dictionary e --must-change só valem com --policy"));
  // With --server the password may be left out, because the connection can then get it from the
  // sources named in the help of that option, such as PGPASSWORD.
  if (accountsStep && !parser.isSet(options.tablePasswordFile) && !parser.isSet(options.noTablePassword) &&
      !parser.isSet(options.server)) {
    return UsageError(err, QStringLiteral("--policy, --directory, --unlock, --disable, --enable e --audit pedem a "
                                          "password da tabela: "
                                          "--table-password-file ARQUIVO, ou --no-table-password se a tabela não tem"));
  }
  QString refusedPolicy;
  std::optional<PolicyChange> policyChange = PolicyChangeOf(parser, options, refusedPolicy);
  if (!policyChange) return UsageError(err, refusedPolicy);
  // Set here because PolicyChangeOf reads the options alone and does not know about the positional
  // word.
  policyChange->design = design;
  if (design && AnyPolicySetting(parser, options))
    return UsageError(err, QStringLiteral("\"--policy design\" não leva outras opções de política: as regras antigas "
                                          "são uma só"));
  // By now a new password beside another command has been refused, so this catches the case of an
  // ordinary run, where the option would have had no effect.
  if (!change && (newFile || newNone)) {
    return UsageError(err, QStringLiteral("--new-table-password-file e --new-no-table-password só valem com "
                                          "--change-table-password"));
  }

  // At most one of the two is set, as ServerOptionsRefused has checked. The job gets a directory
  // and a server URI through the same field of SetupInput.
  const QCommandLineOption& location = parser.isSet(options.server) ? options.server : options.dir;
  SetupInput input{parser.value(location), parser.value(options.table), QString()};
  // Stays empty for runs on an existing table, so a bad master password file cannot stop an unlock
  // or an audit. A creating run and "--policy design" fill it below.
  QString master;
  QString newPassword;
  // The files are read after all option checks, so a wrong combination is reported without opening
  // any of them. The table's password comes first, and its error hides a later one about the
  // master password.
  try {
    if (parser.isSet(options.tablePasswordFile))
      input.tablePassword = ReadTablePasswordFile(parser.value(options.tablePasswordFile), "--no-table-password");
    if (newFile)
      newPassword = ReadTablePasswordFile(parser.value(options.newTablePasswordFile), "--new-no-table-password");
    // "--policy design" makes a table that is not there yet.
    if (!change && !upgrade && (!accountsStep || design))
      master = InitialMasterPassword(parser.value(options.masterPasswordFile));
  } catch (const ESetupConfigError& e) {
    return UsageError(err, e.Message());
  }

  CliPrompts prompts(out, err, parser.isSet(options.createDir), parser.isSet(options.noTablePassword),
                     change || upgrade || accountsStep);
  SetupJob job(master);
  // Stays false unless the job returns the one outcome that counts as success for the command
  // chosen; a refusal and an error look the same here.
  bool done = false;
  // At most one of these flags is set, so the order of the branches does not matter. With none
  // set, the last branch creates the table. Disabling and enabling share a call, told apart by the
  // flag disable.
  if (audit)
    done = job.Audit(input, *auditRequest, out, prompts) == SetupOutcome::AccountsDone;
  else if (policy)
    done = job.ShowOrSetPolicy(input, *policyChange, prompts) == SetupOutcome::AccountsDone;
  else if (unlock)
    done = job.Unlock(input, parser.value(options.unlock), prompts) == SetupOutcome::AccountsDone;
  else if (directory)
    done = job.ShowOrSetDirectory(input, *directoryChange, prompts) == SetupOutcome::AccountsDone;
  else if (disable || enable)
    done = job.SetDisabled(input, parser.value(disable ? options.disable : options.enable), disable, prompts) ==
           SetupOutcome::AccountsDone;
  else if (upgrade)
    done = job.UpgradeTable(input, prompts) == SetupOutcome::Upgraded;
  else if (change)
    done = job.ChangeTablePassword(input, newPassword, prompts) == SetupOutcome::PasswordChanged;
  else
    done = job.Run(input, prompts) == SetupOutcome::Created;
  if (done) return kExitCreated;
  // The reason is already on the error stream, written by the prompts. A refused table name counts
  // as a wrong argument, like the usage errors above; everything else is a failure of the run.
  return prompts.BadSetting() ? kExitUsage : kExitFailed;
}

}  // namespace gardix
