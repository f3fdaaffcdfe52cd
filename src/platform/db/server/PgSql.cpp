/*
 * Talks to a PostgreSQL server through libpq and raises its failures as EDBEngineError. Values are
 * bound as text, the first Step() sends the statement, and later ones walk the result held in
 * memory. Sending goes through Connection::Run, whose callback asks Live() for the connection, so
 * outside a transaction a dropped one is made anew. The session number, raised by Reconnect(),
 * tells a statement that its prepared name is gone. A connection must outlive its statements,
 * which reach it through a reference.
 */
#include "platform/db/server/PgSql.h"

#include <poll.h>

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>
#include <cstring>

#include "platform/core/QtCompat.h"

namespace gardix::platform::db::pg {

using sql::Fail;

namespace {

constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701;

constexpr int kConnectTimeoutMs = 10000;

// libpq's text as one line, without what only its developers read (verbose
// "LOCATION" lines of a source file and line), whatever the language of the
// server's messages: a message box shows no tab-indented continuation lines.
QString Trimmed(const char* message) {
  // Matched by its shape, not by the translated word: "LOCATION:  func, file.c:123" goes because
  // of the ".c:123" at its end.
  static const QRegularExpression location(QStringLiteral("^[^\\n]*:\\s+\\S+, \\S+\\.c:\\d+\\s*$"),
                                           QRegularExpression::MultilineOption);
  // The removal must come before simplified(), which joins the lines the pattern is anchored to.
  return QString::fromUtf8(message ? message : "").remove(location).simplified();
}

// Raises the engine error of a failed result (which it frees).
[[noreturn]] void RaiseResult(PGresult* res, PGconn* conn) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const QString text = res ? Trimmed(PQresultErrorMessage(res)) : Trimmed(PQerrorMessage(conn));
  // `state` points into `res`, so the code and the SQLSTATE are taken from it before PQclear.
  // Without a state in the result, one is looked for in the message text, but the code stays
  // DBIERR_OSACCESS.
  const DBIResult code = state ? CodeFor(state) : DBIERR_OSACCESS;
  const QString sqlState = state ? QString::fromLatin1(state) : SqlStateIn(text);
  PQclear(res);
  throw EDBEngineError(code, text.isEmpty() ? QStringLiteral("the server connection failed") : text, sqlState);
}

// A null result counts as a failure too: libpq reports it as PGRES_FATAL_ERROR.
bool Succeeded(const PGresult* res) {
  const ExecStatusType st = PQresultStatus(res);
  return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

// "?" marks become $1, $2, ...; quoted texts and names are left alone.
QString Numbered(const QString& text, int& count) {
  // For example "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2", with
  // `count` raised by 2.
  QString out;
  out.reserve(text.size() + 8);
  QChar quote;
  for (const QChar c : text) {
    if (!quote.isNull()) {
      // A doubled quote, as in 'it''s', closes the text and opens it again at once, so what
      // follows still counts as quoted.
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

// Connects without blocking past the deadline, with verbose errors: the server's
// SQLSTATE is then in the message, whatever language the server speaks.
PGconn* ConnectVerbose(const char* const* keys, const char* const* values, int timeoutMs) {
  // The 1 lets libpq expand a URI given as "dbname", which is how ConnectParams passes it.
  PGconn* conn = PQconnectStartParams(keys, values, 1);
  if (!conn) Fail(DBIERR_OSACCESS, QStringLiteral("out of memory connecting to the server"));
  PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
  // A failed connection is returned, not raised: the caller checks PQstatus, reads the message and
  // finishes it.
  if (PQstatus(conn) == CONNECTION_BAD) return conn;
  const QDeadlineTimer deadline(timeoutMs);
  // libpq asks that the first wait be for writing, before PQconnectPoll was ever called.
  PostgresPollingStatusType st = PGRES_POLLING_WRITING;
  while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
    // The socket is asked for in each round, since libpq may open another one when it moves on to
    // the next address.
    pollfd p{PQsocket(conn), static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    const int left = static_cast<int>(deadline.remainingTime());
    if (left <= 0 || ::poll(&p, 1, left) == 0) {
      PQfinish(conn);
      Fail(DBIERR_OSACCESS, QStringLiteral("could not connect to the server: no answer within %1 s").arg(timeoutMs / 1000));
    }
    st = PQconnectPoll(conn);
  }
  return conn;
}

// Statement errors keep their SQLSTATE in the result: their text needs neither the
// code nor the context lines, which quote SQL that a user cannot act on.
// The server's notices (also "terminating connection") are not printed on stderr:
// what matters reaches the caller as an error.
void QuietErrors(PGconn* conn) {
  PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
  PQsetErrorContextVisibility(conn, PQSHOW_CONTEXT_NEVER);
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
}

int ConnectTimeoutMs(const std::vector<std::pair<std::string, std::string>>& params) {
  for (const auto& [key, value] : params) {
    // "5" gives 5000 ms; zero, a negative number or a text without digits falls through to the
    // default.
    if (key == "connect_timeout" && std::atoi(value.c_str()) > 0) return std::atoi(value.c_str()) * 1000;
  }
  return kConnectTimeoutMs;
}

}  // namespace

QString SqlStateIn(const QString& message) {
  // Five digits and capitals, one at least a digit: "FATAL" is no code.
  static const QRegularExpression code(QStringLiteral(":\\s+((?=[A-Z]{0,4}[0-9])[0-9A-Z]{5}):\\s"));
  const QRegularExpressionMatch m = code.match(message);
  return m.hasMatch() ? m.captured(1) : QString();
}

DBIResult CodeFor(const char* sqlState) {
  const std::string s(sqlState);
  // The first two characters are the error's class, so "23505" (duplicate key) and "23502" (null
  // in a required column) both give DBIERR_KEYVIOL. The single codes below are compared whole.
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

Statement::Statement(Connection& conn, QString text, bool oneShot) : conn_(conn), oneShot_(oneShot) {
  text_ = Numbered(text, params_);
  // A one-shot statement keeps an empty name, as it is never prepared.
  if (!oneShot_) name_ = conn_.NextStatementName();
}

Statement::~Statement() {
  PQclear(result_);
  Deallocate();
}

// A failure here leaves the name to the session's end: nothing is lost by it.
void Statement::Deallocate() {
  if (!prepared_) return;
  prepared_ = false;
  // Prepared names die with their session. In a newer session the name does not exist, and the
  // failed DEALLOCATE would abort a transaction open there.
  if (conn_.Closing() || preparedSession_ != conn_.SessionNumber() || PQstatus(conn_.Handle()) != CONNECTION_OK)
    return;
  PQclear(PQexec(conn_.Handle(), ("DEALLOCATE " + name_).c_str()));
}

void Statement::Prepare(const std::vector<Oid>& types) {
  // The same name is used again, for instance with other types, so the server must drop the old
  // statement first or it refuses the new one.
  if (prepared_ && preparedSession_ == conn_.SessionNumber()) Deallocate();
  prepared_ = false;
  const QByteArray utf8 = text_.toUtf8();
  PGconn* conn = conn_.Live();
  PGresult* res = PQprepare(conn, name_.c_str(), utf8.constData(), params_, types.data());
  if (!Succeeded(res)) RaiseResult(res, conn);
  PQclear(res);
  // Set after success, so a failed prepare is tried again by the next Send().
  prepared_ = true;
  preparedSession_ = conn_.SessionNumber();
  preparedTypes_ = types;
}

void Statement::Bind(const QList<QVariant>& values) {
  Reset();
  // Type 0 lets the server infer the type. Parameters without a value stay NULL, and values beyond
  // the last "?" are ignored.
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
        // 17 significant digits bring a double back unchanged from its text.
        values_[i] = QByteArray::number(v.toDouble(), 'g', 17);
        break;
      default:  // text: the server takes the type from where it is compared
        values_[i] = v.toString().toUtf8();
        break;
    }
  }
}

PGresult* Statement::Send() {
  std::vector<const char*> ptrs(params_);
  // A null pointer means SQL NULL; an empty text still gives a pointer to "". The pointers lead
  // into values_, which must not change until libpq returns.
  for (int i = 0; i < params_; ++i) ptrs[i] = nulls_[i] ? nullptr : values_[i].constData();
  if (oneShot_) {
    const QByteArray utf8 = text_.toUtf8();
    return PQexecParams(conn_.Live(), utf8.constData(), params_, types_.data(), ptrs.data(), nullptr, nullptr, 0);
  }
  PGconn* live = conn_.Live();  // first: a new session has none of the old statements
  // Types are part of the prepared statement: a parameter first bound as NULL (type 0) and then as
  // 5 (kInt8) makes it prepare again.
  if (!prepared_ || preparedSession_ != conn_.SessionNumber() || types_ != preparedTypes_) Prepare(types_);
  return PQexecPrepared(live, name_.c_str(), params_, ptrs.data(), nullptr, nullptr, 0);
}

void Statement::Execute() {
  // Run() may call Send() twice, which works because the bound values stay in the members.
  PGresult* res = conn_.Run([this] { return Send(); });
  if (!Succeeded(res)) RaiseResult(res, conn_.Handle());
  // result_ must be null by now, or the old result would leak: Step() checks it and Run() resets
  // first.
  result_ = res;
  row_ = -1;
}

bool Statement::Step() {
  if (!result_) {
    // Never bound: all parameters go as NULL.
    if (types_.size() != static_cast<std::size_t>(params_)) Bind({});
    Execute();
  }
  // row_ starts at -1, so with one row the first call gives row 0 and the second returns false.
  // The Reset() then frees the result but keeps the values, and a further Step() runs the
  // statement again.
  if (++row_ < PQntuples(result_)) return true;
  Reset();
  return false;
}

// Unlike Step(), this does not fill in missing values: a statement with parameters must have been
// bound before.
int Statement::Run() {
  Reset();
  Execute();
  // The count arrives as text, "3" for three rows; it is empty for a command that counts none,
  // which gives 0.
  const int changed = std::atoi(PQcmdTuples(result_));
  Reset();
  return changed;
}

void Statement::Reset() {
  PQclear(result_);
  result_ = nullptr;
  row_ = -1;
}

// SQL NULL and a missing result both give 0; Value() keeps NULL apart from 0. Call it after a
// Step() that returned true, as row_ is no valid row before.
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
      // Booleans come as "t" or "f" and leave as 1 or 0, the form in which Bind() sends them.
      return QVariant(static_cast<qlonglong>(text[0] == 't'));
    default:
      return QVariant(QString::fromUtf8(text, PQgetlength(result_, row_, column)));
  }
}

// ---- Connection ----

Connection::Connection(const std::vector<std::pair<std::string, std::string>>& params) {
  // These point into the strings of `params`; the null entries added below end both lists for
  // libpq.
  std::vector<const char*> keys, values;
  for (const auto& [k, v] : params) {
    keys.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = ConnectVerbose(keys.data(), values.data(), ConnectTimeoutMs(params));
  if (PQstatus(conn_) == CONNECTION_OK) {
    QuietErrors(conn_);
    return;
  }
  // All that is needed is read before PQfinish frees the connection. It must be finished here,
  // because the destructor does not run when a constructor throws.
  const QString why = Trimmed(PQerrorMessage(conn_));
  const QString state = SqlStateIn(why);
  const bool noPassword = PQconnectionNeedsPassword(conn_);
  PQfinish(conn_);
  conn_ = nullptr;
  if (noPassword) Fail(DBIERR_INVALIDPASSWORD, QStringLiteral("the server asks for a password and none was given"));
  const DBIResult code = state.isEmpty() ? DBIERR_OSACCESS : CodeFor(state.toLatin1().constData());
  // server::Connect goes on to its next password on this code, so other refusals must not carry
  // it.
  if (code == DBIERR_INVALIDPASSWORD)
    throw EDBEngineError(code, QStringLiteral("the server refused the password: %1").arg(why), state);
  throw EDBEngineError(DBIERR_OSACCESS, QStringLiteral("could not connect to the server: %1").arg(why), state);
}

Connection::~Connection() {
  // Set before the cache is cleared, so that the statements destroyed there skip their DEALLOCATE:
  // the session ends anyway.
  closing_ = true;
  cache_.clear();
  PQfinish(conn_);
}

PGconn* Connection::Live() {
  // A server that ended the session (terminated, restarted) has said so on the socket.
  if (!inTransaction_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE)
    PQconsumeInput(conn_);
  if (PQstatus(conn_) == CONNECTION_OK) return conn_;
  if (inTransaction_)
    Fail(DBIERR_OSACCESS, QStringLiteral("the connection to the server was lost; the unfinished work was not saved"));
  Reconnect();
  return conn_;
}

void Connection::Reconnect() {
  // Verbose again while connecting, so that SqlStateIn() finds the SQLSTATE in a refusal.
  PQsetErrorVerbosity(conn_, PQERRORS_VERBOSE);
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) {
    const QString why = Trimmed(PQerrorMessage(conn_));
    throw EDBEngineError(DBIERR_OSACCESS,
                         QStringLiteral("the connection to the server was lost and could not be made again: %1").arg(why),
                         SqlStateIn(why));
  }
  QuietErrors(conn_);
  // From here on the names prepared earlier count as gone, and their statements prepare themselves
  // again when next sent.
  ++session_;
  for (const QString& setting : sessionSettings_) {
    // Sent directly, since Exec() would go through Run() and Live() and could come back here.
    PGresult* res = PQexec(conn_, setting.toUtf8().constData());
    if (!Succeeded(res)) RaiseResult(res, conn_);
    PQclear(res);
  }
}

PGresult* Connection::Run(const std::function<PGresult*()>& send) {
  const bool outside = !inTransaction_;
  try {
    PGresult* res = send();
    // An error of the statement itself leaves the connection good and goes back to the caller;
    // just a lost connection leads to the second try.
    if (Succeeded(res) || !outside || PQstatus(conn_) == CONNECTION_OK) return res;
    PQclear(res);
  } catch (const EDBEngineError&) {
    // Live() and Prepare() raise from within `send`, so a drop can show up here as well.
    if (!outside || PQstatus(conn_) == CONNECTION_OK) throw;
  }
  return send();  // Live() makes the connection anew
}

void Connection::Exec(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  PGresult* res = Run([&] { return PQexec(Live(), utf8.constData()); });
  if (!Succeeded(res)) RaiseResult(res, conn_);
  PQclear(res);
}

void Connection::SetForSession(const QString& text) {
  Exec(text);
  // Kept after it succeeded, so a setting the server refused is not repeated on new connections.
  sessionSettings_.push_back(text);
}

QVariant Connection::Scalar(const QString& query, const QList<QVariant>& params) {
  Statement st(*this, query, true);
  st.Bind(params);
  QVariant v;
  // No row and a NULL in the first row both come back as a null value.
  if (st.Step()) v = st.Value(0);
  st.Reset();
  return v;
}

QString Connection::Literal(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // The result includes the surrounding quotes and belongs to the caller, who frees it with
  // PQfreemem.
  char* quoted = PQescapeLiteral(Live(), utf8.constData(), static_cast<size_t>(utf8.size()));
  if (!quoted) Fail(DBIERR_OSACCESS, Trimmed(PQerrorMessage(conn_)));
  const QString out = QString::fromUtf8(quoted);
  PQfreemem(quoted);
  return out;
}

// The same text gives the same Statement, so a new Bind() ends a walk through its rows that is
// still going on. The reference holds for the life of the connection.
sql::Query& Connection::Prepared(const QString& text) {
  std::string key = text.toStdString();
  auto it = cache_.find(key);
  if (it == cache_.end()) it = cache_.emplace(std::move(key), std::make_unique<Statement>(*this, text)).first;
  return *it->second;
}

// `st` must be a Statement of this layer, as Prepared() returns; the cast does not check it.
int Connection::RunChange(sql::Query& st) { return static_cast<Statement&>(st).Run(); }

qint64 Connection::RunInsert(sql::Query& st) {
  // The new id must come back as a row, as with RETURNING; without one the answer is 0.
  const qint64 id = st.Step() ? st.Int64(0) : 0;
  st.Reset();
  return id;
}

// ---- transactions ----

void Connection::Begin() {
  // The flag is still false here, so BEGIN on a dropped connection is sent again on a new one.
  Exec(QStringLiteral("BEGIN"));
  inTransaction_ = true;
}

void Connection::Commit() {
  // The flag is still set, so a connection lost during COMMIT raises an error and is not retried
  // in a session that knows nothing of the work.
  Exec(QStringLiteral("COMMIT"));
  inTransaction_ = false;
}

void Connection::Rollback() noexcept {
  try {
    Exec(QStringLiteral("ROLLBACK"));
  } catch (...) {  // a lost connection (or a failed commit) has rolled back already
  }
  // Cleared even after a failure, or Live() would go on refusing to reconnect.
  inTransaction_ = false;
}

}  // namespace gardix::platform::db::pg
