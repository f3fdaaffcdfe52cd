#pragma once
#include <QString>

#include "gardix/Exception.h"

namespace gardix::platform::db {

// Engine result codes. 0x3301 is the one callers test for; the others are ours.
using DBIResult = unsigned;
inline constexpr DBIResult DBIERR_NONE = 0;
inline constexpr DBIResult DBIERR_HEADERCORRUPT = 0x2101;  // not a table / damaged file
inline constexpr DBIResult DBIERR_NEWERFORMAT = 0x2108;    // table made by a newer version
inline constexpr DBIResult DBIERR_KEYVIOL = 0x2601;        // duplicate key in a unique index
inline constexpr DBIResult DBIERR_INVALIDPARAM = 0x2702;   // bad argument (filter, order, name)
inline constexpr DBIResult DBIERR_NOSUCHTABLE = 0x2729;    // table file not found
inline constexpr DBIResult DBIERR_NOSUCHINDEX = 0x270D;    // no index serves the order
inline constexpr DBIResult DBIERR_LOCKED = 0x2801;         // table busy after waiting
inline constexpr DBIResult DBIERR_RECCHANGED = 0x2802;     // another program changed the record
inline constexpr DBIResult DBIERR_NOTSUFFTABLERIGHTS = 0x2902;  // read-only file or directory
inline constexpr DBIResult DBIERR_INVALIDPASSWORD = 0x2903;  // wrong or missing table password
inline constexpr DBIResult DBIERR_OSACCESS = 0x2C00;       // operating-system error
inline constexpr DBIResult DBIERR_NODISKSPACE = 0x2C05;    // the disk (or the user's quota) is full
inline constexpr DBIResult DBIERR_FILEEXISTS = 0x3301;     // table file already exists

// Errors of the data-access layer (wrong state, unknown field, ...).
class EDatabaseError : public gardix::Exception {
 public:
  using Exception::Exception;
};

// The readable text of a result code ("Table busy", ...).
QString DbiErrorMessage(DBIResult code);

// Errors reported by the engine: the code's text, then the detail (what and where).
// A server's error keeps its SQLSTATE, shown after the detail.
class EDBEngineError : public EDatabaseError {
 public:
  EDBEngineError(DBIResult code, const QString& detail, const QString& sqlState = QString());
  DBIResult ErrorCode() const { return code_; }
  QString Detail() const { return detail_; }
  QString SqlState() const { return sqlState_; }

 private:
  DBIResult code_;
  QString detail_;
  QString sqlState_;
};

}  // namespace gardix::platform::db
