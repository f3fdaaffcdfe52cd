#pragma once
// A small host application: a few features, each guarded by an access level.
#include <QMainWindow>
#include <functional>
#include <QString>

class QAction;
class QLabel;
class QMenu;

namespace gardix {
class TGardix;
}

namespace demo {

struct Feature {
  const char* action;  // objectName of its action
  const char* title;
  int level;  // AccessLevelOK(level) must allow it
};

// A smaller level grants more: level 0 opens everything an ordinary user can get.
inline constexpr Feature kFeatures[] = {
    {"actSalesReport", "Sales report", 9},
    {"actCustomers", "Customers", 5},
    {"actPriceList", "Price list", 3},
    {"actMonthClosing", "Month closing", 1},
};
// UsersAdm checks no level itself: the host lets only the master user (-1) in.
inline constexpr int kUsersAdmLevel = -1;

struct UsersTableConfig {
  QString tableDir;           // empty: the stored form's
  QString tablePasswordFile;  // empty: the stored form's source (GARDIX_TABLE_PASSWORD)
  QString formFile;           // empty: the stored form built into the program
};

class DemoWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit DemoWindow(QWidget* parent = nullptr);

  // Reads the stored form. With AutoLogin its TGardix logs in at once; when that fails
  // nobody is logged in and the main loop ends as soon as it runs. A bad form raises
  // EFormError, a table that cannot be opened EGardixError.
  void LoadUsersComponent(const UsersTableConfig& config);

  gardix::TGardix* Gardix() const { return gardix_; }
  QAction* Action(const char* objectName) const;

 public slots:
  // Bound by the stored form to the component's OnShowAcessLevels.
  void ShowAccessLevels(QObject* sender);

 private:
  void CreateActions();
  QAction* AddAction(QMenu* menu, const char* name, const QString& text);
  void RefreshAccess();
  QWidget* OverActiveWindow();
  void Guarded(const QString& title, const std::function<void()>& step);
  void LoginAgain();
  void ChangePassword();
  void UsersAdm();
  void AccessLevels();
  QString AccessTableHtml() const;

  gardix::TGardix* gardix_ = nullptr;  // owned by this window (stored form's owner)
  QLabel* overview_ = nullptr;
  QLabel* userStatus_ = nullptr;
};

}  // namespace demo
