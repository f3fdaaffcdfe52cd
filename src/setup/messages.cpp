#include "setup/messages.h"

#include <algorithm>

#include "platform/db/Errors.h"

namespace gardix {

namespace db = platform::db;

namespace {

bool IsControl(QChar c) { return c.category() == QChar::Other_Control; }

QString EngineText(db::DBIResult code, const QString& table) {
  switch (code) {
    case db::DBIERR_HEADERCORRUPT:
      return QStringLiteral("O arquivo da tabela %1 não é uma tabela ou está danificado.").arg(table);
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
    default: return QStringLiteral("Erro do banco de dados na tabela %1.").arg(table);
  }
}

}  // namespace

QString MissingDirectoryQuestion(const QString& directory) {
  return QStringLiteral("Diretório ") + directory + QStringLiteral(" não existe, criar diretório?");
}

QString NotADirectoryMessage(const QString& directory) {
  return QStringLiteral("%1 não é um diretório.").arg(Printable(directory));
}

QString CannotCreateDirectoryMessage(const QString& directory) {
  return QStringLiteral("Não foi possível criar o diretório %1.").arg(Printable(directory));
}

bool IsBareTableName(const QString& tableName) {
  return !tableName.contains(u'/') && !tableName.contains(u'\\') && tableName != u"." &&
         tableName != u".." && std::none_of(tableName.begin(), tableName.end(), IsControl);
}

QString BadTableNameMessage(const QString& tableName) {
  return QStringLiteral("Nome da tabela inválido: \"%1\". Informe só o nome do arquivo, sem "
                        "diretório nem caracteres de controle (por exemplo USERS ou USERS.DB).")
      .arg(Printable(tableName));
}

QString TableHasPasswordMessage(const QString& tableName) {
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

QString StepFailedMessage(const std::exception& error, const QString& tableName) {
  if (const auto* engine = dynamic_cast<const db::EDBEngineError*>(&error)) {
    return EngineText(engine->ErrorCode(), tableName) +
           QStringLiteral(" (código 0x%1)").arg(engine->ErrorCode(), 4, 16, QLatin1Char('0'));
  }
  return QString::fromUtf8(error.what());
}

QString Printable(const QString& text) {
  QString shown;
  for (const QChar c : text) {
    if (IsControl(c))
      shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      shown += c;
  }
  return shown;
}

}  // namespace gardix
