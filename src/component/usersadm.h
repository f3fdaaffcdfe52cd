#pragma once
// The users administration window: the list of users (all but the master record)
// in a chosen order, and the commands that act on the current user.
#include <QPointer>

#include <functional>
#include <map>
#include <optional>

#include "accounts/AccountState.h"
#include "accounts/Policy.h"
#include "accounts/Trail.h"
#include "gardix/Events.h"
#include "platform/ui/Form.h"

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace gardix::platform::db {
class EDBEngineError;
class TDataSource;
class TTable;
}  // namespace gardix::platform::db

namespace gardix::platform::ui {
class TComboBox;
class TDBEdit;
class TDBGrid;
class TDBNavigator;
class TPageControl;
class TSpeedButton;
class TTabSheet;
class TToolBar;
}  // namespace gardix::platform::ui

namespace gardix {

class TrailModel;

class TUsersAdministration : public platform::ui::TForm {
  Q_OBJECT
 public:
  // The user who opened the window is gone (the lock's "Another user"): what he typed
  // is dropped and the window closes.
  void CloseForAnotherUser();
  explicit TUsersAdministration(QWidget* parent = nullptr);
  ~TUsersAdministration() override;

  // Shows the window modally over `table` (opened first when closed; an error
  // there reaches the caller and no window is shown). The master record is hidden
  // while the window is open; the table comes back unfiltered.
  void Call(gardix::TNotifyEvent onShowAcessLevels, platform::db::TTable& table);
  // The trail the window records what it does beyond the table's own writes in (an
  // unlock), who acts, and whether the program could not write its bookkeeping before.
  void SetAccountRecorder(std::function<accounts::Trail()> trail, std::function<QString()> actor,
                          bool bookkeepingFailed);

 protected:
  void FormActivate() override;
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildToolBar();
  void BuildListPage();
  void BuildDataPage();
  void BuildLogPage();
  // The Log page shows the trail under what its filter boxes hold.
  void ShowLog();
  // Enables the record commands and the pages when the table lists a user.
  void ApplyAvailability();
  // The order entry that matches the table's current order, or -1.
  int OrderEntry() const;
  platform::db::TTable* Table() const;

  void cbIndiceChange();
  void DBGrid1TitleClick(int column);
  void sbNewUserClick();
  // No password: a directory user.
  void AddUser(platform::db::TTable& table, const QString& userName, const QString& realName,
               const std::optional<QString>& password);
  void RecoverFromFailedInsert(platform::db::TTable& table, const QString& userName,
                               const platform::db::EDBEngineError& error);
  void sbChangeDataClick();
  void sbChangeAccessClick();
  void sbDeleteUserClick();
  void sbAccessLevelsClick();
  void sbExitClick();
  void ShowDataPage(QWidget* focus);

  // The user data page.
  void ShowAccessLevel();
  void cbAccessLevelsChange();
  void cbAccessLevelsKeyDown(int& key, Qt::KeyboardModifiers shift);
  void tbshtUsersDataExit();
  void btnChangePasswordClick();
  void CommitPassword();
  void ClosePasswordChange();
  void FitPasswordButton();
  void edtNovaSenhaExit();
  void edtNovaSenhaKeyDown(int& key, Qt::KeyboardModifiers shift);
  // Puts what the edits hold into the record; false (after 32004) for an empty user
  // name, (after 32062) for a name holding a control character.
  bool CheckedRecord();
  // Writes the pending change as leaving the page or the window does; true when
  // nothing is pending any more. A refused post is shown once with the typed values
  // kept; refused again, the administrator chooses to discard the change or go on.
  // `leavingPage`: the page's exit, with a page change under way.
  bool SettlePendingChange(bool leavingPage);
  void DiscardPendingChange();
  void ReturnToDataPage(bool pageChanging, QWidget* focus);
  // Failed logins: the policy (or why there is none) on the list page, the current
  // user's wait or lock on the data page.
  void ShowAccountsLine();
  void ShowLockState();
  // The users who wait or are locked, marked in the list (read once per opening and
  // after an unlock).
  void MarkHeldUsers();
  void btnUnlockClick();
  // The current user's disabled mark and last day on the data page.
  void ShowAccountState();
  void EditCurrent();
  void chkDisabledClick();
  void chkDirectoryClick();
  void ValidUntilChange();
  // The table's name as people say it, which no password may hold.
  QString TableWord() const;

  platform::db::TDataSource* dstblUsers;
  platform::ui::TPageControl* pc;
  platform::ui::TTabSheet* tbshtUsersList;
  platform::ui::TTabSheet* tbshtUsersData;
  platform::ui::TDBGrid* DBGrid1;
  platform::ui::TToolBar* ToolBar;
  platform::ui::TSpeedButton* sbNewUser;
  platform::ui::TSpeedButton* sbChangeData;
  platform::ui::TSpeedButton* sbChangeAccess;
  platform::ui::TSpeedButton* sbDeleteUser;
  QFrame* Panel1;
  platform::ui::TDBNavigator* DBNavigator1;
  platform::ui::TComboBox* cbIndice;
  QLabel* lblIndex;
  platform::ui::TSpeedButton* sbAccessLevels;
  platform::ui::TSpeedButton* sbExit;
  QFrame* Panel2;
  platform::ui::TDBEdit* DBEdit1;
  QLabel* lblUserName;
  QLabel* lblRealName;
  platform::ui::TDBEdit* DBEdit2;
  QLabel* lblPassword;
  platform::ui::TDBEdit* DBEdit3;
  QPushButton* btnChangePassword;
  QLineEdit* edtNovaSenha;
  QLabel* lblNewPassword;
  QLabel* lblId;
  platform::ui::TDBEdit* DBEdit4;
  QLabel* lblAccessLevel;
  platform::ui::TComboBox* cbAccessLevels;
  platform::ui::TTabSheet* tbshtLog;
  QFrame* Panel3;
  QLabel* lblLogUser;
  QLineEdit* edtLogUser;
  QLabel* lblLogEvent;
  platform::ui::TComboBox* cbLogEvent;
  QTableView* grdLog;
  TrailModel* logModel_;
  QLabel* lblAccounts;
  QLabel* lblLockState;
  QPushButton* btnUnlock;
  QCheckBox* chkDisabled;
  QCheckBox* chkDirectory;
  QCheckBox* chkValidUntil;
  QDateEdit* edtValidUntil;

  gardix::TNotifyEvent FOnShowAcessLevels;
  std::function<accounts::Trail()> trail_;
  std::function<QString()> actor_;
  bool bookkeepingFailed_ = false;
  std::map<QString, QString> held_;  // user name -> why, for the list's mark
  std::map<QString, accounts::AccountState> states_;  // read with the marks
  accounts::PasswordPolicy rules_;  // read once per opening, with the policy line
  bool hasDirectory_ = false;       // likewise
  // Why the pending change was last refused ("" when it was not).
  QString refusedPost_;
};

// The window UsersAdm shows while it is open, else null.
extern QPointer<TUsersAdministration> UsersAdministration;

}  // namespace gardix
