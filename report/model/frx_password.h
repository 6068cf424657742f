// The report password as templates store it. Templates written here hold a
// salted PBKDF2-HMAC-SHA256 hash ("$pbkdf2-sha256$iterations$salt$hash",
// hex), so the file does not give the password away; templates with the
// older scrambled form (every code lowered by a fixed amount) still load.
// The password only gates opening the template in this program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/strings.h"

inline constexpr const char* kPasswordHashMark = "$pbkdf2-sha256$";

bool frxIsPasswordHash(std::string_view Stored);
// The in-memory form of a stored password: the hash as it is, a scrambled
// password unscrambled.
AnsiString frxReadStoredPassword(std::string_view Stored);
// The form to write: a hash of a typed password with a new salt (a hash
// stays as it is).
AnsiString frxStoredPasswordForm(std::string_view Password, int Iterations = 60000);
// The older form, still read: every code lowered by kScrambleShift.
AnsiString frxScramblePassword(std::string_view Password);
// Whether Answer opens a report whose password is Stored (either form).
bool frxPasswordMatches(std::string_view Stored, std::string_view Answer);

std::string frxSha256(std::string_view Data);
std::string frxPbkdf2Sha256(std::string_view Password, std::string_view Salt, int Iterations, size_t Length);
