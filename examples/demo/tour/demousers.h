#pragma once
// Demo users, written straight into a users table made by gardixsetup, so the
// demo has someone besides "master" to log in as.
#include <QString>

namespace demo {

struct DemoUser {
  const char* userName;
  const char* realName;
  const char* password;
  int access;
};

inline constexpr DemoUser kDemoUsers[] = {
    {"ana", "Ana Lima", "girassol-no-quintal", 3},
    {"bruno", "Bruno Costa", "ponte-velha-ao-sul", 7},
    {"carla", "Aline Carla Souza", "farol-de-pedra-azul", 1},
};

// Adds the users that are not in <directory>/<tableName> yet; returns how many
// were added. Engine errors are raised.
int AddDemoUsers(const QString& directory, const QString& tableName, const QString& tablePassword);

}  // namespace demo
