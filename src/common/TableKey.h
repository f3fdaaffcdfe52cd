#pragma once
// The store key of a users table, derived from the table password in one place for
// every program: if two derivations drifted, tables one program makes would stop
// opening in the other. See docs/formats.md, "4. Key derivation".
#include <string>
#include <string_view>

namespace gardix {

// The scrambled bytes of the password's UTF-8 text, every byte counting whatever the
// length. Below 256 bytes it is exactly Scramble, so existing tables keep opening.
// Empty only for an empty password: a given password never yields a plain table.
std::string TableKey(std::string_view passwordUtf8);

// The password's UTF-8 text back from its key.
std::string TablePasswordOf(std::string_view key);

}  // namespace gardix
