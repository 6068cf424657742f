// Format of the script library: a text with percent placeholders filled
// from an array of values, under the user's format settings.
//
//   %[index:][-][width][.precision]type   type: d u x e f g n m p s
//
// index, width and precision may be '*', taken from the next argument.
#pragma once

#include <string_view>

#include "platform/format_settings.h"
#include "platform/strings.h"
#include "platform/variant.h"

namespace msg {
inline constexpr const char* InvalidFormat = "Format '%s' invalid or incompatible with argument";
inline constexpr const char* ArgumentMissing = "No argument for format '%s'";
}  // namespace msg

namespace lib {

// Placeholder values are taken by kind: integers for d u x p and the stars,
// floating values (double, currency, date) for e f g n m, text for s (where
// an empty or Null value is the empty text). A string argument is cut to
// its first 255 characters. A bad placeholder, a value of the wrong kind or
// too few values raise EConvertError.
AnsiString Format(std::string_view fmt, const Variant::Array& args, const TFormatSettings& fs = FormatSettings());

}  // namespace lib
