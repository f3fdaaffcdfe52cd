/*
 * Words the setup program's questions, results and errors in Portuguese, filling names and numbers
 * into fixed templates. The functions keep no changing state and touch no table, so a sentence
 * such as "Nada foi alterado" is true only if the caller picks the function that fits what
 * happened. Engine exceptions go through StepFailedMessage, which chooses between EngineText and
 * ServerText by where the table is kept and adds the error code. Reasons that arrive in English
 * from the account layer are looked up in tables by their exact text. Printable makes control
 * characters visible in text that comes from outside.
 */
#include "setup/messages.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "platform/core/ConnectionText.h"
#include "platform/db/Errors.h"

namespace gardix {

namespace db = platform::db;

namespace {

// The Unicode category Cc: U+0000 to U+001F and U+007F to U+009F, so tabs and line breaks count
// too. IsBareTableName refuses what this accepts and Printable escapes it.
bool IsControl(QChar c) { return c.category() == QChar::Other_Control; }

// The server's reason on one line: its line breaks and indents become one space.
QString OneLine(const QString& text) {
  // Empty lines are dropped before the join, and trimming also takes the "\r" of a "\r\n" ending:
  // "FATAL:\r\n\tno role" becomes "FATAL: no role".
  QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
  for (QString& line : lines) line = line.trimmed();
  return lines.join(u' ');
}

QString EngineText(db::DBIResult code, const QString& table) {
  // Wording for tables kept in a folder, and the fallback for servers. A code without a case gets
  // the general sentence; StepFailedMessage appends the number, so the error can still be told
  // apart.
  switch (code) {
    case db::DBIERR_HEADERCORRUPT:
      return QStringLiteral("O arquivo da tabela %1 não é uma tabela ou está danificado.").arg(table);
    case db::DBIERR_NEWERFORMAT:
      return QStringLiteral("A tabela %1 foi criada por uma versão mais nova do Gardix.").arg(table);
    case db::DBIERR_KEYVIOL: return QStringLiteral("Violação de chave: já existe um registro com esta chave.");
    case db::DBIERR_INVALIDPARAM: return QStringLiteral("Parâmetro inválido para a tabela %1.").arg(table);
    case db::DBIERR_NOSUCHTABLE: return QStringLiteral("A tabela %1 não existe.").arg(table);
    case db::DBIERR_NOSUCHINDEX: return QStringLiteral("A tabela %1 não tem o índice pedido.").arg(table);
    case db::DBIERR_LOCKED:
      return QStringLiteral("A tabela %1 está em uso por outro programa; tente de novo mais tarde.").arg(table);
    case db::DBIERR_RECCHANGED: return QStringLiteral("Outro programa alterou o registro.");
    case db::DBIERR_NOTSUFFTABLERIGHTS:
      return QStringLiteral("Sem permissão para gravar a tabela %1 ou o seu diretório.").arg(table);
    case db::DBIERR_INVALIDPASSWORD:
      return QStringLiteral("A password informada não abre a tabela %1.").arg(table);
    case db::DBIERR_OSACCESS:
      return QStringLiteral("O sistema não permitiu acessar a tabela %1 ou o seu diretório.").arg(table);
    case db::DBIERR_FILEEXISTS: return QStringLiteral("A tabela %1 já existe.").arg(table);
    case db::DBIERR_NODISKSPACE:
      return QStringLiteral("O disco da tabela %1 está cheio; a tabela ficou como estava.").arg(table);
    default: return QStringLiteral("Erro do banco de dados na tabela %1.").arg(table);
  }
}

QString ServerText(db::DBIResult code, const QString& table) {
  // Holds only the codes that need other words on a server, such as DBIERR_INVALIDPARAM, which
  // here points to the URI or the table name. Every other code shares the folder wording, so a new
  // code needs a case here only if the two should differ.
  switch (code) {
    case db::DBIERR_INVALIDPASSWORD:
      return QStringLiteral("O servidor recusou a password informada para a tabela %1, ou pediu uma e nenhuma "
                            "foi informada.")
          .arg(table);
    case db::DBIERR_OSACCESS:
      return QStringLiteral("Não foi possível usar o servidor da tabela %1.").arg(table);
    case db::DBIERR_INVALIDPARAM:
      return QStringLiteral("O URI do servidor ou o nome da tabela %1 não serve.").arg(table);
    case db::DBIERR_NOTSUFFTABLERIGHTS:
      return QStringLiteral("Sem permissão no servidor para criar ou gravar a tabela %1.").arg(table);
    default: return EngineText(code, table);
  }
}

}  // namespace

QString MissingDirectoryQuestion(const QString& directory) {
  return QStringLiteral("Diretório ") + directory + QStringLiteral(" não existe, criar diretório?");
}

QString NotADirectoryMessage(const QString& directory) {
  // A path may legally contain line breaks and other control characters on Unix systems, so it is
  // escaped before it is shown.
  return QStringLiteral("%1 não é um diretório.").arg(Printable(directory));
}

QString CannotCreateDirectoryMessage(const QString& directory) {
  return QStringLiteral("Não foi possível criar o diretório %1.").arg(Printable(directory));
}

bool IsBareTableName(const QString& tableName) {
  // ".DB" alone would make a hidden file with no name of its own.
  const bool onlyExtension = tableName.compare(QStringLiteral(".DB"), Qt::CaseInsensitive) == 0;
  // Both kinds of slash are refused on every platform, and "." and ".." because they name
  // directories. "USERS" and "USERS.DB" pass, ".db" does not. An empty name passes as well, so a
  // caller that needs a name must test for that itself.
  return !tableName.contains(u'/') && !tableName.contains(u'\\') && tableName != u"." &&
         tableName != u".." && !onlyExtension && std::none_of(tableName.begin(), tableName.end(), IsControl);
}

QString TableNameTooLongMessage(qsizetype bytes, qsizetype limit) {
  // Each arg() fills the lowest placeholder still open, so the order of the calls decides: the
  // size goes to %1, the limit to %2. `bytes` must already include the extension, as the sentence
  // says so.
  return QStringLiteral("Nome da tabela longo demais: %1 bytes com a extensão; o limite é %2 bytes.")
      .arg(bytes)
      .arg(limit);
}

QString BadTableNameMessage(const QString& tableName) {
  // Escaped because a control character may be the very reason for the refusal: a tab inside the
  // name shows as \x09 instead of a gap.
  return QStringLiteral("Nome da tabela inválido: \"%1\". Informe só o nome do arquivo, sem "
                        "diretório nem caracteres de controle (por exemplo USERS ou USERS.DB).")
      .arg(Printable(tableName));
}

QString TableInOtherCaseMessage(const QString& tableName, const QString& existing) {
  // The two-argument form of arg() replaces both names in one pass, so a "%2" inside the first
  // name is left alone. The existing name is used twice and both places are filled.
  return QStringLiteral("A tabela %1 não foi criada: já existe a tabela %2, cujo nome só difere nas maiúsculas e "
                        "minúsculas. Nada foi alterado. Para usar essa tabela informe o nome %2; para uma tabela "
                        "nova, outro nome.")
      .arg(tableName, Printable(existing));
}

QString TableHasPasswordMessage(const QString& tableName) {
  // One of three answers for an existing table whose protection does not fit the password given:
  // it has one and none was given, it has another one, or it has none and one was given. All three
  // promise that the table was left alone.
  return QStringLiteral("A tabela %1 já existe e tem password, mas nenhuma foi informada. Nada foi alterado.")
      .arg(tableName);
}

QString WrongTablePasswordMessage(const QString& tableName) {
  return QStringLiteral("A tabela %1 já existe e a password informada não a abre. Nada foi alterado.")
      .arg(tableName);
}

QString TableHasNoPasswordMessage(const QString& tableName) {
  return QStringLiteral("A tabela %1 já existe sem password, mas uma password foi informada. Nada foi alterado.")
      .arg(tableName);
}

QString AlreadySetUpMessage(const QString& tableName) {
  return QStringLiteral("A tabela %1 já está pronta: ela já tem o registro master. Nada foi alterado; "
                        "todos os registros foram mantidos.")
      .arg(tableName);
}

QString BeingMadeMessage(const QString& tableName) {
  return QStringLiteral("A tabela %1 acaba de ser criada por outro programa, que ainda não gravou o registro "
                        "master. Nada foi alterado; tente de novo em seguida.")
      .arg(tableName);
}

QString NoTableMessage(const QString& tableName, const QString& directory) {
  // The place may be a server's URI as well as a directory. Printable comes last, so that ShownUri
  // works on the real text and not on escapes.
  return QStringLiteral("A tabela %1 não existe em %2. Nada foi alterado.")
      .arg(tableName, Printable(platform::core::ShownUri(directory)));
}

QString ChangePasswordQuestion(const QString& tableName, bool hasPassword, bool givingPassword) {
  // The table's present state is tested first, so `givingPassword` counts only for a table that
  // has a password: without it the question is about removing the password, with it about changing
  // it. A table without one gets the "put it on" question whatever `givingPassword` says, so ask
  // only when a password was typed. Just the last two questions announce that the current password
  // will be asked for.
  if (!hasPassword) {
    return QStringLiteral("A tabela %1 já existe sem password. Pôr nela a password digitada? Os programas que "
                          "usam a tabela precisarão dessa password.")
        .arg(tableName);
  }
  if (!givingPassword) {
    return QStringLiteral("A tabela %1 já existe e tem password. Tirar a password da tabela, deixando-a sem "
                          "proteção? Será pedida a password atual.")
        .arg(tableName);
  }
  return QStringLiteral("A tabela %1 já existe com outra password. Mudar a password da tabela para a digitada? "
                        "Será pedida a password atual, e os programas que usam a tabela precisarão da nova.")
      .arg(tableName);
}

QString CurrentPasswordRefusedMessage(const QString& tableName) {
  return QStringLiteral("A password atual informada não abre a tabela %1. Nada foi alterado.").arg(tableName);
}

QString PasswordChangedMessage(const QString& tableName, bool hadPassword, bool hasPassword) {
  QString text;
  // Meant for a real change. With both flags false the last branch would claim that the table now
  // has a password; PasswordUnchangedMessage is the one for that case.
  if (hadPassword && hasPassword)
    text = QStringLiteral("A password da tabela %1 foi mudada.");
  else if (hadPassword)
    text = QStringLiteral("A tabela %1 agora não tem password.");
  else
    text = QStringLiteral("A tabela %1 agora tem password.");
  return text.arg(tableName) + QStringLiteral(" Todos os registros foram mantidos.");
}

QString PasswordUnchangedMessage(const QString& tableName, bool hasPassword) {
  return (hasPassword ? QStringLiteral("A tabela %1 já está com essa password. Nada foi alterado.")
                      : QStringLiteral("A tabela %1 já está sem password. Nada foi alterado."))
      .arg(tableName);
}

QString UpgradeTableQuestion(const QString& tableName) {
  return QStringLiteral("A tabela %1 está no formato de criptografia antigo (SQLCipher 3). Convertê-la para o "
                        "formato atual? Depois disso, programas feitos com a versão anterior do Gardix não a "
                        "abrirão mais.")
      .arg(tableName);
}

QString TableUpgradedMessage(const QString& tableName, bool converted, bool accountTablesAdded) {
  // The predicates are collected and joined with " e ", so one sentence covers one step or both.
  // At least one flag must be true: with none, the sentence would have no predicate.
  QStringList done;
  if (converted) done << QStringLiteral("foi convertida para o formato atual");
  if (accountTablesAdded)
    done << QStringLiteral("recebeu as tabelas de contas (limite de tentativas de acesso, com a política padrão)");
  return QStringLiteral("A tabela %1 %2. Todos os registros foram mantidos.")
      .arg(tableName, done.join(QStringLiteral(" e ")));
}

QString TableAlreadyCurrentMessage(const QString& tableName, bool hasPassword) {
  // A table without a password is not encrypted, so there is no encryption format to convert and
  // the sentence gives that as the reason.
  return (hasPassword ? QStringLiteral("A tabela %1 já está no formato atual. Nada foi alterado.")
                      : QStringLiteral("A tabela %1 não tem password: é um arquivo SQLite simples, que qualquer "
                                       "versão abre. Nada foi alterado."))
      .arg(tableName);
}

QString StepFailedMessage(const std::exception& error, const QString& tableName, db::store::Place where) {
  // The pointer form of dynamic_cast gives null for an exception of another type instead of
  // throwing; such an exception is shown by its own what() text, read as UTF-8.
  if (const auto* engine = dynamic_cast<const db::EDBEngineError*>(&error)) {
    // At least four hexadecimal digits in lower case, filled with zeros: code 10 shows as 0x000a.
    const QString code = QStringLiteral(" (código 0x%1)").arg(engine->ErrorCode(), 4, 16, QLatin1Char('0'));
    // A table in a folder has no server behind it, so the reason and the SQLSTATE are left out.
    if (where == db::store::Place::Folder) return EngineText(engine->ErrorCode(), tableName) + code;
    // Empty when the error carries no SQLSTATE, so that no empty brackets are shown.
    const QString state =
        engine->SqlState().isEmpty() ? QString() : QStringLiteral(" (SQLSTATE %1)").arg(engine->SqlState());
    // OneLine has to run before Printable. The other way round the line breaks would already be
    // the visible text \x0a and there would be nothing left to split.
    return ServerText(engine->ErrorCode(), tableName) + code + QStringLiteral(" Motivo: ") +
           Printable(OneLine(engine->Detail())) + state;
  }
  return QString::fromUtf8(error.what());
}

QString SystemErrorText(int error, const QString& systemText) {
  // The texts are fragments, in lower case and without a full stop, to be placed inside a longer
  // sentence. An error number without a case keeps the caller's `systemText`, in whatever language
  // that is.
  switch (error) {
    case ENOENT: return QStringLiteral("arquivo ou diretório não existe");
    case EACCES:
    case EPERM: return QStringLiteral("permissão negada");
    case EISDIR: return QStringLiteral("é um diretório");
    case ENOTDIR: return QStringLiteral("uma parte do caminho não é um diretório");
    case EROFS: return QStringLiteral("sistema de arquivos somente leitura");
    case ENOSPC: return QStringLiteral("não há espaço no dispositivo");
    case EEXIST: return QStringLiteral("o arquivo já existe");
    default: return systemText;
  }
}

QString Printable(const QString& text) {
  QString shown;
  // Goes through UTF-16 units; the halves of a surrogate pair are not control characters and pass
  // unchanged, so such characters stay whole. A line feed becomes \x0a. Backslashes already in the
  // text are not doubled, so the result is for reading only and cannot be turned back into the
  // original.
  for (const QChar c : text) {
    if (IsControl(c))
      shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      shown += c;
  }
  return shown;
}

QString NoAccountTablesMessage(const QString& tableName) {
  return QStringLiteral("A tabela %1 foi feita antes das tabelas de contas: não tem política nem limite de "
                        "tentativas de acesso. Use --upgrade-table para acrescentá-las. Nada foi alterado.")
      .arg(tableName);
}

QString AddAccountTablesQuestion(const QString& tableName) {
  return QStringLiteral("A tabela %1 já está pronta, mas foi feita antes das tabelas de contas (limite de tentativas "
                        "de acesso e registro de eventos). Acrescentá-las, com a política padrão? Os usuários e a "
                        "password da tabela ficam como estão.")
      .arg(tableName);
}

// The policy's own reasons are English texts of the account layer: named here.
QString BadPolicyMessage(const QString& problem) {
  // The left texts are keys and must equal the account layer's wording to the letter. When a
  // reason is reworded or added there, this table has to follow, or the user sees the English text
  // inside the Portuguese sentence.
  static const std::pair<const char*, const char*> kReasons[] = {
      {"the lockout threshold must be at least 1", "o limite de falhas (--lockout-threshold) deve ser pelo menos 1"},
      {"the lockout wait must be at least 1 second", "a espera (--lockout-wait) deve ser de pelo menos 1 segundo"},
      {"the longest wait must not be shorter than the first",
       "a espera máxima (--lockout-max-wait) não pode ser menor que a primeira (--lockout-wait)"},
      {"the longest wait must not exceed one day (86400 s)",
       "a espera máxima (--lockout-max-wait) não pode passar de um dia (86400 s)"},
      {"the lock must come after the first wait (lock-after above the threshold)",
       "o bloqueio (--lockout-lock-after) deve vir depois da primeira espera (acima de --lockout-threshold)"},
      {"the trail must be kept at least one day", "o registro de eventos (--trail-days) deve durar pelo menos um dia"},
      {"a password must have at least 1 character", "uma senha deve ter pelo menos 1 caractere (--min-length)"},
      {"the longest password must not be shorter than the shortest",
       "a senha mais longa (--max-length) não pode ser menor que a mais curta (--min-length)"},
      {"the longest password must not exceed 1024 characters",
       "a senha mais longa (--max-length) não pode passar de 1024 caracteres"},
      {"the longest password must allow at least 10 characters (the initial master password's)",
       "a senha mais longa (--max-length) deve permitir pelo menos 10 caracteres (os da senha inicial do master)"},
  };
  // Starts as the text received, so a reason that is not in the table is still shown.
  QString reason = problem;
  for (const auto& [english, portuguese] : kReasons) {
    // Compares with `problem`, not with `reason`, so a translation already found cannot influence
    // later rounds. The keys are plain ASCII and can be read as Latin-1; the translations have
    // accents and need UTF-8.
    if (problem == QLatin1String(english)) reason = QString::fromUtf8(portuguese);
  }
  return QStringLiteral("Política recusada: %1. Nada foi alterado.").arg(reason);
}

QString PolicyText(const QString& tableName, const accounts::Policy& p, bool changed) {
  const accounts::LockoutPolicy& l = p.lockout;
  const accounts::PasswordPolicy& w = p.password;
  // The values stay "on" and "off" and are not translated, like the keys before them, several of
  // which are the option names without their dashes (lockout-threshold, trail-days, min-length).
  const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
  // Two templates, each numbered from %1 and filled before the + joins them. In the first, the
  // three-argument call takes %1 to %3 and each following call takes the next number, so
  // l.threshold lands in %4 and p.trailDays in %8. A line added to the text needs its arg() at the
  // same place in the chain. The last line of the second template has no key: it tells in words
  // which password rules apply, chosen by w.normalize.
  return QStringLiteral("%1 da tabela %2:\n"
                        "lockout: %3\n"
                        "lockout-threshold: %4\n"
                        "lockout-wait: %5\n"
                        "lockout-max-wait: %6\n"
                        "lockout-lock-after: %7\n"
                        "trail-days: %8\n")
             .arg(changed ? QStringLiteral("Nova política") : QStringLiteral("Política"), tableName, onOff(l.on))
             .arg(l.threshold)
             .arg(l.waitSeconds)
             .arg(l.maxWaitSeconds)
             .arg(l.lockAfter)
             .arg(p.trailDays) +
         QStringLiteral("min-length: %1\n"
                        "max-length: %2\n"
                        "dictionary: %3\n"
                        "must-change: %4\n"
                        "%5")
             .arg(w.minLength)
             .arg(w.maxLength)
             .arg(onOff(w.dictionary), onOff(w.mustChange),
                  w.normalize ? QStringLiteral("senhas comparadas na forma NFKC, contadas em pontos de código")
                              : QStringLiteral("regras antigas: senhas comparadas como digitadas, contadas em "
                                               "unidades UTF-16"));
}

QString MasterStaysEnabledMessage() {
  return QStringLiteral("A conta master não pode ser desativada: ninguém mais poderia administrar a tabela. "
                        "Nada foi alterado.");
}

QString DisabledMessage(const QString& userName, bool disabled, bool already) {
  // `disabled` is the state asked for and `already` says that the account was in it before. So
  // (true, true) reports that it was disabled already, and (false, false) that it has just been
  // enabled again.
  if (already)
    return disabled ? QStringLiteral("A conta de %1 já estava desativada.").arg(userName)
                    : QStringLiteral("A conta de %1 já estava ativa.").arg(userName);
  return disabled ? QStringLiteral("Conta de %1 desativada.").arg(userName)
                  : QStringLiteral("Conta de %1 reativada.").arg(userName);
}

QString ShorterLongestPasswordMessage(int before, int now) {
  // Only for a limit that went down, for example from 128 to 64. No comparison is made here, so
  // the caller decides whether the warning is due.
  return QStringLiteral("Atenção: a senha mais longa passou de %1 para %2 caracteres. Quem tem uma senha mais "
                        "longa não consegue mais digitá-la no acesso e precisa de uma nova senha definida pelo "
                        "administrador.")
      .arg(before)
      .arg(now);
}

QString NoUserMessage(const QString& tableName, const QString& userName) {
  return QStringLiteral("A tabela %1 não tem o usuário \"%2\". Nada foi alterado.").arg(tableName, userName);
}

QString UnlockedMessage(const QString& userName, qint64 failures) {
  return QStringLiteral("Usuário %1 desbloqueado (tinha %2 tentativas de acesso falhadas seguidas).")
      .arg(userName)
      .arg(failures);
}

QString TrailBrokenMessage(const QString& tableName, qint64 row, qint64 rowsChecked) {
  // `rowsChecked` counts the row that failed as well, and the sentence reports only those that
  // hold: with 8 rows checked and the last one wrong it says 7.
  return QStringLiteral("O registro de eventos da tabela %1 foi alterado: a linha %2 não confere (foi mudada, ou uma "
                        "linha antes dela foi removida); %3 linhas conferidas.")
      .arg(tableName)
      .arg(row)
      .arg(rowsChecked - 1);
}

QString TrailHoldsMessage(const QString& tableName, qint64 rows) {
  return QStringLiteral("O registro de eventos da tabela %1 confere: %2 linhas.").arg(tableName).arg(rows);
}

QString TrailPrunedMessage(const QString& tableName, qint64 removed, int days) {
  // The arguments follow the order of the placeholders in the sentence, number, days, table, and
  // not that of the parameters.
  return QStringLiteral("%1 linhas com mais de %2 dias removidas do registro de eventos da tabela %3.")
      .arg(removed)
      .arg(days)
      .arg(tableName);
}

QString TrailNotWrittenMessage(const QString& tableName) {
  // The sentence begins by saying the work is done, so it fits only when the action itself
  // succeeded and just its record in the trail failed.
  return QStringLiteral("Feito, mas o registro de eventos da tabela %1 não pôde ser gravado (disco cheio, ou sem "
                        "permissão de gravar nele).")
      .arg(tableName);
}

}  // namespace gardix

namespace gardix {

// Like the policy's, the directory's reasons are English texts of the account layer.
QString BadDirectoryMessage(const QString& problem) {
  // Works like the table in BadPolicyMessage: the left texts must equal the account layer's
  // reasons exactly, and a reason not listed is shown as it came.
  static const std::pair<const char*, const char*> kReasons[] = {
      {"the directory's URI must be ldaps://host[:port] or ldap://host[:port] (StartTLS), nothing else",
       "o URI do diretório deve ser ldaps://host[:porta] ou ldap://host[:porta] (StartTLS), e nada mais "
       "(nem usuário, senha, caminho, consulta ou porta 0)"},
      {"give the bind template (--bind-template)", "falta o nome de acesso (--bind-template)"},
      {"the bind template must hold %u, where the typed name goes",
       "o nome de acesso (--bind-template) deve ter %u, onde entra o nome digitado"},
      {"the bind template must not hold a control character",
       "o nome de acesso (--bind-template) não pode ter caractere de controle"},
      {"the timeout must be 1 to 300 seconds", "o tempo limite (--timeout) deve ser de 1 a 300 segundos"},
      {"a group to map has no name", "um grupo de --group-level não tem nome"},
      {"a group name must not hold a control character", "um nome de grupo não pode ter caractere de controle"},
      {"a level is 0 to 10 (-1 stays the master's)", "o nível vai de 0 a 10 (-1 fica sendo só do master)"},
      {"a group is mapped twice", "um grupo aparece duas vezes em --group-level"},
  };
  QString reason = problem;
  for (const auto& [english, portuguese] : kReasons) {
    if (problem == QLatin1String(english)) reason = QString::fromUtf8(portuguese);
  }
  // The "%u" in some reasons survives: arg() replaces only a percent sign followed by a number,
  // and the reason is the inserted text, not the template.
  return QStringLiteral("Diretório recusado: %1. Nada foi alterado.").arg(reason);
}

QString DefaultMasterPasswordKeptMessage() {
  return QStringLiteral("Atenção: com as regras antigas nada pede ao master que troque a senha inicial, que é a padrão "
                        "(gardix): entre como master e troque-a já.");
}

QString DirectoryText(const QString& tableName, const std::optional<accounts::DirectorySetup>& setup, bool changed) {
  // An empty `setup` means that the table has no directory; `changed` then separates one just
  // removed from one that was not there. Everything below relies on this return, as it reads
  // through `setup` without another test.
  if (!setup)
    return changed ? QStringLiteral("A tabela %1 não tem mais diretório: seus usuários de diretório não entram até "
                                    "um diretório ser definido de novo.")
                         .arg(tableName)
                   : QStringLiteral("A tabela %1 não tem diretório.").arg(tableName);
  const auto& s = setup->settings;
  QStringList levels;
  // Each mapping reads group=level, so a group "staff" at level 3 shows as staff=3.
  for (const accounts::GroupLevel& g : setup->levels) levels << QStringLiteral("%1=%2").arg(g.group).arg(g.level);
  // A dash marks a setting left empty, so its line does not look cut off. It is used for the CA
  // file and the base, and an empty list of groups gets the same dash below; the URI and the bind
  // template are shown as they are.
  const auto shown = [](const QString& value) { return value.isEmpty() ? QStringLiteral("-") : value; };
  // The first call fills %1 to %6 in one pass, so a percent sign inside the URI or the bind
  // template, such as its %u, is not taken for a placeholder in that pass. The timeout then takes
  // %7 and the groups %8.
  return QStringLiteral("%1 da tabela %2:\nuri: %3\nca-file: %4\nbind-template: %5\nbase: %6\ntimeout: %7\n"
                        "group-level: %8")
      .arg(changed ? QStringLiteral("Novo diretório") : QStringLiteral("Diretório"), tableName, s.uri,
           shown(s.caFile), s.bindTemplate, shown(s.base))
      .arg(s.timeoutSeconds)
      .arg(levels.isEmpty() ? QStringLiteral("-") : levels.join(QStringLiteral(", ")));
}

}  // namespace gardix
