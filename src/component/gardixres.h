#pragma once
// The component's numbered texts: messages, exception texts, captions and list
// entries. Look a text up with LoadStr/FmtStr at the moment of use, never keep it.
namespace gardix {

// Exception texts
inline constexpr int SMissingTableName = 32000;   // %s: component name
inline constexpr int SMissingTableDir = 32001;    // %s: component name
inline constexpr int SCouldNotOpenTable = 32002;  // %s: table name, %s: database path

// Messages
inline constexpr int SInvalidPassword = 32003;
inline constexpr int SInvalidUserName = 32004;
inline constexpr int SPasswordChanged = 32005;
inline constexpr int SPasswordNotChanged = 32006;
inline constexpr int SPasswordConfirmDiffers = 32007;
inline constexpr int SNewUserCreated = 32008;
inline constexpr int SUserAlreadyExists = 32009;
inline constexpr int SCannotAddUser = 32010;
inline constexpr int SConfirmDeleteUser = 32011;  // %s: user name
inline constexpr int SUserDeleted = 32012;
inline constexpr int SConfirmPasswordCaption = 32013;  // must differ from the two below
inline constexpr int SChangePasswordCaption = 32014;
inline constexpr int SConfirmCancelPasswordChange = 32015;

// New-user dialog
inline constexpr int SNewUserTitle = 32016;
inline constexpr int SNewUserNameLabel = 32017;
inline constexpr int SNewUserPasswordLabel = 32018;
inline constexpr int SNewUserPasswordAgainLabel = 32019;
inline constexpr int SNewUserRealNameLabel = 32020;
inline constexpr int SNewUserOk = 32021;
inline constexpr int SNewUserCancel = 32022;

// Users administration window
inline constexpr int SUsersAdmTitle = 32023;
inline constexpr int SUsersAdmIndexLabel = 32024;
inline constexpr int SColumnUserName = 32025;
inline constexpr int SColumnRealName = 32026;
inline constexpr int SColumnPassword = 32027;
inline constexpr int SColumnCode = 32028;
inline constexpr int SColumnAccessLevel = 32029;
inline constexpr int STabUsersData = 32030;
inline constexpr int STabUsersList = 32031;
inline constexpr int SDataUserNameLabel = 32032;
inline constexpr int SDataRealNameLabel = 32033;
inline constexpr int SDataPasswordLabel = 32034;
inline constexpr int SDataNewPasswordLabel = 32035;
inline constexpr int SDataCodeLabel = 32036;
inline constexpr int SDataAccessLevelLabel = 32037;
inline constexpr int SDataChangePasswordButton = 32038;
inline constexpr int SToolNewUser = 32039;
inline constexpr int SToolChangeData = 32040;
inline constexpr int SToolChangeAccess = 32041;
inline constexpr int SToolDeleteUser = 32042;
inline constexpr int SToolAccessLevels = 32043;
inline constexpr int SToolExit = 32044;

// Login dialog
inline constexpr int SLoginTitle = 32045;
inline constexpr int SLoginUserNameLabel = 32046;
inline constexpr int SLoginPasswordLabel = 32047;
inline constexpr int SLoginOk = 32048;
inline constexpr int SLoginCancel = 32049;

// Change-password dialog
inline constexpr int SChangePwdTitle = 32050;
inline constexpr int SChangePwdOldLabel = 32051;
inline constexpr int SChangePwdNewLabel = 32052;
inline constexpr int SChangePwdAgainLabel = 32053;
inline constexpr int SChangePwdOk = 32054;
inline constexpr int SChangePwdCancel = 32055;

// List entries: orders, then access levels
inline constexpr int SOrderByUserName = 32056;
inline constexpr int SOrderByRealName = 32057;
inline constexpr int SOrderByAccessLevel = 32058;
inline constexpr int SLevel = 32059;  // followed by a blank and the digit
inline constexpr int SNoAccess = 32060;

// Users administration window, after a refused post
inline constexpr int SConfirmDiscardChange = 32061;

// New User and the data page: a refused name
inline constexpr int SNameHoldsControlCharacter = 32062;  // %s: the field's column title

// Login: failed logins limited across every program on the table
inline constexpr int SLoginWaiting = 32070;  // %s: when the next attempt is checked, in the user's locale
inline constexpr int SAccountLocked = 32071;
// Users administration window: failed logins and the trail
inline constexpr int SLockedSince = 32072;  // %s: when, %s: how many failures
inline constexpr int SUnlockButton = 32073;
inline constexpr int SNoAccountTables = 32074;
inline constexpr int SPolicyLine = 32075;  // %s: threshold, first wait, longest wait, lock after (failures, seconds)
inline constexpr int SBookkeepingFailed = 32076;
inline constexpr int STrailPastRetention = 32077;  // %s: the retention in days
// The Log page: its caption, its column titles (the user's is SColumnUserName), and
// the trail's events in the order of accounts::Event
inline constexpr int STabLog = 32078;
inline constexpr int SLogTime = 32079;
inline constexpr int SLogEvent = 32080;
inline constexpr int SLogBy = 32081;
inline constexpr int SLogWorkstation = 32082;
inline constexpr int SLogDetail = 32083;
inline constexpr int SFirstEvent = 32084;
inline constexpr int SLastEvent = 32099;

// Accounts: disabled and expiring accounts, the password rules, sign-out and the lock
inline constexpr int SAccountDisabled = 32100;
inline constexpr int SMustChangePassword = 32101;
inline constexpr int SNewPasswordSameAsOld = 32102;
inline constexpr int SPasswordTooShort = 32103;  // %s: the least
inline constexpr int SPasswordTooLong = 32104;  // %s: the most
inline constexpr int SPasswordTooLongNormalized = 32105;  // %s: the most
inline constexpr int SPasswordHoldsUserName = 32106;
inline constexpr int SPasswordHoldsRealName = 32107;
inline constexpr int SPasswordHoldsTableName = 32108;
inline constexpr int SPasswordInDictionary = 32109;
inline constexpr int SDictionaryMissing = 32110;
inline constexpr int SAccountDisabledBox = 32111;
inline constexpr int SValidUntilBox = 32112;
inline constexpr int SPasswordPolicyLine = 32113;  // %s: the least, %s: the most
inline constexpr int SPolicyDictionary = 32114;
inline constexpr int SPolicyMustChange = 32115;
inline constexpr int SLockTitle = 32116;
inline constexpr int SLockLine = 32117;  // %s: the user name
inline constexpr int SLockUnlock = 32118;
inline constexpr int SLockAnotherUser = 32119;
inline constexpr int SConfirmIdentityTitle = 32120;
inline constexpr int SConfirmIdentityLine = 32121;  // %s: the user name
// The trail's events after the first sixteen, in the order of accounts::Event
inline constexpr int SFirstLaterEvent = 32122;
inline constexpr int SLastLaterEvent = 32129;

// Directory accounts
inline constexpr int SDirectoryUnreachable = 32130;  // %s: the URI, %s: why
inline constexpr int SDirectoryUntrusted = 32131;  // %s: the URI, %s: why
inline constexpr int SDirectoryFailed = 32132;  // %s: the URI, %s: why
inline constexpr int SDirectoryNotSet = 32133;
inline constexpr int SDirectoryPasswordElsewhere = 32134;
inline constexpr int SDirectoryBox = 32135;
inline constexpr int SDirectoryLine = 32136;  // %s: the URI, %s: the bind template
inline constexpr int SDirectoryLevelsLine = 32137;  // %s: group=level, ...
// The trail's directory events, in the order of accounts::Event
inline constexpr int SFirstDirectoryEvent = 32138;
inline constexpr int SLastDirectoryEvent = 32139;

inline constexpr int SFirstMessage = SMissingTableName;
inline constexpr int SLastMessage = SLastDirectoryEvent;
// Numbers between the first and the last that hold no text (kept for other uses).
inline constexpr bool IsMessageNumber(int id) {
  return id >= SFirstMessage && id <= SLastMessage && !(id > SNameHoldsControlCharacter && id < SLoginWaiting);
}

// The text of the trail's event number `index` (accounts::Event).
inline constexpr int EventMessage(int index) {
  constexpr int first = SLastEvent - SFirstEvent + 1;
  constexpr int later = SLastLaterEvent - SFirstLaterEvent + 1;
  if (index < first) return SFirstEvent + index;
  if (index < first + later) return SFirstLaterEvent + index - first;
  return SFirstDirectoryEvent + index - first - later;
}

// Translation context of the table.
inline constexpr const char* kMessageContext = "GardixRes";

// Registers the table with the string-table layer; safe to call any number of times.
void EnsureMessageTable();

}  // namespace gardix
