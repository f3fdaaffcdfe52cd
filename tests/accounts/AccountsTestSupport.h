#pragma once
// A users table with two users besides the master, open in the fixture's table.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "accounts/UsersRecord.h"
#include "platform/db/Table.h"
#include "support/users/UsersTableFixture.h"

namespace gardix::test {

class UsersTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    MakeUsersTable(dir_.path(), QStringLiteral("USERS"), QString(), QStringLiteral("mpw123"),
                   {{"alice", "Alice Liddell", "Secret1", 5}, {"bob", "Bob Builder", "Bob2", 3}});
    table_.SetDatabaseName(dir_.path());
    table_.SetTableName(QStringLiteral("USERS"));
  }

  // The record as another program reads it from the file.
  std::optional<accounts::UserRecord> Stored(const QString& userName) const {
    platform::db::TTable reader;
    reader.SetDatabaseName(dir_.path());
    reader.SetTableName(QStringLiteral("USERS"));
    reader.Open();
    accounts::UsersRecord record(reader);
    if (!record.FindByName(userName)) return std::nullopt;
    return record.Read();
  }

  QTemporaryDir dir_;
  platform::db::TTable table_;
};

}  // namespace gardix::test
