#pragma once
// Modal results, and the dynamic properties a message box made by MessageDlg
// carries: the forms set them, and whatever drives the dialogs from outside
// (the GUI driver of the tests and the demo's tour) reads them.
namespace gardix::platform::ui {

enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
  mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8,
};

// On each button of the box: the TModalResult it answers.
inline constexpr char kModalResultProperty[] = "gardixModalResult";
// On the box: its TMsgDlgType.
inline constexpr char kMsgDlgTypeProperty[] = "gardixMsgDlgType";

}  // namespace gardix::platform::ui
