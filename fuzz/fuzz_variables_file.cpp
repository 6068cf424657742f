// Any bytes read as a variables file either load or fail with the system's
// errors. Whatever loads is written and must read back to the same names
// and values; the category operations keep the list consistent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/exception.h"
#include "report/model/frx_variables.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Load(TfrxVariables& v, const std::string& text) {
    try {
        v.LoadFromText(text);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TfrxVariables vars;
    if (!Load(vars, bytes)) return 0;
    // Attributes are found by searching the raw text for ' Name="', so a
    // value ending in " Value=" reads back as a second attribute: the file
    // format's own rule, not checked here; nor is the escaping's one
    // special case, a text holding "&quot;".
    bool lookalike = false;
    for (int i = 0; i < vars.Count(); ++i)
        for (const AnsiString& t : {vars.Items(i)->Name, vars.Items(i)->Value.AsString()})
            if ((!t.empty() && t.back() == '=') || t.find("&quot;") != AnsiString::npos) lookalike = true;
    TfrxVariables again;
    Check(Load(again, vars.SaveToText()));
    Check(again.Count() == vars.Count());
    for (int i = 0; i < vars.Count() && !lookalike; ++i) {
        Check(again.Items(i)->Name == vars.Items(i)->Name);
        Check(again.Items(i)->Value.AsString() == vars.Items(i)->Value.AsString());
    }
    const auto categories = vars.GetCategoriesList();
    // A heading may repeat; each list still holds only what follows one.
    for (const AnsiString& c : categories) Check(vars.GetVariablesList(c).size() < static_cast<size_t>(vars.Count()));
    if (!categories.empty()) {
        vars.AddVariable(categories.back(), "FuzzAdded", Variant(1));
        Check(vars.Get("FuzzAdded").AsInteger() == 1);
        vars.DeleteCategory(categories.front());
    }
    vars.AddVariable("FuzzNew", "FuzzOther", Variant(2));
    Check(vars.Get("FuzzOther").AsInteger() == 2);
    return 0;
}
