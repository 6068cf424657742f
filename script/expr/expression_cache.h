// TfsExpressionCache: the report's compiler of single expressions. Each
// distinct expression text is compiled once, as a function "fr3fN" of a
// script of its own, and found again by its text.
//
//   TfsExpressionCache cache(&reportScript);
//   AnsiString error;
//   Variant v = cache.Calc("<Dset.\"qty\"> * 1.2", &reportScript, error);
#pragma once

#include <map>

#include "script/runtime/script.h"

class TfsExpressionCache {
public:
    explicit TfsExpressionCache(TfsScript* mainScript);
    // Names resolve through `parent` (the report's script, or the local
    // script of the routine that runs). A compile or run-time error gives
    // Null and the error text.
    Variant Calc(const AnsiString& expression, TfsScript* parent, AnsiString& error);
    void Clear();
    int Count() const { return static_cast<int>(FList.size()); }
    TfsScript& Script() { return FScript; }

private:
    TfsScript* FMain;
    TfsScript FScript;
    std::map<AnsiString, TfsProcVariable*> FList;
};

namespace msg {
inline constexpr const char* ErrorInExpression = "Error in expression";
}  // namespace msg
