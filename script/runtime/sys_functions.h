// TfsSysFunctions: the core module, first in the module registry. It
// declares the standard types, the constants True, False, nil, Null and the
// variant kind codes, the engine's string and array accessors, the class
// TObject and the variables that try statements fill.
#pragma once

#include <memory>

#include "script/runtime/host_binding.h"

class TfsSysFunctions : public TfsRTTIModule {
public:
    explicit TfsSysFunctions(TfsScript* script);
};

std::unique_ptr<TfsRTTIModule> fsCreateSysFunctions(TfsScript* script);
