#include "component/usersadm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "common/UsersTable.h"
#include "component/gardixres.h"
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
using platform::core::ToQString;
using platform::db::TDataSetState;
using platform::db::TTable;

QPointer<TUsersAdministration> UsersAdministration;

namespace {

constexpr int kToolButtonWidth = 103;
constexpr int kToolButtonHeight = 22;

// The orders of cbIndice, entry by entry.
constexpr std::string_view kOrders[] = {users::kOrderUserName, users::kOrderRealName, users::kOrderAccessLevel};

QFrame* MakePanel(QWidget* parent, const char* name, QFrame::Shadow shadow) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(shadow == QFrame::Plain ? QFrame::NoFrame : QFrame::Panel);
  panel->setFrameShadow(shadow);
  return panel;
}

bool Editing(const TTable& table) {
  return table.State() == TDataSetState::dsEdit || table.State() == TDataSetState::dsInsert;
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
  pc->AddPage(tbshtUsersList);
  pc->AddPage(tbshtUsersData);
  BuildListPage();
  BuildDataPage();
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
  on(sbChangeData, &TUsersAdministration::sbChangeDataClick);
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
  auto* layout = new QVBoxLayout(tbshtUsersList);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(DBGrid1, 1);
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
}

TTable* TUsersAdministration::Table() const { return dstblUsers->DataSet(); }

void TUsersAdministration::Call(platform::core::TNotifyEvent onShowAcessLevels, TTable& table) {
  if (!table.Active()) table.Open();
  dstblUsers->SetDataSet(&table);
  // Whatever happens while the window is open, the table comes back unfiltered.
  struct Unfilter {
    TTable& table;
    ~Unfilter() {
      try {
        if (Editing(table)) table.Cancel();  // the window posted what it could on closing
        table.SetFiltered(false);
        table.SetFilter(QString());
      } catch (...) {  // reopening the rows failed: the table stays as it is
      }
    }
  } unfilter{table};
  table.SetFiltered(true);
  table.SetFilter(ToQString(users::kMasterFilter));
  FOnShowAcessLevels = std::move(onShowAcessLevels);
  ApplyAvailability();
  pc->SetActivePage(tbshtUsersList);
  pc->setEnabled(table.RecordCount() > 0);
  UsersAdministration = this;
  ShowModal();
  UsersAdministration = nullptr;
}

void TUsersAdministration::ApplyAvailability() {
  TTable* table = Table();
  sbChangeData->setEnabled(table->RecordCount() > 0);
  sbChangeAccess->setEnabled(table->RecordCount() > 0);
  sbDeleteUser->setEnabled(table->RecordCount() > 0);
  pc->setEnabled(table->RecordCount() > 0);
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
}

void TUsersAdministration::cbIndiceChange() {
  const int entry = cbIndice->ItemIndex();
  if (entry < 0 || entry >= static_cast<int>(std::size(kOrders))) return;
  Table()->SetIndexFieldNames(ToQString(kOrders[entry]));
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
  const QString userName = table.FieldByName(ToQString(users::kFieldUserName)).AsString();
  if (MessageDlg(FmtStr(LoadStr(SConfirmDeleteUser), {userName}), mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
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

void TUsersAdministration::sbAccessLevelsClick() {
  if (FOnShowAcessLevels) FOnShowAcessLevels(nullptr);
}

void TUsersAdministration::sbExitClick() { close(); }

// A change still pending is posted, as leaving the data page would; when that
// fails the error box says why and the window stays open with the values typed.
void TUsersAdministration::closeEvent(QCloseEvent* e) {
  TTable* table = Table();
  if (table && table->Active() && Editing(*table) &&
      !HandleException([table] {
        table->UpdateRecord();
        table->Modified() ? table->Post() : table->Cancel();
      })) {
    e->ignore();
    return;
  }
  TForm::closeEvent(e);
}

}  // namespace gardix
