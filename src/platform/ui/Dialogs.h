#pragma once
// Message boxes and standard dialogs. Each re-activates the window that was
// active before it, when it closes.
//
// Designer tier: exported from the package for gardix-designer only. Not the host
// API, not installed, and it may change in any release; a package and a designer
// agree on it through kDesignerInterfaceVersion (platform/design/Registry.h).
#include <QString>
#include <exception>
#include <functional>
#include <initializer_list>

#include "platform/ui/ModalResult.h"
#include "gardix/gardix_export.h"

class QWidget;

namespace gardix::platform::ui {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp };

class GARDIX_EXPORT TMsgDlgButtons {
 public:
  TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons);
  bool Contains(TMsgDlgBtn b) const { return (bits_ & (1u << b)) != 0; }
  unsigned Bits() const { return bits_; }

 private:
  unsigned bits_ = 0;
};

// The box is a QMessageBox with the type's icon and default title ("Warning",
// "Error", "Information", "Confirm"; mtCustom: the application name). It and its
// buttons carry the properties of ModalResult.h.
// Returns the modal result of the chosen button (closing the box: mrCancel; Esc:
// Cancel, else No, else OK). There is no help system: no Help button is shown.
// Enter presses the focused button, which is the default one until the focus moves:
// OK, else Yes, else the first.
GARDIX_EXPORT int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
// The same, with `defaultButton` as the default where the box has it: a question
// whose Yes destroys something names mbNo, so that Enter keeps it.
int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
               TMsgDlgBtn defaultButton);

// An information-less box with an OK button, titled with the application name.
void ShowMessage(const QString& message);

// The standard report of an error that a handler did not catch: an error box with
// the error's own text. The window that was active stays open and usable.
void ShowException(const std::exception& error);
// Runs `handler`; an exception it raises is reported by ShowException and never
// reaches Qt's event loop. False when one was reported.
bool HandleException(const std::function<void()>& handler);

enum TSelectDirOpt : unsigned { sdAllowCreate = 1, sdPerformCreate = 2, sdPrompt = 4 };

// Directory dialog. With sdAllowCreate a directory that does not exist may be typed;
// with sdPrompt the user confirms it first; with sdPerformCreate it is created with
// its missing parents. Returns true and sets `directory` (absolute, cleaned) when
// the user confirms; otherwise `directory` is left as it was.
bool SelectDirectory(QString& directory, unsigned options, int helpContext);

}  // namespace gardix::platform::ui
