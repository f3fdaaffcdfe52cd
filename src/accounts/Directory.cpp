#include "accounts/Directory.h"

#include <QRegularExpression>
#include <algorithm>

#include "accounts/AccountState.h"
#include "accounts/AccountTables.h"
#include "platform/core/Strings.h"
#include "platform/db/Table.h"

namespace gardix::accounts {

using platform::db::store::Beside;

namespace {

const QString kGroupPrefix = QStringLiteral("group:");

struct Text {
  const char* name;
  QString platform::directory::DirectorySettings::*member;
};
const Text kTexts[] = {
    {"uri", &platform::directory::DirectorySettings::uri},
    {"ca_file", &platform::directory::DirectorySettings::caFile},
    {"bind_template", &platform::directory::DirectorySettings::bindTemplate},
    {"base", &platform::directory::DirectorySettings::base},
};
constexpr char kTimeout[] = "timeout_s";

}  // namespace

void SortLevels(std::vector<GroupLevel>& levels) {
  std::sort(levels.begin(), levels.end(), [](const GroupLevel& a, const GroupLevel& b) {
    return a.group.compare(b.group, Qt::CaseInsensitive) < 0;
  });
}

bool operator==(const DirectorySetup& a, const DirectorySetup& b) {
  const auto& x = a.settings;
  const auto& y = b.settings;
  return x.uri == y.uri && x.caFile == y.caFile && x.bindTemplate == y.bindTemplate && x.base == y.base &&
         x.timeoutSeconds == y.timeoutSeconds && a.levels == b.levels;
}

QString DirectoryProblem(const DirectorySetup& setup) {
  const auto& s = setup.settings;
  // The server alone: no user or password (never a secret in the setting), path, query or port 0.
  static const QRegularExpression kUri(QStringLiteral(
      "^ldaps?://([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:([1-9][0-9]{0,4}))?/?$"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch uri = kUri.match(s.uri);
  if (!uri.hasMatch() || uri.captured(3).toInt() > 65535)
    return QStringLiteral("the directory's URI must be ldaps://host[:port] or ldap://host[:port] (StartTLS), nothing else");
  if (s.bindTemplate.isEmpty()) return QStringLiteral("give the bind template (--bind-template)");
  if (!s.bindTemplate.contains(QLatin1String("%u")))
    return QStringLiteral("the bind template must hold %u, where the typed name goes");
  if (platform::core::HasControlCharacter(s.bindTemplate) || platform::core::HasControlCharacter(s.base))
    return QStringLiteral("the bind template must not hold a control character");
  if (s.timeoutSeconds < 1 || s.timeoutSeconds > 300) return QStringLiteral("the timeout must be 1 to 300 seconds");
  QStringList seen;
  for (const GroupLevel& g : setup.levels) {
    if (g.group.trimmed().isEmpty()) return QStringLiteral("a group to map has no name");
    if (platform::core::HasControlCharacter(g.group)) return QStringLiteral("a group name must not hold a control character");
    if (g.level < 0 || g.level > 10) return QStringLiteral("a level is 0 to 10 (-1 stays the master's)");
    if (seen.contains(g.group.trimmed(), Qt::CaseInsensitive)) return QStringLiteral("a group is mapped twice");
    seen << g.group.trimmed();
  }
  return {};
}

std::optional<DirectorySetup> ReadDirectory(platform::db::TTable& table) {
  std::optional<DirectorySetup> found;
  table.ReadBeside([&](Beside& beside) {
    if (!beside.Has(tables::kDirectory)) return;
    auto& st = beside.Link().Prepared(QStringLiteral("SELECT name, value FROM %1").arg(beside.Name(tables::kDirectory)));
    st.Bind({});
    DirectorySetup setup;
    bool any = false;
    while (st.Step()) {
      const QString name = st.Value(0).toString(), value = st.Value(1).toString();
      any = true;
      if (name.startsWith(kGroupPrefix)) {
        setup.levels.push_back({name.mid(kGroupPrefix.size()), value.toInt()});
        continue;
      }
      if (name == QLatin1String(kTimeout)) setup.settings.timeoutSeconds = value.toInt();
      for (const Text& t : kTexts) {
        if (name == QLatin1String(t.name)) setup.settings.*(t.member) = value;
      }
    }
    st.Reset();
    SortLevels(setup.levels);
    if (any && !setup.settings.uri.isEmpty()) found = setup;
  });
  return found;
}

void WriteDirectory(platform::db::TTable& table, const std::optional<DirectorySetup>& setup) {
  table.WriteBeside([&](Beside& beside) {
    tables::CreateDirectory(beside);
    tables::Run(beside, QStringLiteral("DELETE FROM %1").arg(beside.Name(tables::kDirectory)));
    if (!setup) return;
    const QString insert = QStringLiteral("INSERT INTO %1 (name, value) VALUES (?, ?)").arg(beside.Name(tables::kDirectory));
    for (const Text& t : kTexts) tables::Run(beside, insert, {QString::fromLatin1(t.name), setup->settings.*(t.member)});
    tables::Run(beside, insert, {QString::fromLatin1(kTimeout), QString::number(setup->settings.timeoutSeconds)});
    for (const GroupLevel& g : setup->levels) tables::Run(beside, insert, {kGroupPrefix + g.group, QString::number(g.level)});
  });
}

int LevelFromGroups(const QStringList& groups, const std::vector<GroupLevel>& levels, int recordLevel) {
  std::optional<int> smallest;
  for (const GroupLevel& g : levels) {
    if (g.level < 0 || !groups.contains(g.group, Qt::CaseInsensitive)) continue;
    smallest = std::min(smallest.value_or(g.level), g.level);
  }
  return smallest.value_or(recordLevel);
}

QString DirectoryPasswordField(bool disabled) {
  return disabled ? QStringLiteral("!disabled,directory!") : QStringLiteral("!directory!");
}

bool IsDirectoryAccount(const QString& storedPassword) {
  return ParsePasswordField(storedPassword).marks.contains(QStringLiteral("directory"));
}

}  // namespace gardix::accounts
