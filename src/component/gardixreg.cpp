/*
 * Connects TGardix to a designer: the exported entry point compares interface versions and, only
 * on a match, registers the component and one editor each for TableDir and TableName. In the
 * directory editor, typed text and a picked directory pass through the same SetValue and so the
 * same checks. The file editor splits a pick in two, the directory going to the shared last table
 * directory and the bare name to the property. Both take their dialogs from TBrowseDialogs, so a
 * caller can answer them without a window.
 */
#include "component/gardixreg.h"

#include <QFileInfo>

#include "gardix/gardix.h"
#include "platform/core/Application.h"
#include "platform/core/ConnectionText.h"
#include "platform/db/file/EngineVersion.h"
#include "platform/db/store/StoreDriver.h"
#include "platform/design/Registry.h"
#include "platform/ui/Dialogs.h"

namespace gardix {

namespace {

namespace design = platform::design;
namespace ui = platform::ui;

// Our tables carry ".DB", and Linux names are case-sensitive: the filter matches both cases.
const QString kUsersTableFilter = QStringLiteral("Users tables (*.DB)|*.DB");

}  // namespace

// The lambda builds a new open dialog at each call, so no file name or option carries over from an
// earlier browse.
TBrowseDialogs TBrowseDialogs::Standard() {
  return {&ui::SelectDirectory, [] { return std::make_unique<ui::TOpenDialog>(); }};
}

TDirProperty::TDirProperty(gardix::TComponent* component, const QMetaProperty& property,
                           TBrowseDialogs dialogs)
    : TStringProperty(component, property), dialogs_(std::move(dialogs)) {}

QString TDirProperty::GetValue() const { return platform::core::ShownUri(TStringProperty::GetValue()); }

void TDirProperty::SetValue(const QString& value) {
  // A value with a password option throws before the base setter runs, so the property keeps its
  // old value.
  const QString option = platform::core::PasswordOptionIn(value);
  if (!option.isEmpty()) {
    throw platform::design::EPropertyError(
        QStringLiteral("%1: %2").arg(GetName(), platform::core::UriPasswordRefused(option)));
  }
  // Stored first: the warning below informs and does not undo the value.
  TStringProperty::SetValue(value);
  // Said where the URI is typed, as gardixsetup says it: the store knows what it reaches.
  if (platform::db::store::ConnectStore(value)->OpenToTampering())
    ui::MessageDlg(QStringLiteral("The connection to the server is not protected against tampering: add "
                                  "sslmode=verify-full to the URI (and sslrootcert=FILE when the server's "
                                  "certificate is not from an authority the system trusts)."),
                   ui::mtWarning, {ui::mbOK}, 0);
}

void TDirProperty::Edit() {
  // A server URI is no directory, so browsing from one starts at the program's directory;
  // cancelling leaves the URI in place.
  QString directory = GetValue();
  if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
    directory = platform::core::ExtractFilePath(platform::core::Application().ExeName());
  }
  // No create options, help context 0: no Help button.
  if (dialogs_.selectDirectory(directory, 0, 0)) SetValue(directory);
}

TFileProperty::TFileProperty(gardix::TComponent* component, const QMetaProperty& property,
                             TBrowseDialogs dialogs)
    : TStringProperty(component, property), dialogs_(std::move(dialogs)) {}

void TFileProperty::Edit() {
  // Freed on every way out, also when the setter raises.
  const std::unique_ptr<ui::TOpenDialog> dialog = dialogs_.createOpenDialog();
  dialog->InitialDir = LastTableDir();
  dialog->FileName = GetValue();
  dialog->Title = QStringLiteral("Select Users Table");
  dialog->Filter = kUsersTableFilter;
  dialog->Options |= ui::ofNoChangeDir | ui::ofPathMustExist | ui::ofFileMustExist;
  if (!dialog->Execute()) return;
  const QString directory = platform::core::ExtractFilePath(dialog->FileName);
  // Must precede SetValue, because the TableName setter consults the last table directory. For a
  // pick of /data/app/USERS.DB the directory part is set here and "USERS.DB" below; if the setter
  // raises, the new directory stays.
  if (directory != LastTableDir()) SetLastTableDir(directory);
  SetValue(QFileInfo(dialog->FileName).fileName());
}

void Register() {
  design::RegisterComponents(QStringLiteral("Stellwork"), {design::ComponentClass<TGardix>()});
  // Editors are matched by type, class and property name. The names are plain strings, so renaming
  // a Q_PROPERTY in TGardix still compiles but leaves its editor unattached.
  design::RegisterPropertyEditor(qMetaTypeId<QString>(), &TGardix::staticMetaObject, QStringLiteral("TableDir"),
                                 design::PropertyEditorClass<TDirProperty>("TDirProperty"));
  design::RegisterPropertyEditor(qMetaTypeId<QString>(), &TGardix::staticMetaObject,
                                 QStringLiteral("TableName"),
                                 design::PropertyEditorClass<TFileProperty>("TFileProperty"));
}

}  // namespace gardix

int GardixRegisterPackage(int designerInterfaceVersion) {
  constexpr int ours = gardix::platform::design::kDesignerInterfaceVersion;
  if (designerInterfaceVersion != ours) {
    // Also for a designer that does not look at the result.
    qWarning("Gardix package: refused registration with designer interface %d; this package speaks %d",
             designerInterfaceVersion, ours);
    return ours;
  }
  gardix::Register();
  return ours;
}

const char* GardixEngineVersion() {
  // Static because the caller gets a bare pointer into these bytes; a local array would free them
  // on return.
  static const QByteArray version = gardix::platform::db::EngineVersion().toUtf8();
  return version.constData();
}
