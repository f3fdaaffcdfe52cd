/*
 * Holds English texts for the component's numbered messages in one constant array and hands it to
 * the string-table layer under kMessageContext. EnsureMessageTable has to run before a text is
 * looked up by its number. Placeholders are filled by position, so an entry must keep the count
 * and order of %s that its callers pass. The array's size is written out: an entry added without
 * raising 93 does not compile, and a size above the entries given leaves blank ones at the end.
 * Event texts follow the order of accounts::Event: index 5 is SFirstEvent + 5 = 32089, "Password
 * changed".
 */
#include "component/gardixres.h"

#include <array>
#include <mutex>

#include "platform/ui/StringTable.h"

namespace gardix {
namespace {

using platform::ui::StringEntry;

// English source texts; a translation replaces them by (context, text, number).
constexpr std::array<StringEntry, 93> kMessages{{
    {SMissingTableName, "Missing property TableName in %s"},
    {SMissingTableDir, "Missing property Tabledir in %s"},
    {SCouldNotOpenTable, "Could not open table %s in %s"},
    {SInvalidPassword, "Invalid password"},
    {SInvalidUserName, "Invalid user name"},
    {SPasswordChanged, "Password changed"},
    {SPasswordNotChanged, "It was not possible to change password"},
    {SPasswordConfirmDiffers, "Password for conference differs of the first"},
    {SNewUserCreated, "New user has been created"},
    {SUserAlreadyExists, "User already exists"},
    {SCannotAddUser, "Imposible to add new user"},
    {SConfirmDeleteUser, "You want really eliminate user %s ?"},
    {SUserDeleted, "User was eliminated"},
    {SConfirmPasswordCaption, "Confirm"},
    {SChangePasswordCaption, "Change Password"},
    {SConfirmCancelPasswordChange, "You want to cancel the change of password ?"},
    {SNewUserTitle, "New User"},
    {SNewUserNameLabel, "Enter the new &user name"},
    {SNewUserPasswordLabel, "Enter the &password"},
    {SNewUserPasswordAgainLabel, "Enter the &password again"},
    {SNewUserRealNameLabel, "Enter the &real name of the new user"},
    {SNewUserOk, "Ok"},
    {SNewUserCancel, "Cancel"},
    {SUsersAdmTitle, "Users Administration"},
    {SUsersAdmIndexLabel, "&Index"},
    {SColumnUserName, "User Name"},
    {SColumnRealName, "Real Name"},
    {SColumnPassword, "Password (Encrypted)"},
    {SColumnCode, "Code"},
    {SColumnAccessLevel, "Access Level"},
    {STabUsersData, "Users' Data"},
    {STabUsersList, "Users' List"},
    {SDataUserNameLabel, "User Name"},
    {SDataRealNameLabel, "Real Name"},
    {SDataPasswordLabel, "Password (Encrypted)"},
    {SDataNewPasswordLabel, "New Password (Decrypted)"},
    {SDataCodeLabel, "Code"},
    {SDataAccessLevelLabel, "Access Level"},
    {SDataChangePasswordButton, "Change Password"},
    {SToolNewUser, "New User"},
    {SToolChangeData, "Change Data"},
    {SToolChangeAccess, "Change Access"},
    {SToolDeleteUser, "Delete User"},
    {SToolAccessLevels, "Access Levels"},
    {SToolExit, "Exit"},
    {SLoginTitle, "Access to the system"},
    {SLoginUserNameLabel, "Enter your user &name:"},
    {SLoginPasswordLabel, "Enter your &password"},
    {SLoginOk, "Ok"},
    {SLoginCancel, "Cancel"},
    {SChangePwdTitle, "Changing Password"},
    {SChangePwdOldLabel, "Enter your old &password:"},
    {SChangePwdNewLabel, "Enter your &new password"},
    {SChangePwdAgainLabel, "Enter your new password &again"},
    {SChangePwdOk, "Ok"},
    {SChangePwdCancel, "Cancel"},
    {SOrderByUserName, "by User Name"},
    {SOrderByRealName, "by Real Name"},
    {SOrderByAccessLevel, "by Access Level"},
    {SLevel, "Level"},
    {SNoAccess, "No Access"},
    {SConfirmDiscardChange, "You want to discard the changes of this user ?"},
    {SNameHoldsControlCharacter, "The field \"%s\" holds a control character (a tab, a line break or the like)."},
    {SLoginWaiting, "Too many failed logins for this user. Try again after %s."},
    {SAccountLocked, "This account is locked after too many failed logins. An administrator can unlock it."},
    {SLockedSince, "Locked since %s (%s failures)"},
    {SUnlockButton, "&Unlock"},
    {SNoAccountTables, "No limit on failed logins, no audit trail: gardixsetup --upgrade-table adds them."},
    {SPolicyLine, "Failed logins: after %s in a row, waits of %s s doubling to %s s; locked after %s."},
    {SBookkeepingFailed, "Failed logins or the audit trail could not be written to the table."},
    {STrailPastRetention, "The audit trail holds rows older than %s days: gardixsetup --audit --prune removes them."},
    {STabLog, "Log"},
    {SLogTime, "Time"},
    {SLogEvent, "Event"},
    {SLogBy, "By"},
    {SLogWorkstation, "Workstation"},
    {SLogDetail, "Detail"},
    {SFirstEvent + 0, "Login accepted"},
    {SFirstEvent + 1, "Login refused: unknown user name"},
    {SFirstEvent + 2, "Login refused: wrong password"},
    {SFirstEvent + 3, "Login refused: waiting after failures"},
    {SFirstEvent + 4, "Login refused: locked"},
    {SFirstEvent + 5, "Password changed"},
    {SFirstEvent + 6, "User added"},
    {SFirstEvent + 7, "User changed"},
    {SFirstEvent + 8, "User deleted"},
    {SFirstEvent + 9, "Access level changed"},
    {SFirstEvent + 10, "User unlocked"},
    {SFirstEvent + 11, "Table created"},
    {SFirstEvent + 12, "Table password changed"},
    {SFirstEvent + 13, "Table upgraded"},
    {SFirstEvent + 14, "Policy changed"},
    {SFirstEvent + 15, "Old rows removed"},
}};

}  // namespace

// Registration happens on demand, not at load, so code that shows one of these texts calls this
// first. With std::call_once the first caller registers while callers on other threads wait until
// it is done; later calls return at once, so two windows that both call it register the table a
// single time. If registering throws, the flag stays unset, the exception reaches that caller and
// the next call tries again. The lambda needs no capture because the array and the context are at
// namespace scope, where they outlast this call.
void EnsureMessageTable() {
  static std::once_flag once;
  std::call_once(once, [] { platform::ui::RegisterStringTable(kMessageContext, kMessages); });
}

}  // namespace gardix
