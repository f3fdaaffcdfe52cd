#pragma once
// Where a table's directory users sign in: the directory's settings, kept beside the
// policy (docs/formats.md, "13. The directory setting"; never a secret in them), and
// how its groups give access levels.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/directory/Directory.h"

namespace gardix::platform::db {
class TTable;
}

namespace gardix::accounts {

struct GroupLevel {
  QString group;  // a group's cn, compared without letter case
  int level = 10;
  friend bool operator==(const GroupLevel&, const GroupLevel&) = default;
};

struct DirectorySetup {
  platform::directory::DirectorySettings settings;
  std::vector<GroupLevel> levels;
};
bool operator==(const DirectorySetup& a, const DirectorySetup& b);
// By group name, as they are stored and shown.
void SortLevels(std::vector<GroupLevel>& levels);

// Why the setup cannot be stored (a URI that is no ldaps:// or ldap://, a template
// without %u, a level out of 0..10, a timeout out of 1..300 s), or empty.
QString DirectoryProblem(const DirectorySetup& setup);

// None when the table has no directory.
std::optional<DirectorySetup> ReadDirectory(platform::db::TTable& table);
// Stores `setup`, or takes the directory away (none), in one write.
void WriteDirectory(platform::db::TTable& table, const std::optional<DirectorySetup>& setup);

// The smallest level any of `groups` maps to, else `recordLevel`.
int LevelFromGroups(const QStringList& groups, const std::vector<GroupLevel>& levels, int recordLevel);

// A directory user's stored password field: the marks alone, no hash.
QString DirectoryPasswordField(bool disabled = false);
bool IsDirectoryAccount(const QString& storedPassword);

}  // namespace gardix::accounts
