#pragma once
// The users table as both deliverables see it: names, widths, indexes, levels.
#include <cstdint>
#include <string_view>

namespace gardix::users {

inline constexpr std::string_view kFieldUserName = "User Name";
inline constexpr std::string_view kFieldRealName = "Real Name";
inline constexpr std::string_view kFieldPassword = "Password";
inline constexpr std::string_view kFieldUserId = "UserId";
inline constexpr std::string_view kFieldAccess = "Access";

inline constexpr std::string_view kIndexByAccessLevel = "by Access Level";
inline constexpr std::string_view kIndexByRealName = "by Real Name";

// IndexFieldNames that select the three orders
inline constexpr std::string_view kOrderUserName = "User Name";
inline constexpr std::string_view kOrderRealName = "Real Name";
inline constexpr std::string_view kOrderAccessLevel = "Access;User Name";

inline constexpr std::string_view kMasterUserName = "master";
inline constexpr std::string_view kMasterFilter = "[User Name]<>'master'";

inline constexpr int kUserNameWidth = 10;
inline constexpr int kRealNameWidth = 40;
// Holds an Argon2id PHC string (about 97 characters), not the plain password.
inline constexpr int kPasswordFieldWidth = 128;
// What a user may type as a password.
inline constexpr int kPlainPasswordMaxLength = 10;

inline constexpr std::string_view kLanguageDriver = "intl850";

inline constexpr std::int32_t kLevelMaster = -1;
inline constexpr std::int32_t kLevelMin = 0;
inline constexpr std::int32_t kLevelMax = 9;
inline constexpr std::int32_t kLevelNoAccess = 10;

}  // namespace gardix::users
