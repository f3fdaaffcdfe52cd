#pragma once
// The package's design-time side: TGardix on the palette page "Stellwork", and
// browse dialogs for its TableDir and TableName.
#include <QtGlobal>
#include <functional>
#include <memory>

#include "platform/design/PropertyEditor.h"
#include "platform/ui/OpenDialog.h"

namespace gardix {

// The dialogs the two editors show; tests and tools that answer them put their own.
struct TBrowseDialogs {
  std::function<bool(QString& directory, unsigned options, int helpContext)> selectDirectory;
  std::function<std::unique_ptr<platform::ui::TOpenDialog>()> createOpenDialog;

  static TBrowseDialogs Standard();
};

class TDirProperty : public platform::design::TStringProperty {
 public:
  TDirProperty(gardix::TComponent* component, const QMetaProperty& property,
               TBrowseDialogs dialogs = TBrowseDialogs::Standard());
  platform::design::TPropertyAttributes GetAttributes() const override { return platform::design::paDialog; }
  // A server URI shows its passwords masked, and one that carries a password is
  // refused: what the designer holds is saved in the clear.
  QString GetValue() const override;
  void SetValue(const QString& value) override;
  // Opens on the current directory, or on the program's own when it is empty or missing.
  void Edit() override;

 private:
  TBrowseDialogs dialogs_;
};

class TFileProperty : public platform::design::TStringProperty {
 public:
  TFileProperty(gardix::TComponent* component, const QMetaProperty& property,
                TBrowseDialogs dialogs = TBrowseDialogs::Standard());
  platform::design::TPropertyAttributes GetAttributes() const override { return platform::design::paDialog; }
  // Opens in the last table directory; a pick makes its directory the last table
  // directory and its bare file name the value.
  void Edit() override;

 private:
  TBrowseDialogs dialogs_;
};

void Register();

}  // namespace gardix

// What a designer resolves in the package library and calls, with the designer
// interface version it was built with (kDesignerInterfaceVersion). Registers only
// when that is the package's own; returns the package's, so that a designer of
// another version refuses the package with a clear message instead of calling into
// classes whose layout it does not know.
extern "C" Q_DECL_EXPORT int GardixRegisterPackage(int designerInterfaceVersion);
// The table engine's version in the package ("SQLite 3.x, SQLCipher 4.x"), for a
// designer's --version; the text lives as long as the package is loaded.
extern "C" Q_DECL_EXPORT const char* GardixEngineVersion();
