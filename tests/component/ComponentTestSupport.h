#pragma once
// What the component tests share: a users table in a temporary directory, a
// component pointed at it, and a second table object that reads the file as it is.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "gardix/gardix.h"
#include "component/gardixinternal.h"
#include "platform/db/Table.h"
#include "platform/ui/ModalResult.h"
#include "support/QtPrinters.h"
#include "testing/GuiDriver.h"
#include "support/users/UsersTableFixture.h"

namespace gardix::test {

inline const QString kTableName = QStringLiteral("USERS");
inline const QString kTablePassword = QStringLiteral("t4ble pw");
inline const QString kMasterPassword = QStringLiteral("mpw123");

inline std::vector<UserRow> SampleUsers() {
  return {{"alice", "Alice Liddell", "Secret1", 5}, {"bob", "Bob Builder", "Bob2", 3}};
}

// The caption or text of a dialog's label, button or edit.
inline QString ControlText(QWidget* dialog, const char* name) {
  QWidget* control = GuiDriver::Find(dialog, name);
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  return QStringLiteral("<no control %1>").arg(name);
}

// A component configured in code, the way a host that does not stream it would.
inline std::unique_ptr<TGardix> MakeGardix(const QString& dir, const QString& tablePassword = kTablePassword) {
  static int serial = 0;
  ++serial;
  auto gardix = std::make_unique<TGardix>();
  gardix->SetName(QStringLiteral("Gardix%1").arg(serial));
  gardix->SetDatabaseName(QStringLiteral("dbTest%1").arg(serial));
  gardix->SetTableDir(dir);
  gardix->SetTablePassword(tablePassword);
  gardix->SetTableName(kTableName);
  return gardix;
}

struct StoredUser {
  QString passwordHash;
  QString realName;
  int userId = 0;
  int access = 0;
};

// The record as the file holds it now, read through a table object of its own
// (the session must know the table password).
inline std::optional<StoredUser> ReadStoredUser(const QString& dir, const QString& userName) {
  platform::db::TTable reader;
  reader.SetDatabaseName(dir);
  reader.SetTableName(kTableName);
  reader.Open();
  reader.SetIndexFieldNames(QStringLiteral("User Name"));
  if (!reader.FindKey({userName})) return std::nullopt;
  return StoredUser{reader.FieldByName(QStringLiteral("Password")).AsString(),
                    reader.FieldByName(QStringLiteral("Real Name")).AsString(),
                    reader.FieldByName(QStringLiteral("UserId")).AsInteger(),
                    reader.FieldByName(QStringLiteral("Access")).AsInteger()};
}

// Every caption shows whole: a label is as wide as its text, a button's text fits
// inside its frame, and every control lies inside the form.
inline void ExpectNoCaptionClipped(QWidget* dialog, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    QWidget* control = GuiDriver::Find(dialog, name);
    ASSERT_NE(control, nullptr) << name;
    EXPECT_TRUE(dialog->rect().contains(control->geometry())) << name;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      EXPECT_GE(label->width(), label->sizeHint().width()) << name;
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      const QStyle* style = button->style();
      const int needed = QFontMetrics(button->font()).horizontalAdvance(QString(button->text()).remove('&')) +
                         style->pixelMetric(QStyle::PM_ButtonMargin) +
                         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
      EXPECT_LE(needed, button->width()) << name;
    }
  }
}

// Queues one login prompt (the same dialog keeps earlier text) answered with `userName` and `password` and OK.
inline void QueueLogin(GuiDriver& driver, const QString& userName, const QString& password) {
  driver.OnDialog([=](QWidget* dialog) {
    GuiDriver::Retype(dialog, "Usuario", userName);
    GuiDriver::Retype(dialog, "Senha", password);
    GuiDriver::Click(dialog, "OKBtn");
  });
}

inline bool LogIn(TGardix& gardix, const QString& userName, const QString& password) {
  GuiDriver driver;
  QueueLogin(driver, userName, password);
  const bool accepted = gardix.Login();
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  return accepted;
}

// Logins with a pasted name that holds a control character after (or inside) alice's
// name, and her password: on every store that is nobody ("Invalid user name"), also
// where the store would cut the name at a NUL and find alice.
inline void ExpectControlCharacterNamesFindNobody(TGardix& gardix) {
  const QString names[] = {QString::fromUtf8("alice\0x", 7), QStringLiteral("alice\t"), QStringLiteral("al\x01ice"),
                           QStringLiteral("alice\x7f"), QStringLiteral("alice\u0085")};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toUtf8().toHex(' ').toStdString());
    GuiDriver driver;
    driver.OnDialog([&](QWidget* dialog) {
      GuiDriver::Paste(dialog, "Usuario", name);
      GuiDriver::Type(dialog, "Senha", "Secret1");
      GuiDriver::Click(dialog, "OKBtn");
    });
    driver.Answer(platform::ui::mrOk);
    driver.OnDialog([](QWidget* dialog) { GuiDriver::Click(dialog, "CancelBtn"); });
    EXPECT_FALSE(gardix.Login());
    EXPECT_EQ(driver.BoxTexts(), QStringList{"Invalid user name"});
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  }
}

// A users table with the master record and SampleUsers(), and a component on it.
// A fixture that sets where_ (a server URI) and tablePassword_ first puts them elsewhere.
class UsersTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    MakeUsersTable(Dir(), kTableName, tablePassword_, kMasterPassword, SampleUsers());
    gardix_ = MakeGardix(Dir(), tablePassword_);
  }

  QString Dir() const { return where_.isEmpty() ? dir_.path() : where_; }
  TGardix& Gardix() { return *gardix_; }
  StoredUser Stored(const QString& userName) {
    const auto stored = ReadStoredUser(Dir(), userName);
    EXPECT_TRUE(stored.has_value()) << userName.toStdString();
    return stored.value_or(StoredUser{});
  }

  QTemporaryDir dir_;
  QString where_;
  QString tablePassword_ = kTablePassword;
  std::unique_ptr<TGardix> gardix_;
};

}  // namespace gardix::test
