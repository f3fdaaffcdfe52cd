/*
 * Turns result codes into readable text and composes the message an engine exception carries. The
 * constructor hands the composed message to the base exception and keeps code, detail and SQLSTATE
 * apart, so callers can test the code without parsing text.
 */
#include "platform/db/Errors.h"

namespace gardix::platform::db {

namespace {

QString EngineMessage(DBIResult code, const QString& detail, const QString& sqlState) {
  QString text = DbiErrorMessage(code);
  // Empty parts add nothing: code DBIERR_LOCKED with detail "orders" and state 55P03 gives "Table
  // busy: orders (SQLSTATE 55P03)", and without both just "Table busy".
  if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
  if (!sqlState.isEmpty()) text += QStringLiteral(" (SQLSTATE %1)").arg(sqlState);
  return text;
}

}  // namespace

QString DbiErrorMessage(DBIResult code) {
  switch (code) {
    case DBIERR_NONE:
      return QStringLiteral("No error");
    case DBIERR_HEADERCORRUPT:
      return QStringLiteral("Not a table or damaged file");
    case DBIERR_NEWERFORMAT:
      return QStringLiteral("Table made by a newer version of Gardix");
    case DBIERR_KEYVIOL:
      return QStringLiteral("Key violation");
    case DBIERR_INVALIDPARAM:
      return QStringLiteral("Invalid parameter");
    case DBIERR_NOSUCHTABLE:
      return QStringLiteral("Table does not exist");
    case DBIERR_NOSUCHINDEX:
      return QStringLiteral("Index does not exist");
    case DBIERR_LOCKED:
      return QStringLiteral("Table busy");
    case DBIERR_RECCHANGED:
      return QStringLiteral("Record changed by another program");
    case DBIERR_NOTSUFFTABLERIGHTS:
      return QStringLiteral("Insufficient table rights");
    case DBIERR_INVALIDPASSWORD:
      return QStringLiteral("Wrong or missing table password");
    case DBIERR_OSACCESS:
      return QStringLiteral("Operating system error");
    case DBIERR_NODISKSPACE:
      return QStringLiteral("Disk full");
    case DBIERR_FILEEXISTS:
      return QStringLiteral("Table already exists");
    default:
      // Codes without a text of their own still show as hex, padded to four digits: 0x1F becomes
      // "Engine error 0x001f".
      return QStringLiteral("Engine error 0x%1").arg(code, 4, 16, QLatin1Char('0'));
  }
}

EDBEngineError::EDBEngineError(DBIResult code, const QString& detail, const QString& sqlState)
    : EDatabaseError(EngineMessage(code, detail, sqlState)), code_(code), detail_(detail), sqlState_(sqlState) {}

}  // namespace gardix::platform::db
