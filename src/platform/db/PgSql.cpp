/*
 * Runs statements on a PostgreSQL server through libpq and turns its failures into engine errors.
 * Bind converts values to text with a type each, the first Step sends them, later ones walk the
 * rows, and Reset frees the result. Connection keeps one prepared statement per text, so two users
 * of the same text share its values and its place in the rows. Transaction brackets what is sent
 * over its connection.
 */
#include "platform/db/PgSql.h"

#include <QStringList>
#include <cstring>

#include "platform/core/QtCompat.h"

namespace gardix::platform::db::pg {

using sql::Fail;

namespace {

constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701;

QString Trimmed(const char* message) { return QString::fromUtf8(message ? message : "").trimmed(); }

// Raises the engine error of a failed result (which it frees).
[[noreturn]] void RaiseResult(PGresult* res, PGconn* conn) {
  // The state text lives inside the result, so it is turned into a code, and the message copied,
  // before PQclear. An error without a state counts as DBIERR_OSACCESS.
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const QString text = res ? Trimmed(PQresultErrorMessage(res)) : Trimmed(PQerrorMessage(conn));
  const DBIResult code = state ? CodeFor(state) : DBIERR_OSACCESS;
  PQclear(res);
  Fail(code, text.isEmpty() ? QStringLiteral("the server connection failed") : text);
}

bool Succeeded(const PGresult* res) {
  const ExecStatusType st = PQresultStatus(res);
  return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

// "?" marks become $1, $2, ...; quoted texts and names are left alone.
QString Numbered(const QString& text, int& count) {
  QString out;
  out.reserve(text.size() + 8);
  QChar quote;
  for (const QChar c : text) {
    // A doubled quote closes the text and reopens it at once, so it needs no case of its own: "a =
    // ? AND b = 'it''s ?'" becomes "a = $1 AND b = 'it''s ?'" with count 1.
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'?') {
      out += QStringLiteral("$%1").arg(++count);
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

DBIResult CodeFor(const char* sqlState) {
  const std::string s(sqlState);
  if (s.rfind("23", 0) == 0) return DBIERR_KEYVIOL;
  if (s.rfind("22", 0) == 0) return DBIERR_INVALIDPARAM;  // a value the column cannot hold
  if (s == "42P01") return DBIERR_NOSUCHTABLE;
  if (s == "42P07") return DBIERR_FILEEXISTS;
  if (s == "42501" || s == "25006") return DBIERR_NOTSUFFTABLERIGHTS;
  if (s == "28P01" || s == "28000") return DBIERR_INVALIDPASSWORD;
  // lock_timeout, deadlock, serialization, statement timeout: busy after waiting
  if (s == "55P03" || s == "40P01" || s == "40001" || s == "57014") return DBIERR_LOCKED;
  // the table changed under a cached statement, or is not what the descriptor says
  if (s == "0A000" || s == "42703" || s == "42804") return DBIERR_HEADERCORRUPT;
  return DBIERR_OSACCESS;
}

// ---- Statement ----

Statement::Statement(PGconn* conn, QString text, bool oneShot) : conn_(conn), oneShot_(oneShot) {
  text_ = Numbered(text, params_);
  // The address keeps the names of living statements on one connection apart.
  name_ = "gardix_" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

Statement::~Statement() { PQclear(result_); }

void Statement::Prepare(const std::vector<Oid>& types) {
  // PQprepare fails when the name is already in use, so the old statement goes first when the
  // parameter types change.
  if (prepared_) {
    PQclear(PQexec(conn_, ("DEALLOCATE " + name_).c_str()));
    prepared_ = false;
  }
  const QByteArray utf8 = text_.toUtf8();
  PGresult* res = PQprepare(conn_, name_.c_str(), utf8.constData(), params_, types.data());
  if (!Succeeded(res)) RaiseResult(res, conn_);
  PQclear(res);
  prepared_ = true;
  preparedTypes_ = types;
}

void Statement::Bind(const QList<QVariant>& values) {
  Reset();
  // Type 0 leaves the choice to the server. Marks without a value, and null values, keep type 0
  // and are sent as null.
  types_.assign(params_, 0);
  values_.assign(params_, QByteArray());
  nulls_.assign(params_, true);
  for (int i = 0; i < params_ && i < values.size(); ++i) {
    const QVariant& v = values[i];
    if (core::IsNull(v)) continue;
    nulls_[i] = false;
    switch (core::MetaTypeId(v)) {
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::Bool:
        types_[i] = kInt8;
        values_[i] = QByteArray::number(v.toLongLong());
        break;
      case QMetaType::Double:
        types_[i] = kFloat8;
        // 17 significant digits bring a double back unchanged.
        values_[i] = QByteArray::number(v.toDouble(), 'g', 17);
        break;
      default:  // text: the server takes the type from where it is compared
        values_[i] = v.toString().toUtf8();
        break;
    }
  }
}

void Statement::Execute() {
  std::vector<const char*> ptrs(params_);
  // The pointers lead into values_, which must stay untouched until the call returns. An empty
  // text gives a pointer to "", so it is not taken for null.
  for (int i = 0; i < params_; ++i) ptrs[i] = nulls_[i] ? nullptr : values_[i].constData();
  PGresult* res = nullptr;
  if (oneShot_) {
    const QByteArray utf8 = text_.toUtf8();
    res = PQexecParams(conn_, utf8.constData(), params_, types_.data(), ptrs.data(), nullptr, nullptr, 0);
  } else {
    // A parameter bound as 5 has type 20 and as null type 0, so going from one to the other
    // prepares again.
    if (!prepared_ || types_ != preparedTypes_) Prepare(types_);
    // The final 0 asks for results as text, which Int64 and Value parse.
    res = PQexecPrepared(conn_, name_.c_str(), params_, ptrs.data(), nullptr, nullptr, 0);
  }
  if (!Succeeded(res)) RaiseResult(res, conn_);
  result_ = res;
  row_ = -1;
}

bool Statement::Step() {
  // No result means the statement has not run since the last Bind or Reset. The end of the rows
  // resets too, so one more Step after false runs it again with the same values.
  if (!result_) {
    if (types_.size() != static_cast<std::size_t>(params_)) Bind({});
    Execute();
  }
  if (++row_ < PQntuples(result_)) return true;
  Reset();
  return false;
}

int Statement::Run() {
  Reset();
  Execute();
  // PQcmdTuples gives an empty text for commands that count no rows, which atoi reads as 0.
  const int changed = std::atoi(PQcmdTuples(result_));
  Reset();
  return changed;
}

void Statement::Reset() {
  PQclear(result_);
  result_ = nullptr;
  row_ = -1;
}

qint64 Statement::Int64(int column) const {
  if (!result_ || PQgetisnull(result_, row_, column)) return 0;
  return std::strtoll(PQgetvalue(result_, row_, column), nullptr, 10);
}

QVariant Statement::Value(int column) const {
  if (!result_ || PQgetisnull(result_, row_, column)) return {};
  const char* text = PQgetvalue(result_, row_, column);
  switch (PQftype(result_, column)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return QVariant(static_cast<qlonglong>(std::strtoll(text, nullptr, 10)));
    case kFloat4:
    case kFloat8:
      return QVariant(std::strtod(text, nullptr));
    case kBool:
      return QVariant(static_cast<qlonglong>(text[0] == 't'));
    default:
      return QVariant(QString::fromUtf8(text, PQgetlength(result_, row_, column)));
  }
}

// ---- Connection ----

Connection::Connection(const std::vector<std::pair<std::string, std::string>>& params) {
  std::vector<const char*> keys, values;
  for (const auto& [k, v] : params) {
    keys.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The final 1 lets the dbname value be a whole connection URI.
  conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
  if (!conn_) Fail(DBIERR_OSACCESS, QStringLiteral("out of memory connecting to the server"));
  if (PQstatus(conn_) == CONNECTION_OK) return;
  // The message and the password flag belong to the handle, so they are read before PQfinish. A
  // constructor that throws gets no destructor call, so the handle is closed here.
  const QString why = Trimmed(PQerrorMessage(conn_));
  const bool noPassword = PQconnectionNeedsPassword(conn_);
  PQfinish(conn_);
  conn_ = nullptr;
  if (noPassword) Fail(DBIERR_INVALIDPASSWORD, QStringLiteral("the server asks for a password and none was given"));
  if (why.contains(QStringLiteral("authentication failed")))
    Fail(DBIERR_INVALIDPASSWORD, QStringLiteral("the server refused the password: %1").arg(why));
  Fail(DBIERR_OSACCESS, QStringLiteral("could not connect to the server: %1").arg(why));
}

Connection::~Connection() {
  // The statements hold the raw handle, so they go before it is closed.
  cache_.clear();
  PQfinish(conn_);
}

void Connection::Exec(const QString& text) {
  PGresult* res = PQexec(conn_, text.toUtf8().constData());
  if (!Succeeded(res)) RaiseResult(res, conn_);
  PQclear(res);
}

QVariant Connection::Scalar(const QString& query, const QList<QVariant>& params) {
  Statement st(conn_, query, true);
  st.Bind(params);
  QVariant v;
  if (st.Step()) v = st.Value(0);
  st.Reset();
  return v;
}

QString Connection::Literal(const QString& text) const {
  const QByteArray utf8 = text.toUtf8();
  char* quoted = PQescapeLiteral(conn_, utf8.constData(), static_cast<size_t>(utf8.size()));
  if (!quoted) Fail(DBIERR_OSACCESS, Trimmed(PQerrorMessage(conn_)));
  const QString out = QString::fromUtf8(quoted);
  PQfreemem(quoted);
  return out;
}

sql::Query& Connection::Prepared(const QString& text) {
  std::string key = text.toStdString();
  auto it = cache_.find(key);
  // The map holds pointers, so a reference returned earlier stays valid when the map grows.
  if (it == cache_.end()) it = cache_.emplace(std::move(key), std::make_unique<Statement>(conn_, text)).first;
  return *it->second;
}

int Connection::RunChange(sql::Query& st) { return static_cast<Statement&>(st).Run(); }

qint64 Connection::RunInsert(sql::Query& st) {
  // The id is the first column of the first returned row, so the INSERT needs a RETURNING clause;
  // without a row the answer is 0.
  const qint64 id = st.Step() ? st.Int64(0) : 0;
  st.Reset();
  return id;
}

// ---- Transaction ----

Transaction::Transaction(Connection& conn) : conn_(conn) {
  conn_.Exec(QStringLiteral("BEGIN"));
  open_ = true;
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    conn_.Exec(QStringLiteral("ROLLBACK"));
  } catch (...) {  // a lost connection has rolled back already
  }
}

void Transaction::Commit() {
  conn_.Exec(QStringLiteral("COMMIT"));
  // Cleared only after COMMIT went through: if it raises, the destructor still sends ROLLBACK.
  open_ = false;
}

}  // namespace gardix::platform::db::pg
