#include "component/usersadm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QStyle>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <utility>

#include "accounts/Accounts.h"
#include "accounts/Directory.h"
#include "accounts/Lockout.h"
#include "accounts/Policy.h"
#include "common/UsersTable.h"
#include "component/gardixres.h"
#include "component/newuser.h"
#include "component/passwordrules.h"
#include "component/trailmodel.h"
#include "platform/core/Strings.h"
#include "platform/db/DataSource.h"
#include "platform/db/Errors.h"
#include "platform/db/Table.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StringTable.h"

namespace gardix {

using namespace platform::ui;
using platform::core::HasControlCharacter;
using platform::core::ToQString;
using platform::db::TDataSetState;
using platform::db::TTable;

QPointer<TUsersAdministration> UsersAdministration;

namespace {

constexpr int kToolButtonWidth = 103;
constexpr int kToolButtonHeight = 22;

// The orders of cbIndice, entry by entry.
constexpr std::string_view kOrders[] = {users::kOrderUserName, users::kOrderRealName, users::kOrderAccessLevel};

// "Locked since … (n failures)", or when the next attempt is checked.
QString LockStateText(const accounts::Verdict& v, const accounts::FailureState& state) {
  const auto when = [](qint64 ms) {
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime(), QLocale::ShortFormat);
  };
  return v.gate == accounts::Gate::Locked
             ? FmtStr(LoadStr(SLockedSince), {when(state.lastFailureMs), QString::number(state.failures)})
             : FmtStr(LoadStr(SLoginWaiting), {when(v.untilMs)});
}

QFrame* MakePanel(QWidget* parent, const char* name, QFrame::Shadow shadow) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(shadow == QFrame::Plain ? QFrame::NoFrame : QFrame::Panel);
  panel->setFrameShadow(shadow);
  return panel;
}

}  // namespace

TUsersAdministration::TUsersAdministration(QWidget* parent) : TForm(parent) {
  EnsureMessageTable();
  setObjectName(QStringLiteral("UsersAdministration"));
  SetCaption(QStringLiteral("Administração dos Usuários do Sistema"));
  SetClientSize(624, 448);
  SetKeyPreview(true);
  dstblUsers = new platform::db::TDataSource(this);
  dstblUsers->setObjectName(QStringLiteral("dstblUsers"));
  BuildToolBar();
  pc = new TPageControl(this, "pc");
  pc->setGeometry(0, 28, 624, 420);
  tbshtUsersList = new TTabSheet("tbshtUsersList", QStringLiteral("Lista de Usuários"));
  tbshtUsersData = new TTabSheet("tbshtUsersData", QStringLiteral("Dados de Usuário"));
  tbshtLog = new TTabSheet("tbshtLog", QStringLiteral("Eventos"));
  pc->AddPage(tbshtUsersList);
  pc->AddPage(tbshtUsersData);
  pc->AddPage(tbshtLog);
  BuildListPage();
  BuildDataPage();
  BuildLogPage();
  SetTabOrder({DBGrid1, cbIndice, DBEdit1, DBEdit2, DBEdit3, btnChangePassword, edtNovaSenha, DBEdit4,
               cbAccessLevels});
}

TUsersAdministration::~TUsersAdministration() = default;

void TUsersAdministration::BuildToolBar() {
  ToolBar = new TToolBar(this, "ToolBar", 28);
  const auto button = [this](const char* name, int slot, const char* caption, const char* hint) {
    return new TSpeedButton(ToolBar, name, slot * kToolButtonWidth, 2, kToolButtonWidth, kToolButtonHeight,
                            QString::fromUtf8(caption), QString::fromUtf8(hint));
  };
  sbNewUser = button("sbNewUser", 0, "Novo Usuário", "Cadastrar um novo usuário do sistema");
  sbChangeData = button("sbChangeData", 1, "Mudar Dados", "Mudar senha e dados de um usuário");
  sbChangeAccess = button("sbChangeAccess", 2, "Mudar Acesso", "Modificar permissões de acesso de um usuário");
  sbDeleteUser = button("sbDeleteUser", 3, "Eliminar Usuário", "Eliminar um usuário do sistema");
  sbAccessLevels = button("sbAccessLevels", 4, "Níveis de Acesso", "Relação de Programas por Usuário");
  sbExit = button("sbExit", 5, "Sair", "Sair do Sistema");
  const auto on = [this](TSpeedButton* b, void (TUsersAdministration::*handler)()) {
    connect(b, &TSpeedButton::clicked, this, [this, handler] { HandleException([&] { (this->*handler)(); }); });
  };
  on(sbNewUser, &TUsersAdministration::sbNewUserClick);  on(sbChangeData, &TUsersAdministration::sbChangeDataClick);
  on(sbChangeAccess, &TUsersAdministration::sbChangeAccessClick);
  on(sbDeleteUser, &TUsersAdministration::sbDeleteUserClick);
  on(sbAccessLevels, &TUsersAdministration::sbAccessLevelsClick);
  on(sbExit, &TUsersAdministration::sbExitClick);
}

void TUsersAdministration::BuildListPage() {
  Panel1 = MakePanel(tbshtUsersList, "Panel1", QFrame::Raised);
  Panel1->setFixedHeight(41);
  DBNavigator1 = new TDBNavigator(Panel1, "DBNavigator1", 9, 9, 136, 24);
  DBNavigator1->SetDataSource(dstblUsers);
  cbIndice = new TComboBox(Panel1, "cbIndice", 152, 17, 145);
  lblIndex = MakeLabel(Panel1, "lblIndex", 153, 3, QStringLiteral("&Indexar:"), cbIndice);
  cbIndice->OnChange = [this] { HandleException([this] { cbIndiceChange(); }); };
  // Below the list, as wide as the window: the policy takes a few lines.
  lblAccounts = new QLabel(tbshtUsersList);  // laid out, not fitted to its text as form labels are
  lblAccounts->setObjectName(QStringLiteral("lblAccounts"));
  lblAccounts->setWordWrap(true);
  lblAccounts->setContentsMargins(6, 4, 6, 4);
  DBGrid1 = new TDBGrid(tbshtUsersList, "DBGrid1");
  QFont titleFont = DBGrid1->font();
  titleFont.setBold(true);
  DBGrid1->horizontalHeader()->setFont(titleFont);
  DBGrid1->SetColumns({{ToQString(users::kFieldUserName), 126, QStringLiteral("Nome de Usuário")},
                       {ToQString(users::kFieldRealName), 169, QStringLiteral("Nome Real")},
                       {ToQString(users::kFieldPassword), 133, QStringLiteral("Senha (Codificada)")},
                       {ToQString(users::kFieldUserId), 46, QStringLiteral("Id")},
                       {ToQString(users::kFieldAccess), 105, QStringLiteral("Nível de Acesso")}});
  DBGrid1->SetDataSource(dstblUsers);
  DBGrid1->OnTitleClick = [this](int column) { DBGrid1TitleClick(column); };
  auto* layout = new QVBoxLayout(tbshtUsersList);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(DBGrid1, 1);
  layout->addWidget(lblAccounts);
}

void TUsersAdministration::BuildDataPage() {
  Panel2 = MakePanel(tbshtUsersData, "Panel2", QFrame::Plain);
  auto* layout = new QVBoxLayout(tbshtUsersData);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Panel2);
  const auto dbEdit = [this](const char* name, int left, int top, int width, std::string_view field) {
    auto* edit = new TDBEdit(Panel2, name, left, top, width, 21);
    edit->SetDataSource(dstblUsers, ToQString(field));
    return edit;
  };
  DBEdit1 = dbEdit("DBEdit1", 12, 24, 85, users::kFieldUserName);
  DBEdit2 = dbEdit("DBEdit2", 12, 68, 244, users::kFieldRealName);
  // A typed name holding a control character stays out of the record (the field
  // would cut it at a NUL) until CheckedRecord refuses it.
  for (TDBEdit* name : {DBEdit1, DBEdit2})
    name->OnValidate = [](const QString& typed) { return !HasControlCharacter(typed); };
  DBEdit3 = dbEdit("DBEdit3", 12, 112, 85, users::kFieldPassword);
  DBEdit3->setEnabled(false);
  btnChangePassword = MakeButton(Panel2, "btnChangePassword", 103, 112, 100, 21, QStringLiteral("&Mudar Senha"));
  edtNovaSenha = MakeEdit(Panel2, "edtNovaSenha", 208, 112, 121, 21, users::kPlainPasswordMaxLength, true);
  edtNovaSenha->hide();
  DBEdit4 = dbEdit("DBEdit4", 12, 156, 64, users::kFieldUserId);
  DBEdit4->setReadOnly(true);
  cbAccessLevels = new TComboBox(Panel2, "cbAccessLevels", 12, 201, 145);
  lblUserName = MakeLabel(Panel2, "lblUserName", 12, 8, QStringLiteral("Nome de Usuario"), DBEdit1);
  lblRealName = MakeLabel(Panel2, "lblRealName", 12, 52, QStringLiteral("Nome Real"), DBEdit2);
  lblPassword = MakeLabel(Panel2, "lblPassword", 12, 96, QStringLiteral("Senha (Codificada)"), DBEdit3);
  lblNewPassword = MakeLabel(Panel2, "lblNewPassword", 209, 96, QStringLiteral("Nova Senha (Descodificada)"));
  lblNewPassword->hide();
  lblId = MakeLabel(Panel2, "lblId", 12, 140, QStringLiteral("Id"), DBEdit4);
  lblAccessLevel = MakeLabel(Panel2, "lblAccessLevel", 12, 184, QStringLiteral("Nível de Acesso"));
  lblLockState = MakeLabel(Panel2, "lblLockState", 12, 240, QString());
  btnUnlock = MakeButton(Panel2, "btnUnlock", 12, 258, 100, 23, QStringLiteral("&Desbloquear"));
  lblLockState->hide();
  btnUnlock->hide();
  chkDisabled = new QCheckBox(Panel2);
  chkDisabled->setObjectName(QStringLiteral("chkDisabled"));
  chkDisabled->setGeometry(110, 158, 220, 19);
  chkDirectory = new QCheckBox(Panel2);
  chkDirectory->setObjectName(QStringLiteral("chkDirectory"));
  chkDirectory->setGeometry(110, 138, 250, 19);
  chkDirectory->hide();
  connect(chkDirectory, &QCheckBox::clicked, this, [this] { HandleException([this] { chkDirectoryClick(); }); });
  chkValidUntil = new QCheckBox(Panel2);
  chkValidUntil->setObjectName(QStringLiteral("chkValidUntil"));
  chkValidUntil->setGeometry(170, 203, 110, 19);
  edtValidUntil = new QDateEdit(Panel2);
  edtValidUntil->setObjectName(QStringLiteral("edtValidUntil"));
  edtValidUntil->setGeometry(282, 201, 110, 21);
  edtValidUntil->setCalendarPopup(true);
  connect(chkDisabled, &QCheckBox::clicked, this, [this] { HandleException([this] { chkDisabledClick(); }); });
  connect(chkValidUntil, &QCheckBox::clicked, this, [this] { HandleException([this] { ValidUntilChange(); }); });
  connect(edtValidUntil, &QDateEdit::editingFinished, this,
          [this] { HandleException([this] { ValidUntilChange(); }); });
  connect(btnUnlock, &QPushButton::clicked, this, [this] { HandleException([this] { btnUnlockClick(); }); });
  OnEnter(tbshtUsersData, [this] { ShowAccessLevel(); });
  OnExit(tbshtUsersData, [this] { tbshtUsersDataExit(); });
  pc->OnChange = [this] { HandleException([this] { ShowAccessLevel(); }); };
  cbAccessLevels->OnClick = [this] { HandleException([this] { cbAccessLevelsChange(); }); };
  cbAccessLevels->OnChange = cbAccessLevels->OnClick;
  cbAccessLevels->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) {
    HandleException([&] { cbAccessLevelsKeyDown(key, shift); });
  };
  connect(btnChangePassword, &QPushButton::clicked, this,
          [this] { HandleException([this] { btnChangePasswordClick(); }); });
  OnExit(edtNovaSenha, [this] { edtNovaSenhaExit(); });
}

void TUsersAdministration::BuildLogPage() {
  Panel3 = MakePanel(tbshtLog, "Panel3", QFrame::Raised);
  Panel3->setFixedHeight(41);
  edtLogUser = MakeEdit(Panel3, "edtLogUser", 9, 17, 110, 21, users::kUserNameWidth, false);
  lblLogUser = MakeLabel(Panel3, "lblLogUser", 9, 3, QStringLiteral("Nome de Usuário"), edtLogUser);
  cbLogEvent = new TComboBox(Panel3, "cbLogEvent", 130, 17, 260);
  lblLogEvent = MakeLabel(Panel3, "lblLogEvent", 130, 3, QStringLiteral("Evento"), cbLogEvent);
  grdLog = new QTableView(tbshtLog);
  grdLog->setObjectName(QStringLiteral("grdLog"));
  grdLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdLog->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdLog->verticalHeader()->hide();
  grdLog->verticalHeader()->setDefaultSectionSize(18);
  grdLog->horizontalHeader()->setStretchLastSection(true);
  grdLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the detail takes what is left
  logModel_ = new TrailModel(grdLog);
  grdLog->setModel(logModel_);
  // The time whole; the rest share what is left, the detail last (a tip shows any cell whole).
  const int time = grdLog->fontMetrics().horizontalAdvance(QStringLiteral("8888-88-88 88:88:88")) + 12;
  for (const auto& [column, width] : {std::pair{0, time}, {1, 170}, {2, 75}, {3, 60}, {4, 80}})
    grdLog->setColumnWidth(column, width);
  auto* layout = new QVBoxLayout(tbshtLog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel3);
  layout->addWidget(grdLog, 1);
  connect(edtLogUser, &QLineEdit::editingFinished, this, [this] { HandleException([this] { ShowLog(); }); });
  cbLogEvent->OnChange = [this] { HandleException([this] { ShowLog(); }); };
  // Shown anew each time, with what the other pages changed meanwhile.
  connect(pc, &QTabWidget::currentChanged, this, [this] {
    if (pc->currentWidget() == tbshtLog) HandleException([this] { ShowLog(); });
  });
}

void TUsersAdministration::ShowLog() {
  accounts::TrailQuery query;
  query.subject = edtLogUser->text();
  if (const int entry = cbLogEvent->ItemIndex(); entry > 0) query.event = static_cast<accounts::Event>(entry - 1);
  logModel_->Show(Table(), query);
}

TTable* TUsersAdministration::Table() const { return dstblUsers->DataSet(); }

void TUsersAdministration::Call(gardix::TNotifyEvent onShowAcessLevels, TTable& table) {
  if (!table.Active()) table.Open();
  // Whatever happens while the window is open, the table comes back unfiltered.
  struct Unfilter {
    TTable& table;
    platform::db::TDataSource& source;
    ~Unfilter() {
      source.SetDataSet(nullptr);  // the window's controls need not follow any more
      try {
        if (table.Editing()) table.Cancel();  // the window posted what it could on closing
        table.SetFiltered(false);
        table.SetFilter(QString());
      } catch (...) {  // reopening the rows failed: the table stays as it is
      }
    }
  } unfilter{table, *dstblUsers};
  // One change for the host's controls, not two: each would count the records again.
  // The text first: on a table not yet filtered it is only kept, so the rows are read
  // once; the window's own controls are bound afterwards and read them once too.
  table.DisableControls();
  try {
    table.SetFilter(ToQString(users::kMasterFilter));
    table.SetFiltered(true);
  } catch (...) {
    table.EnableControls();
    throw;
  }
  table.EnableControls();
  dstblUsers->SetDataSet(&table);
  FOnShowAcessLevels = std::move(onShowAcessLevels);
  ApplyAvailability();
  ShowAccountsLine();
  MarkHeldUsers();
  ShowLog();
  pc->SetActivePage(tbshtUsersList);
  pc->setEnabled(sbDeleteUser->isEnabled());
  UsersAdministration = this;
  ShowModal();
  UsersAdministration = nullptr;
}

// One count serves the four controls: counting walks the visible records.
void TUsersAdministration::ApplyAvailability() {
  const bool any = Table()->RecordCount() > 0;
  for (QWidget* control : std::initializer_list<QWidget*>{sbChangeData, sbChangeAccess, sbDeleteUser, pc})
    control->setEnabled(any);
}

int TUsersAdministration::OrderEntry() const {
  const TTable* table = Table();
  if (!table) return -1;
  const QString current = table->IndexFieldNames().isEmpty() ? ToQString(users::kOrderUserName)
                                                             : table->IndexFieldNames();
  for (int i = 0; i < static_cast<int>(std::size(kOrders)); ++i) {
    if (QString(current).remove(QLatin1Char(' ')).compare(ToQString(kOrders[i]).remove(QLatin1Char(' ')),
                                                         Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

void TUsersAdministration::FormActivate() {
  SetCaption(LoadStr(SUsersAdmTitle));
  lblIndex->setText(LoadStr(SUsersAdmIndexLabel));
  // The grid's five columns take their titles from consecutive messages.
  static_assert(SColumnAccessLevel - SColumnUserName == 4);
  for (int column = 0; column < 5; ++column) DBGrid1->SetColumnTitle(column, LoadStr(SColumnUserName + column));
  tbshtUsersData->SetCaption(LoadStr(STabUsersData));
  tbshtUsersList->SetCaption(LoadStr(STabUsersList));
  lblUserName->setText(LoadStr(SDataUserNameLabel));
  lblRealName->setText(LoadStr(SDataRealNameLabel));
  lblPassword->setText(LoadStr(SDataPasswordLabel));
  lblNewPassword->setText(LoadStr(SDataNewPasswordLabel));
  lblId->setText(LoadStr(SDataCodeLabel));
  lblAccessLevel->setText(LoadStr(SDataAccessLevelLabel));
  btnChangePassword->setText(LoadStr(SDataChangePasswordButton));
  chkDisabled->setText(LoadStr(SAccountDisabledBox));
  chkDirectory->setText(LoadStr(SDirectoryBox));
  chkValidUntil->setText(LoadStr(SValidUntilBox));
  FitPasswordButton();
  sbNewUser->setText(LoadStr(SToolNewUser));
  sbChangeData->setText(LoadStr(SToolChangeData));
  sbChangeAccess->setText(LoadStr(SToolChangeAccess));
  sbDeleteUser->setText(LoadStr(SToolDeleteUser));
  sbAccessLevels->setText(LoadStr(SToolAccessLevels));
  sbExit->setText(LoadStr(SToolExit));
  cbIndice->clear();
  cbIndice->addItems({LoadStr(SOrderByUserName), LoadStr(SOrderByRealName), LoadStr(SOrderByAccessLevel)});
  // Showing no entry while the list is sorted would mislead: show the order in force.
  cbIndice->SetItemIndex(OrderEntry());
  cbAccessLevels->clear();
  for (int level = users::kLevelMin; level <= users::kLevelMax; ++level)
    cbAccessLevels->addItem(LoadStr(SLevel) + QLatin1Char(' ') + QString::number(level));
  cbAccessLevels->addItem(LoadStr(SNoAccess));
  tbshtLog->SetCaption(LoadStr(STabLog));
  lblLogUser->setText(LoadStr(SColumnUserName));
  lblLogEvent->setText(LoadStr(SLogEvent));
  const int event = cbLogEvent->ItemIndex();
  {
    const QSignalBlocker quiet(cbLogEvent);  // refilling is no choice of the user's
    cbLogEvent->clear();
    cbLogEvent->addItem(QString());  // every event
    for (int i = 0; i < accounts::kEventCount; ++i) cbLogEvent->addItem(LoadStr(EventMessage(i)));
    cbLogEvent->SetItemIndex(std::max(event, 0));
  }
  // Refilling selected the first entry: the page shows the record's level, always.
  ShowAccessLevel();
}

void TUsersAdministration::cbIndiceChange() {
  const int entry = cbIndice->ItemIndex();
  if (entry < 0 || entry >= static_cast<int>(std::size(kOrders))) return;
  // A refused change (the server gone) keeps the old order: the box shows it again.
  const auto shown = qScopeGuard([this] { cbIndice->SetItemIndex(OrderEntry()); });
  Table()->SetIndexFieldNames(ToQString(kOrders[entry]));
}

// The title of a column that leads an order picks that order, as cbIndice does.
void TUsersAdministration::DBGrid1TitleClick(int column) {
  const std::vector<TColumn>& columns = DBGrid1->Model().Columns();
  if (column < 0 || column >= static_cast<int>(columns.size())) return;
  for (int entry = 0; entry < static_cast<int>(std::size(kOrders)); ++entry) {
    if (ToQString(kOrders[entry]).section(QLatin1Char(';'), 0, 0) != columns[static_cast<std::size_t>(column)].fieldName)
      continue;
    cbIndice->SetItemIndex(entry);
    return cbIndiceChange();
  }
}

void TUsersAdministration::ShowDataPage(QWidget* focus) {
  pc->SetActivePage(tbshtUsersData);
  Table()->Edit();
  focus->setFocus(Qt::OtherFocusReason);
}

void TUsersAdministration::sbChangeDataClick() { ShowDataPage(DBEdit1); }

void TUsersAdministration::sbChangeAccessClick() { ShowDataPage(cbAccessLevels); }

void TUsersAdministration::sbDeleteUserClick() {
  TTable& table = *Table();
  const QString userName = accounts::UsersRecord(table).UserName();
  if (MessageDlg(FmtStr(LoadStr(SConfirmDeleteUser), {userName}), mtConfirmation, {mbYes, mbNo}, 0, mbNo) !=
      mrYes)
    return;
  try {
    table.Delete();
  } catch (const platform::db::EDatabaseError&) {
    // Another program changed or deleted the record: show the list as it is now.
    HandleException([&] {
      table.Refresh();
      ApplyAvailability();
    });
    throw;
  }
  MessageDlg(LoadStr(SUserDeleted), mtInformation, {mbOK}, 0);
  ApplyAvailability();
}

void TUsersAdministration::sbNewUserClick() {
  TTable& table = *Table();
  QString userName, realName, password;
  bool confirmed = false, inDirectory = false;
  {
    TNewUser dialog;
    dialog.SetRules(rules_, TableWord());
    if (hasDirectory_) dialog.OfferDirectory();
    uNewUser = &dialog;
    confirmed = dialog.ShowModal() == mrOk;
    userName = dialog.TypedUserName();
    realName = dialog.TypedRealName();
    password = dialog.TypedPassword();
    inDirectory = dialog.InDirectory();
  }
  if (confirmed) AddUser(table, userName, realName, inDirectory ? std::nullopt : std::optional<QString>(password));
  ApplyAvailability();
}

// The new record gets the password's hash (never the plain text) and no access.
void TUsersAdministration::AddUser(TTable& table, const QString& userName, const QString& realName,
                                   const std::optional<QString>& password) {
  accounts::UserRecord record;
  record.userName = userName;
  record.realName = realName;
  record.passwordHash = password ? accounts::HashOf(*password, rules_) : accounts::DirectoryPasswordField();
  record.access = users::kLevelNoAccess;
  try {
    accounts::Accounts(table).Add(record);
    table.Refresh();
    MessageDlg(LoadStr(SNewUserCreated), mtInformation, {mbOK}, 0);
  } catch (const platform::db::EDBEngineError& e) {
    RecoverFromFailedInsert(table, userName, e);
  }
}

// Tells "that name exists" from other failures; the list keeps its order. A name
// the list hides (the master's) exists all the same; any other failure is shown
// with its cause rather than passed over in silence.
void TUsersAdministration::RecoverFromFailedInsert(TTable& table, const QString& userName,
                                                   const platform::db::EDBEngineError& error) {
  try {
    if (!table.Active()) table.Open();
    if (table.State() == TDataSetState::dsInsert) table.Cancel();
    const bool found = accounts::UsersRecord(table).FindByName(userName);
    if (found || error.ErrorCode() == platform::db::DBIERR_KEYVIOL) {
      MessageDlg(LoadStr(SUserAlreadyExists), mtInformation, {mbOK}, 0);
    } else {
      ShowException(error);
    }
  } catch (const std::exception&) {
    MessageDlg(LoadStr(SCannotAddUser), mtInformation, {mbOK}, 0);
  }
}

// ---- the user data page ----

void TUsersAdministration::SetAccountRecorder(std::function<accounts::Trail()> trail, std::function<QString()> actor,
                                              bool bookkeepingFailed) {
  trail_ = std::move(trail);
  actor_ = std::move(actor);
  bookkeepingFailed_ = bookkeepingFailed;
}

// Read once per opening: the policy changes only by gardixsetup.
void TUsersAdministration::ShowAccountsLine() {
  QStringList lines;
  std::optional<accounts::Policy> policy;
  bool pastRetention = false;
  try {
    policy = accounts::ReadPolicy(*Table());
    if (policy) {
      const qint64 cut = accounts::SystemClockMs() - qint64{policy->trailDays} * 86'400'000;
      pastRetention = accounts::TrailHoldsRowsBefore(*Table(), cut);
    }
  } catch (const std::exception&) {
    lblAccounts->clear();  // the window's own reads say what is wrong with the table
    return;
  }
  if (!policy) {
    lines << LoadStr(SNoAccountTables);
  } else {
    const accounts::LockoutPolicy& l = policy->lockout;
    lines << FmtStr(LoadStr(SPolicyLine), {QString::number(l.threshold), QString::number(l.waitSeconds),
                                           QString::number(l.maxWaitSeconds), QString::number(l.lockAfter)});
    const accounts::PasswordPolicy& w = policy->password;
    lines << FmtStr(LoadStr(SPasswordPolicyLine), {QString::number(w.minLength), QString::number(w.maxLength)}) +
                 (w.dictionary ? LoadStr(SPolicyDictionary) : QString()) +
                 (w.mustChange ? LoadStr(SPolicyMustChange) : QString());
    if (pastRetention)
      lines << FmtStr(LoadStr(STrailPastRetention), {QString::number(policy->trailDays)});
  }
  if (bookkeepingFailed_) lines << LoadStr(SBookkeepingFailed);
  rules_ = accounts::PasswordRulesOf(policy);
  std::optional<accounts::DirectorySetup> directory;
  try {
    directory = accounts::ReadDirectory(*Table());
  } catch (const std::exception&) {
  }
  hasDirectory_ = directory.has_value();
  if (directory) {
    QStringList levels;
    for (const accounts::GroupLevel& g : directory->levels) levels << QStringLiteral("%1=%2").arg(g.group).arg(g.level);
    lines << FmtStr(LoadStr(SDirectoryLine), {directory->settings.uri, directory->settings.bindTemplate}) +
                 (levels.isEmpty() ? QString() : FmtStr(LoadStr(SDirectoryLevelsLine), {levels.join(QStringLiteral(", "))}));
  }
  FitPasswordEdit(edtNovaSenha, rules_);
  lblAccounts->setText(lines.join(QLatin1Char('\n')));
}

// Shown on every activation: it never raises (an error box would activate the
// window again), and a store that cannot be read shows no state.
void TUsersAdministration::ShowLockState() {
  TTable* table = Table();
  lblLockState->hide();
  btnUnlock->hide();
  if (table == nullptr || !table->Active() || table->State() == TDataSetState::dsInsert) return;
  std::optional<accounts::Policy> policy;
  accounts::FailureState state;
  const QString name = accounts::UsersRecord(*table).UserName();
  try {
    policy = accounts::ReadPolicy(*table);
    if (!policy) return;
    state = accounts::StoredFailures(*table)[name];
  } catch (const std::exception&) {
    return;
  }
  const accounts::Verdict v = accounts::Judge(policy->lockout, state, accounts::SystemClockMs(),
                                              name == ToQString(users::kMasterUserName));
  if (v.gate == accounts::Gate::Open) return;
  lblLockState->setText(LockStateText(v, state));
  lblLockState->adjustSize();
  btnUnlock->setText(LoadStr(SUnlockButton));
  lblLockState->show();
  btnUnlock->show();
}

void TUsersAdministration::MarkHeldUsers() {
  held_.clear();
  states_.clear();
  TTable* table = Table();
  const QDate today = QDate::currentDate();
  try {
    const std::optional<accounts::Policy> policy = accounts::ReadPolicy(*table);
    if (policy) {
      const qint64 now = accounts::SystemClockMs();
      for (const auto& [name, state] : accounts::StoredFailures(*table)) {
        const accounts::Verdict v =
            accounts::Judge(policy->lockout, state, now, name == ToQString(users::kMasterUserName));
        if (v.gate != accounts::Gate::Open) held_[name] = LockStateText(v, state);
      }
      states_ = accounts::StoredAccountStates(*table);
    }
  } catch (const std::exception&) {
    held_.clear();  // the list shows no mark rather than a stale one
    states_.clear();
  }
  const int nameField = table->FieldByName(ToQString(users::kFieldUserName)).FieldNo() - 1;
  const int passwordField = table->FieldByName(ToQString(users::kFieldPassword)).FieldNo() - 1;
  DBGrid1->SetRowMark([this, nameField, passwordField, today](const platform::db::Row& row) {
    const QString name = row.values.at(static_cast<std::size_t>(nameField)).toString();
    QStringList why;
    if (accounts::ParsePasswordField(row.values.at(static_cast<std::size_t>(passwordField)).toString()).Disabled())
      why << LoadStr(SAccountDisabled);
    if (const auto state = states_.find(name); state != states_.end() && accounts::Expired(state->second, today))
      why << LoadStr(EventMessage(static_cast<int>(accounts::Event::LoginExpired)));
    if (const auto held = held_.find(name); held != held_.end()) why << held->second;
    return why.join(QLatin1Char('\n'));
  });
}

QString TUsersAdministration::TableWord() const {
  const QString name = Table()->TableName();
  return name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ? name.chopped(3) : name;
}

// Shown on every activation: it never raises (an error box would activate the window
// again), and a state that cannot be read shows none.
void TUsersAdministration::ShowAccountState() {
  const QSignalBlocker quiet1(chkDisabled), quiet2(chkValidUntil), quiet3(edtValidUntil), quiet4(chkDirectory);
  chkDirectory->setEnabled(false);
  btnChangePassword->setEnabled(true);
  chkDisabled->setChecked(false);
  chkValidUntil->setChecked(false);
  edtValidUntil->setDate(QDate::currentDate());
  for (QWidget* w : std::initializer_list<QWidget*>{chkDisabled, chkValidUntil, edtValidUntil}) w->setEnabled(false);
  TTable* table = Table();
  if (table == nullptr || !table->Active() || table->State() == TDataSetState::dsInsert) return;
  accounts::UserRecord record;
  accounts::AccountState state;
  try {
    if (table->RecordCount() == 0) return;
    record = accounts::UsersRecord(*table).Read();
    state = accounts::ReadAccountState(*table, record.userName);
  } catch (const std::exception&) {
    return;
  }
  chkDisabled->setEnabled(true);
  chkValidUntil->setEnabled(true);
  chkDisabled->setChecked(accounts::ParsePasswordField(record.passwordHash).Disabled());
  const bool inDirectory = accounts::IsDirectoryAccount(record.passwordHash);
  chkDirectory->setVisible(hasDirectory_ || inDirectory);
  chkDirectory->setEnabled(true);
  chkDirectory->setChecked(inDirectory);
  btnChangePassword->setEnabled(!inDirectory);
  chkValidUntil->setChecked(state.validUntil.isValid());
  if (state.validUntil.isValid()) edtValidUntil->setDate(state.validUntil);
  edtValidUntil->setEnabled(state.validUntil.isValid());
}

// The current record in edit, for a change the page posts when it is left. A refused
// edit leaves the table browsing, the page showing the record as stored, and reaches
// the caller.
void TUsersAdministration::EditCurrent() {
  TTable& table = *Table();
  if (table.Editing()) return;
  try {
    table.Edit();
  } catch (...) {
    if (table.Editing()) table.Cancel();
    ShowAccountState();
    throw;
  }
}

// Part of the record: written with its other changes when the page is left.
void TUsersAdministration::chkDisabledClick() {
  TTable& table = *Table();
  accounts::UsersRecord record(table);
  EditCurrent();
  record.SetPasswordHash(accounts::WithDisabled(record.Read().passwordHash, chkDisabled->isChecked()));
}

// Part of the record, like the disabled mark. Back from the directory, the user has no
// password here until one is set with Change Password.
void TUsersAdministration::chkDirectoryClick() {
  TTable& table = *Table();
  accounts::UsersRecord record(table);
  EditCurrent();
  const bool disabled = accounts::ParsePasswordField(record.Read().passwordHash).Disabled();
  record.SetPasswordHash(chkDirectory->isChecked() ? accounts::DirectoryPasswordField(disabled)
                                                   : accounts::WithDisabled(QString(), disabled));
  btnChangePassword->setEnabled(!chkDirectory->isChecked());
}

// Kept beside the record: written at once, with its trail row.
void TUsersAdministration::ValidUntilChange() {
  TTable& table = *Table();
  const QString name = accounts::UsersRecord(table).UserName();
  edtValidUntil->setEnabled(chkValidUntil->isChecked());
  const QDate day = chkValidUntil->isChecked() ? edtValidUntil->date() : QDate();
  accounts::Trail trail = trail_ ? trail_() : accounts::Trail(QByteArray());
  try {
    if (!accounts::SetValidUntilRecorded(table, trail, name, actor_ ? actor_() : QString(), day)) return;
  } catch (...) {
    ShowAccountState();
    throw;
  }
  MarkHeldUsers();
}

void TUsersAdministration::btnUnlockClick() {
  TTable& table = *Table();
  const QString name = accounts::UsersRecord(table).UserName();
  accounts::Trail trail = trail_ ? trail_() : accounts::Trail(QByteArray());
  accounts::UnlockRecorded(table, trail, name, actor_ ? actor_() : QString());
  ShowLockState();
  MarkHeldUsers();  // the state and the button go: that is the answer
}

void TUsersAdministration::ShowAccessLevel() {
  ShowLockState();
  ShowAccountState();
  TTable* table = Table();
  if (table == nullptr || !table->Active()) return cbAccessLevels->SetItemIndex(-1);
  const int level = accounts::UsersRecord(*table).Access().value_or(-1);
  cbAccessLevels->SetItemIndex(level >= 0 && level < cbAccessLevels->count() ? level : -1);
}

void TUsersAdministration::cbAccessLevelsChange() {
  const int entry = cbAccessLevels->ItemIndex();
  if (entry < 0) return;
  TTable& table = *Table();
  accounts::UsersRecord record(table);
  if (record.Access() == entry) return;
  EditCurrent();
  record.SetAccess(entry);
}

void TUsersAdministration::cbAccessLevelsKeyDown(int& /*key*/, Qt::KeyboardModifiers /*shift*/) {
  cbAccessLevelsChange();
}

// A record with an empty name, or a typed name holding a control character (a
// pasted tab or NUL), could never log in or show whole: it is not posted. A name
// stored so before is left alone until it is retyped.
bool TUsersAdministration::CheckedRecord() {
  TTable& table = *Table();
  table.UpdateRecord();
  const auto refuse = [this](const QString& text, QWidget* edit) {
    MessageDlg(text, mtWarning, {mbOK}, 0);
    ReturnToDataPage(true, edit);
    return false;
  };
  if (accounts::UsersRecord(table).UserName().isEmpty()) return refuse(LoadStr(SInvalidUserName), DBEdit1);
  // The edits keep such a name typed, out of the record (see BuildDataPage).
  for (const auto& [edit, title] : {std::pair{DBEdit1, SColumnUserName}, std::pair{DBEdit2, SColumnRealName}}) {
    if (edit->Modified() && HasControlCharacter(edit->text()))
      return refuse(FmtStr(LoadStr(SNameHoldsControlCharacter), {LoadStr(title)}), edit);
  }
  return true;
}

// Leaving the page by its tab, the page change under way is let finish first (call
// this after any box: the box's own loop would run the queued step too early).
void TUsersAdministration::ReturnToDataPage(bool pageChanging, QWidget* focus) {
  if (!pageChanging) {
    pc->SetActivePage(tbshtUsersData);
    return focus->setFocus(Qt::OtherFocusReason);
  }
  QMetaObject::invokeMethod(
      this,
      [this, focus] {
        pc->SetActivePage(tbshtUsersData);
        focus->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

bool TUsersAdministration::SettlePendingChange(bool leavingPage) {
  TTable* table = Table();
  if (table == nullptr || !table->Active() || !table->Editing()) {
    refusedPost_.clear();
    return true;
  }
  if (!CheckedRecord()) return false;
  try {
    table->Modified() ? table->Post() : table->Cancel();
    refusedPost_.clear();
    return true;
  } catch (const std::exception& e) {
    // A new cause is shown as it is; the same one again would only trap the
    // administrator in front of the same box.
    const QString cause = QString::fromUtf8(e.what());
    if (cause != refusedPost_) {
      refusedPost_ = cause;
      ShowException(e);
      ReturnToDataPage(leavingPage, DBEdit1);
      return false;
    }
  }
  if (MessageDlg(LoadStr(SConfirmDiscardChange), mtConfirmation, {mbYes, mbNo}, 0, mbNo) != mrYes) {
    ReturnToDataPage(leavingPage, DBEdit1);
    return false;
  }
  DiscardPendingChange();
  return true;
}

// Back to the record as stored: one deleted meanwhile leaves the list.
void TUsersAdministration::DiscardPendingChange() {
  refusedPost_.clear();
  TTable& table = *Table();
  table.Cancel();
  table.Refresh();
  ApplyAvailability();
  ShowAccessLevel();
}

void TUsersAdministration::tbshtUsersDataExit() { SettlePendingChange(true); }

void TUsersAdministration::btnChangePasswordClick() {
  if (btnChangePassword->text() != LoadStr(SConfirmPasswordCaption)) {
    edtNovaSenha->show();
    lblNewPassword->show();
    edtNovaSenha->setFocus(Qt::OtherFocusReason);
    btnChangePassword->setText(LoadStr(SConfirmPasswordCaption));
    return;
  }
  if (edtNovaSenha->text().isEmpty()) {
    MessageDlg(LoadStr(SInvalidPassword), mtError, {mbOK}, 0);
    edtNovaSenha->setFocus(Qt::OtherFocusReason);
    return;
  }
  const accounts::UserRecord record = accounts::UsersRecord(*Table()).Read();
  const QString problem = NewPasswordProblem(rules_, edtNovaSenha->text(), {record.userName, record.realName, TableWord()});
  if (!problem.isEmpty()) {
    MessageDlg(problem, mtWarning, {mbOK}, 0);
    edtNovaSenha->setFocus(Qt::OtherFocusReason);
    return;
  }
  CommitPassword();
}

// The other pending changes are posted first, so that a refused post keeps them
// typed; then the password's hash is written as the password change writes it.
void TUsersAdministration::CommitPassword() {
  TTable& table = *Table();
  if (table.Editing()) {
    if (!CheckedRecord()) return;
    table.Post();
  }
  accounts::Accounts(table).SetPassword(edtNovaSenha->text(), rules_);
  table.Refresh();
  edtNovaSenha->clear();
  ClosePasswordChange();
  MessageDlg(LoadStr(SPasswordChanged), mtInformation, {mbOK}, 0);
}

// The button is as wide as its longest caption needs; the new-password edit and
// its label keep their distance to its right.
void TUsersAdministration::FitPasswordButton() {
  const QFontMetrics metrics(btnChangePassword->font());
  int needed = 0;
  for (const int message : {SDataChangePasswordButton, SChangePasswordCaption, SConfirmPasswordCaption})
    needed = std::max(needed, metrics.horizontalAdvance(LoadStr(message)));
  const int width = std::max(100, needed + 2 * style()->pixelMetric(QStyle::PM_ButtonMargin));
  btnChangePassword->resize(width, 21);
  const int left = btnChangePassword->geometry().right() + 6;
  edtNovaSenha->move(left, edtNovaSenha->y());
  lblNewPassword->move(left + 1, lblNewPassword->y());
}

void TUsersAdministration::ClosePasswordChange() {
  edtNovaSenha->hide();
  lblNewPassword->hide();
  btnChangePassword->setText(LoadStr(SChangePasswordCaption));
}

void TUsersAdministration::edtNovaSenhaExit() {
  if (edtNovaSenha->isHidden() || btnChangePassword->hasFocus()) return;
  // Yes throws the typed password away: Enter keeps it.
  if (MessageDlg(LoadStr(SConfirmCancelPasswordChange), mtConfirmation, {mbYes, mbNo}, 0, mbNo) == mrYes) {
    ClosePasswordChange();
  } else {
    edtNovaSenha->setFocus(Qt::OtherFocusReason);
  }
}

void TUsersAdministration::edtNovaSenhaKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
  if (key == Qt::Key_Escape) edtNovaSenhaExit();
}

void TUsersAdministration::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (edtNovaSenha->hasFocus()) edtNovaSenhaKeyDown(key, shift);
  TForm::FormKeyDown(key, shift);
}

void TUsersAdministration::sbAccessLevelsClick() {
  if (FOnShowAcessLevels) FOnShowAcessLevels(nullptr);
}

void TUsersAdministration::sbExitClick() { close(); }

// A change still pending is posted, as leaving the data page would; a refused
// one keeps the window open until it is posted or discarded.
void TUsersAdministration::CloseForAnotherUser() {
  try {
    if (Table() != nullptr && Table()->Editing()) Table()->Cancel();
  } catch (const std::exception&) {
  }
  close();
}

void TUsersAdministration::closeEvent(QCloseEvent* e) {
  bool settled = false;
  HandleException([&] { settled = SettlePendingChange(false); });
  if (!settled) {
    e->ignore();
    return;
  }
  TForm::closeEvent(e);
}

}  // namespace gardix
