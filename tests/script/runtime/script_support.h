// Compiling and running small scripts in tests: the core module loaded and
// a WriteLn that collects its lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/date_format.h"
#include "platform/format_settings.h"
#include "platform/number_format.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

struct ScriptRun {
    bool compiled = false;
    std::string error, pos;   // compile error
    std::string out;          // WriteLn lines, each ended by "\n"
    std::string raised;       // message of an uncaught run-time error
    std::string raisedPos;
};

inline void DeclareWriteLn(TfsScript& s, std::string& out) {
    s.DeclareMethod("procedure WriteLn(S: Variant)", [&out](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
        out += VarToStr(a[0]) + "\n";
        return Variant::Null();
    });
}

// Fixed Russian-style settings, as the defaults of the platform.
inline void UseTestFormats() {
    FormatSettings().DecimalSeparator = ',';
}

inline ScriptRun RunScript(const std::string& language, const std::string& source,
                           const std::function<void(TfsScript&)>& setup = {}, TfsScript* keep = nullptr) {
    UseTestFormats();
    ScriptRun r;
    std::unique_ptr<TfsScript> own;
    TfsScript* s = keep;
    if (!s) {
        own = std::make_unique<TfsScript>();
        s = own.get();
    }
    s->LoadModules();
    DeclareWriteLn(*s, r.out);
    if (setup) setup(*s);
    s->SyntaxType = language;
    s->Lines = source;
    r.compiled = s->Compile();
    r.error = s->ErrorMessage;
    r.pos = s->ErrorPosition;
    if (!r.compiled) return r;
    try {
        s->Execute();
    } catch (const Exception& e) {
        r.raised = e.Message();
        r.raisedPos = s->RuntimeErrorPos;
    }
    return r;
}

inline const char* const kLanguages[] = {"RiroreVazuru", "R++Edizor", "ZezorAzudav", "JScript"};

// The four languages by their short names in case tables.
inline const char* const P = "RiroreVazuru";
inline const char* const C = "R++Edizor";
inline const char* const B = "ZezorAzudav";
inline const char* const J = "JScript";

// A program and the lines it writes.
struct ScriptCase {
    const char* language;
    const char* source;
    const char* out;
};

// Each case compiles, runs without an uncaught error and writes its lines.
inline void RunScriptCases(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.source);
        ScriptRun r = RunScript(c.language, c.source);
        ASSERT_TRUE(r.compiled) << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, "");
        EXPECT_EQ(r.out, c.out);
    }
}

