// The core module's functions (TfsSysFunctions) as the interpreter will
// register them: their declaration texts and categories in registration
// order, and one call by upper-case name over variant parameters.
#pragma once

#include <span>
#include <string_view>

#include "platform/format_settings.h"
#include "platform/variant.h"

namespace lib {

struct TfsFunctionDecl {
    const char* Declaration;  // exactly as registered
    const char* Category;     // "ctConv", "ctFormat", ...
};

// Every function of the core module, in registration order.
std::span<const TfsFunctionDecl> SysFunctionDecls();

// Calls the function named `upperName` (the routine's name in upper case)
// with its parameters as the interpreter passes them; var parameters are
// written back into `params`. Parameters are converted as the
// declarations say: integers truncated to 32 bits, floating values to
// double, texts to 8-bit strings. Raises the library's errors; returns
// false when the name is none of this module's.
bool CallSysFunction(std::string_view upperName, Variant::Array& params, Variant& result,
                     const TFormatSettings& fs = FormatSettings());

}  // namespace lib
