// TfsSysFunctions: the core module, first in the module registry. It
// declares the standard types, the constants True, False, nil, Null and the
// variant kind codes, the engine's string and array accessors, the class
// TObject, the variables that try statements fill and the core functions:
// their declaration texts, categories and descriptions in registration
// order, each called by upper-case name over variant parameters.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "platform/format_settings.h"
#include "platform/variant.h"
#include "script/runtime/host_binding.h"

namespace lib {

struct TfsFunctionDecl {
    const char* Declaration;  // exactly as registered
    const char* Category;     // "ctConv", "ctFormat", ...
    const char* Description;  // the designer's text for the function
};

// Every function of the core module, in registration order.
std::span<const TfsFunctionDecl> SysFunctionDecls();

// The display text of a category key ("ctDate" gives "Date and Time"); an
// unknown key gives itself.
const char* CategoryText(std::string_view key);

// Calls the function named `upperName` (the routine's name in upper case)
// with its parameters as the interpreter passes them; var parameters are
// written back into `params`. Parameters are converted as the
// declarations say: integers truncated to 32 bits, floating values to
// double, texts to 8-bit strings. Raises the library's errors; returns
// false when the name is none of this module's.
bool CallSysFunction(std::string_view upperName, Variant::Array& params, Variant& result,
                     const TFormatSettings& fs = FormatSettings());

}  // namespace lib

class TfsSysFunctions : public TfsRTTIModule {
public:
    explicit TfsSysFunctions(TfsScript* script);
};

std::unique_ptr<TfsRTTIModule> fsCreateSysFunctions(TfsScript* script);
