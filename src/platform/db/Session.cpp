/*
 * Keeps the session's passwords, aliases and databases, and turns a name into a connected
 * database. OpenDatabase looks among the registered databases first and, on a miss, makes a
 * temporary one that the session owns through temporaries_; databases_ holds bare pointers and
 * owns nothing. CloseDatabase gives a temporary one up once no data set uses it. Alias and
 * database names compare without regard to case, passwords byte for byte.
 */
#include "platform/db/Session.h"

#include <algorithm>

#include "platform/db/Database.h"

namespace gardix::platform::db {

TSession::TSession() = default;

TSession::~TSession() {
  // Temporary databases unregister themselves while they go.
  auto temporaries = std::move(temporaries_);
  // The list was moved out first, so temporaries_ is already empty if a dying database calls back
  // into the session.
  temporaries.clear();
}

void TSession::AddPassword(const QByteArray& password) { passwords_.append(password); }

void TSession::RemovePassword(const QByteArray& password) { passwords_.removeOne(password); }

void TSession::RemoveAllPasswords() { passwords_.clear(); }

bool TSession::IsAlias(const QString& name) const {
  return std::any_of(aliases_.begin(), aliases_.end(),
                     [&](const auto& a) { return a.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void TSession::AddStandardAlias(const QString& name, const QString& path) {
  // Adding a name again replaces its path, so "Data" and "DATA" never stand side by side.
  DeleteAlias(name);
  aliases_.append({name, path});
}

void TSession::DeleteAlias(const QString& name) {
  const auto named = [&](const auto& a) { return a.first.compare(name, Qt::CaseInsensitive) == 0; };
  aliases_.erase(std::remove_if(aliases_.begin(), aliases_.end(), named), aliases_.end());
}

QString TSession::AliasPath(const QString& name) const {
  for (const auto& a : aliases_) {
    if (a.first.compare(name, Qt::CaseInsensitive) == 0) return a.second;
  }
  return {};
}

TDatabase* TSession::FindDatabase(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  for (TDatabase* db : databases_) {
    if (db->DatabaseName().compare(name, Qt::CaseInsensitive) == 0) return db;
  }
  return nullptr;
}

void TSession::RegisterDatabase(TDatabase* db) {
  if (!databases_.contains(db)) databases_.append(db);
}

void TSession::UnregisterDatabase(TDatabase* db) { databases_.removeAll(db); }

TDatabase* TSession::OpenDatabase(const QString& name) {
  if (TDatabase* db = FindDatabase(name)) {
    db->SetConnected(true);
    return db;
  }
  auto db = std::make_unique<TDatabase>();
  db->temporary_ = true;
  db->SetDatabaseName(name);
  // A name that is no alias is taken as the directory path itself.
  db->SetParamValue(QStringLiteral("PATH"), IsAlias(name) ? AliasPath(name) : name);
  db->SetConnected(true);
  // Handed over only once connected: if connecting throws, the local unique_ptr frees the
  // database.
  temporaries_.push_back(std::move(db));
  return temporaries_.back().get();
}

void TSession::CloseDatabase(TDatabase* db) {
  if (!db || !db->Temporary() || db->DataSetCount() > 0 || db->closing_) return;
  std::erase_if(temporaries_, [db](const auto& p) { return p.get() == db; });
}

TSession& Session() {
  static TSession session;
  return session;
}

}  // namespace gardix::platform::db
