// The directory dialog: a folder tree to browse and an edit in which a
// directory that does not exist yet may be typed.
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/ui/ActiveWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringTable.h"

namespace gardix::platform::ui {

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds no
// translation and shows the source text.
QString Tr(const char* text) { return QCoreApplication::translate("SelectDirectory", text); }

// The edit holds the answer: browsing the tree only writes a path into it, accept() checks that
// text, and Directory() reads it after the dialog has closed.
class SelectDirDialog : public QDialog {
 public:
  SelectDirDialog(const QString& directory, unsigned options) : options_(options) {
    setObjectName(QStringLiteral("SelectDirectory"));
    setWindowTitle(Tr(QT_TRANSLATE_NOOP("SelectDirectory", "Select Directory")));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    BuildControls();
    ShowInTree(directory);
    edit_->setText(directory);
    // Connected after ShowInTree, so the starting row does not write its path into the edit. For
    // "/data/new" where only "/data" exists, the tree stands on "/data" while the edit keeps
    // "/data/new".
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
              if (current.isValid()) edit_->setText(QDir::toNativeSeparators(model_->filePath(current)));
            });
    edit_->setFocus();
  }

  // A relative entry is resolved against the process's current directory, and parts such as
  // "a/../b" are reduced to "b".
  QString Directory() const { return QDir::cleanPath(QDir(edit_->text()).absolutePath()); }

  // The OK button ends here. A refused or empty text returns without calling the base, which keeps
  // the dialog open with the focus back in the edit.
  void accept() override {
    if (edit_->text().isEmpty() || !Acceptable(edit_->text())) {
      edit_->setFocus();
      return;
    }
    QDialog::accept();
  }

 private:
  void BuildControls() {
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QDir::rootPath());
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("DirTree"));
    tree_->setModel(model_);
    // Column 0 is the name; the model's other columns are hidden to leave a plain folder tree.
    for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
    tree_->setHeaderHidden(true);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("DirEdit"));
    auto* label = new QLabel(Tr(QT_TRANSLATE_NOOP("SelectDirectory", "&Directory name:")), this);
    label->setBuddy(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SelectDirDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SelectDirDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(tree_, 1);
    layout->addWidget(buttons);
    resize(360, 400);
  }

  // The directory, or the nearest of its parents that exists, opened in the tree.
  void ShowInTree(const QString& directory) {
    // An empty directory starts the tree at the home directory, while the edit stays empty.
    QString existing = directory.isEmpty() ? QDir::homePath() : QDir(directory).absolutePath();
    while (!QFileInfo(existing).isDir() && existing != QDir::rootPath()) existing = QFileInfo(existing).absolutePath();
    const QModelIndex index = model_->index(existing);
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
  }

  // An existing directory passes at once; otherwise the options are tested in turn, and each
  // refusal leaves the dialog open. With sdAllowCreate and sdPrompt (1 + 4 = 5) a confirmed name
  // is accepted but not created, so the caller gets a path that may not exist yet.
  bool Acceptable(const QString& typed) const {
    if (QFileInfo(typed).isDir()) return true;
    if ((options_ & sdAllowCreate) == 0) {
      MessageDlg(FmtStr(Tr(QT_TRANSLATE_NOOP("SelectDirectory", "The directory %s does not exist.")), {typed}),
                 mtError, {mbOK}, 0);
      return false;
    }
    // Closing the question gives mrCancel, which differs from mrYes and so counts as a no.
    if ((options_ & sdPrompt) != 0 &&
        MessageDlg(FmtStr(Tr(QT_TRANSLATE_NOOP("SelectDirectory", "The directory %s does not exist. Create it?")),
                          {typed}),
                   mtConfirmation, {mbYes, mbNo}, 0) != mrYes) {
      return false;
    }
    // mkpath runs only when sdPerformCreate is set, because && stops at the first false operand.
    if ((options_ & sdPerformCreate) != 0 && !QDir().mkpath(typed)) {
      MessageDlg(FmtStr(Tr(QT_TRANSLATE_NOOP("SelectDirectory", "Could not create the directory %s.")), {typed}),
                 mtError, {mbOK}, 0);
      return false;
    }
    return true;
  }

  unsigned options_;
  // The model and the widgets are children of the dialog, which deletes them; these pointers own
  // nothing.
  QFileSystemModel* model_ = nullptr;
  QTreeView* tree_ = nullptr;
  QLineEdit* edit_ = nullptr;
};

}  // namespace

// There is no help system: a help context never adds a Help button.
bool SelectDirectory(QString& directory, unsigned options, int /*helpContext*/) {
  // Declared before the dialog so that it is destroyed after it, when the dialog's window is
  // already gone.
  const RestoreActiveWindow restore;
  SelectDirDialog dialog(directory, options);
  if (dialog.exec() != QDialog::Accepted) return false;
  directory = dialog.Directory();
  return true;
}

}  // namespace gardix::platform::ui
