// Edit masks: FormatMaskText lays a value out by a mask such as
// "!(999) 000-0000;0;_" (mask; whether the value holds the literals; the
// blank character).
#pragma once

#include <string_view>

#include "platform/format_settings.h"
#include "platform/strings.h"

namespace lib {

// Mask characters: L l A a C c 0 9 # take a character of the value, '!'
// right-aligns the value, '>' '<' "<>" are case directives, '\' quotes the
// next character, ':' and '/' are the time and date separators, '_' a
// blank; anything else is a literal. Missing characters become blanks.
AnsiString FormatMaskText(std::string_view editMask, std::string_view value,
                          const TFormatSettings& fs = FormatSettings());

}  // namespace lib
