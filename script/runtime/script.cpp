/*
 * Keeps a script's named items in the order added, with a hash table of indexes over them, and
 * compiles and runs the program that uses them. Lookups start in one script and may climb through
 * its parents, which is how routine code reaches outer names. Compile fills the error fields and,
 * through the parser, the program; Execute runs the main block, while CallFunction enters a single
 * routine. Compiled statements refer to items, so the main block is dropped before items are
 * freed.
 */
#include "script/runtime/script.h"

#include <algorithm>

#include "platform/text_lines.h"
#include "script/parser/il_parser.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/statements.h"

AnsiString TfsLines::Text() const {
    return JoinLines<char>(FLines, [](const AnsiString& l) -> const AnsiString& { return l; });
}

// Replaces all lines. The text must not point into the current lines, since they are freed before
// it is read.
void TfsLines::SetText(std::string_view text) {
    FLines.clear();
    SplitLines(text, [this](std::string_view line) { FLines.emplace_back(line); });
}

void* fsModuleOwnerTag() {
    // Only the address matters: it is unique in the process, so it can't equal a tag made from
    // another object.
    static char tag;
    return &tag;
}

TfsScript::TfsScript() = default;

TfsScript::~TfsScript() {
    // Statements refer to items: they go first.
    FMain.reset();
    // With the table empty, Find returns null instead of following indexes to items already
    // destroyed.
    FTable.clear();
    while (!FItems.empty()) FItems.pop_back();
}

// ---- items ----

void TfsScript::Index(int32_t entry) {
    const TEntry& e = FItems[static_cast<size_t>(entry)];
    // The table size is a power of two, so the mask acts as a modulo: in 16 slots, hash 35 starts
    // at slot 3, and slot 15 wraps to 0. The probe ends because at least half the slots stay free.
    const size_t mask = FTable.size() - 1;
    for (size_t i = e.Hash & mask;; i = (i + 1) & mask) {
        int32_t& slot = FTable[i];
        // A newer entry of a name takes the older one's place and hides it.
        if (slot < 0 || SameText(FItems[static_cast<size_t>(slot)].Key, e.Key)) {
            slot = entry;
            return;
        }
    }
}

void TfsScript::Reindex() {
    // Gives at least two slots per item: 8 items fit in 16, 9 need 32.
    size_t size = 16;
    while (size < FItems.size() * 2) size *= 2;
    FTable.assign(size, -1);
    // Replays oldest to newest, so that the last item of a name wins.
    for (size_t i = 0; i < FItems.size(); ++i) Index(static_cast<int32_t>(i));
}

void TfsScript::Append(TEntry entry) {
    FItems.push_back(std::move(entry));
    // The first item also lands here, as 2 > 0, and creates the table.
    if (FItems.size() * 2 > FTable.size()) Reindex();
    else Index(static_cast<int32_t>(FItems.size() - 1));
}

TfsItemList* TfsScript::Add(const AnsiString& name, std::unique_ptr<TfsItemList> item) {
    TfsItemList* raw = item.get();
    if (auto* v = dynamic_cast<TfsCustomVariable*>(raw)) v->OwnerTag = OwnerTag;
    // Order matters for the tag: later changes to OwnerTag don't affect entries already stored.
    Append(TEntry{name, raw, std::move(item), OwnerTag, TextHash(name)});
    return raw;
}

void TfsScript::AddRef(const AnsiString& name, TfsItemList* item) {
    // The null owner means that removing the entry drops the name but leaves the item alive.
    Append(TEntry{name, item, nullptr, OwnerTag, TextHash(name)});
}

TfsItemList* TfsScript::Find(std::string_view name) const {
    if (FTable.empty()) return nullptr;
    const size_t mask = FTable.size() - 1;
    for (size_t i = TextHash(name) & mask;; i = (i + 1) & mask) {
        const int32_t slot = FTable[i];
        // A free slot proves the name absent. This holds because slots are never freed one by one;
        // removals rebuild the whole table.
        if (slot < 0) return nullptr;
        const TEntry& e = FItems[static_cast<size_t>(slot)];
        if (SameText(e.Key, name)) return e.Item;
    }
}

void TfsScript::Remove(TfsItemList* item) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->Item == item) {
            FItems.erase(it);
            // Erasing shifts the later indexes, so the table is rebuilt. An older item of the same
            // name becomes visible again.
            Reindex();
            return;
        }
}

// An item that is not a variable doesn't end the search; the parent is tried next.
TfsCustomVariable* TfsScript::FindVariable(std::string_view name) const {
    for (const TfsScript* s = this; s; s = s->FParent)
        if (auto* v = dynamic_cast<TfsCustomVariable*>(s->Find(name))) return v;
    return nullptr;
}

TfsCustomVariable* TfsScript::FindLocal(std::string_view name) const {
    return dynamic_cast<TfsCustomVariable*>(Find(name));
}

// The nearest variable of the name decides: if it is not a class, the result is null even when a
// parent has such a class.
TfsClassVariable* TfsScript::FindClass(std::string_view name) const {
    return dynamic_cast<TfsClassVariable*>(FindVariable(name));
}

// Changes the nearest existing variable, possibly a parent's, and declares a new one here only
// when none is found.
void TfsScript::SetVariableValue(const AnsiString& name, const Variant& value) {
    if (TfsCustomVariable* v = FindVariable(name)) {
        v->SetValue(value);
        return;
    }
    DeclareVariable(name, "Variant", value);
}

Variant TfsScript::GetVariableValue(std::string_view name) const {
    TfsCustomVariable* v = FindVariable(name);
    return v ? v->GetValue() : Variant::Null();
}

void TfsScript::ClearItems(const std::function<bool(const TEntry&)>& which) {
    // The main block goes whichever items are chosen, so the script must be compiled again before
    // Execute has anything to run.
    FMain.reset();
    FCodeLines.clear();
    // Newest first, so that items made late (hidden variables, accessors)
    // go before those they may refer to.
    std::vector<std::unique_ptr<TfsItemList>> doomed;
    std::vector<TEntry> kept;
    kept.reserve(FItems.size());
    for (TEntry& e : FItems) {
        if (which(e)) {
            if (e.Owned) doomed.push_back(std::move(e.Owned));
        } else {
            kept.push_back(std::move(e));
        }
    }
    // The list and table are consistent again before any chosen owned item is destroyed.
    FItems = std::move(kept);
    Reindex();
    while (!doomed.empty()) doomed.pop_back();
}

void TfsScript::Clear() {
    void* modules = fsModuleOwnerTag();
    ClearItems([modules](const TEntry& e) { return e.Tag != modules; });
    ErrorMessage.clear();
    ErrorPosition.clear();
    ErrorUnitName.clear();
}

// A null owner selects the items added while no tag was set.
void TfsScript::ClearItemsOf(void* owner) {
    ClearItems([owner](const TEntry& e) { return e.Tag == owner; });
}

// ---- compile and run ----

bool TfsScript::Compile() {
    // Success is judged by an empty message at the end, so an old one must not survive.
    ErrorMessage.clear();
    ErrorPosition.clear();
    ErrorUnitName.clear();
    TfsILParser parser(this);
    parser.LoadLanguage(SyntaxType);
    if (!parser.BuildIL()) {
        if (ErrorMessage.empty()) ErrorMessage = "Syntax error";
        return false;
    }
    parser.BuildProgram();
    return ErrorMessage.empty();
}

TfsScript* TfsScript::MainProgram() {
    TfsScript* s = this;
    while (!s->IsMainProgram && s->FParent) s = s->FParent;
    return s;
}

void TfsScript::RefreshLineHook() {
    // Caches the answer for the run; assigning OnRunLine later doesn't update it.
    LineHook = false;
    for (TfsScript* s = this; s; s = s->FParent)
        if (s->OnRunLine) {
            LineHook = true;
            return;
        }
}

void TfsScript::Execute() {
    // A stop request left from an earlier run would otherwise still be set.
    Flags = 0;
    Running = true;
    IsMainProgram = true;
    RefreshLineHook();
    RuntimeErrorPos.clear();
    RuntimeErrorUnit.clear();
    fsResetRuntimeError();
    try {
        if (FMain) FMain->RunList();
    } catch (...) {
        fsTakeRuntimeError(RuntimeErrorPos, RuntimeErrorUnit);
        Flags = 0;
        Running = false;
        throw;
    }
    Flags = 0;
    Running = false;
}

void TfsScript::Terminate() {
    // Only raises flags, here and in each routine's local script, which has its own; running code
    // stops when it tests them.
    Flags |= sfExit | sfTerminated;
    for (const TEntry& e : FItems)
        if (auto* p = dynamic_cast<TfsProcVariable*>(e.Item)) p->Program()->Terminate();
}

Variant TfsScript::CallFunction(const AnsiString& name, const Variant& arguments) {
    // Works on a copy, so values written back to parameters don't reach the caller.
    Variant args = arguments;
    return CallFunctionByRef(name, args);
}

Variant TfsScript::CallFunctionByRef(const AnsiString& name, Variant& arguments) {
    auto* proc = dynamic_cast<TfsProcVariable*>(FindLocal(name));
    if (!proc) return Variant::Null();
    const bool recursive = proc->Executing;
    // The routine is already running, so its locals are saved for the outer call and restored on
    // both exits.
    if (recursive) proc->SaveLocals();
    Variant result;
    fsResetRuntimeError();
    if (!Running) RefreshLineHook();
    try {
        if (arguments.IsArray()) {
            const Variant::Array& a = arguments.AsArray();
            // Binds only the pairs that exist: with 2 parameters and 3 arguments the third is
            // ignored, and with 1 argument the second parameter is not set.
            for (int i = 0; i < proc->ParamCount() && i < static_cast<int>(a.size()); ++i)
                proc->Params(i)->SetValue(a[static_cast<size_t>(i)]);
        }
        result = proc->GetValue();
        if (arguments.IsArray()) {
            Variant::Array& a = arguments.MutableArray();
            // Copies back every bound parameter, and must do so before RestoreLocals brings back
            // the outer call's values.
            for (int i = 0; i < proc->ParamCount() && i < static_cast<int>(a.size()); ++i)
                a[static_cast<size_t>(i)] = proc->Params(i)->FValue;
        }
    } catch (...) {
        fsTakeRuntimeError(RuntimeErrorPos, RuntimeErrorUnit);
        if (recursive) proc->RestoreLocals();
        throw;
    }
    if (recursive) proc->RestoreLocals();
    return result;
}

Variant TfsScript::Evaluate(const AnsiString& text) {
    TfsScript temp;
    // Parenting to the running routine lets the text use its locals as well as outer names.
    TfsScript* parent = CurrentRoutineProgram ? CurrentRoutineProgram : this;
    temp.SetParentScript(parent);
    temp.SyntaxType = SyntaxType;
    temp.ExtendedIdentChars = ExtendedIdentChars;
    temp.OnGetVarValue = OnGetVarValue;
    // "Integer" serves as a probe: if it can't be seen through the parents, the temporary script
    // loads the basic types itself.
    if (!parent->FindVariable("Integer")) temp.LoadModules();
    AnsiString lang = AnsiLowerCase(SyntaxType);
    AnsiString src;
    if (lang == "r++edizor") src = "Variant fsEvaluateFUNC() { return " + text + "; } {}";
    else if (lang == "zezorazudav") src = "function fsEvaluateFUNC\r\nreturn " + text + "\r\nend function";
    else if (lang == "jscript") src = "function fsEvaluateFUNC() { return (" + text + "); }";
    else src = "function fsEvaluateFUNC: Variant; begin Result := " + text + " end; begin end.";
    temp.Lines = src;
    // Lets the caller tell a returned error text from a string result.
    EvaluationFailed = false;
    if (!temp.Compile()) {
        EvaluationFailed = true;
        return temp.ErrorMessage;
    }
    // NotifyLine climbs from the temporary script to this one, so the handler is taken away during
    // the call and put back even on an exception.
    TfsRunLineEvent saved = std::move(OnRunLine);
    // A moved-from function has an unspecified value, so it is emptied explicitly.
    OnRunLine = nullptr;
    Variant r;
    try {
        r = temp.CallFunction("fsEvaluateFUNC", Variant::Null());
    } catch (...) {
        OnRunLine = std::move(saved);
        throw;
    }
    OnRunLine = std::move(saved);
    return r;
}

void TfsScript::NotifyLine(const AnsiString& unitName, const AnsiString& position) {
    for (TfsScript* s = this; s; s = s->FParent)
        if (s->OnRunLine) {
            // Only the nearest handler is called, and the sender is the script where the line ran,
            // not the handler's owner.
            s->OnRunLine(this, unitName, position);
            return;
        }
}

namespace {
// Reads the leading digits: "12:5" gives 12, and an empty position gives 0.
int LineOf(const AnsiString& position) {
    int line = 0;
    for (char c : position) {
        if (c < '0' || c > '9') break;
        line = line * 10 + (c - '0');
    }
    return line;
}
}  // namespace

void TfsScript::MarkCodeLine(const AnsiString& unitName, const AnsiString& position) {
    std::vector<int>& lines = FCodeLines[unitName];
    int line = LineOf(position);
    // Keeps lines sorted and unique for the binary search in IsCodeLine: adding 5 to 3, 7 gives 3,
    // 5, 7, and adding 7 again changes nothing.
    auto at = std::lower_bound(lines.begin(), lines.end(), line);
    if (at == lines.end() || *at != line) lines.insert(at, line);
}

bool TfsScript::IsCodeLine(int line, const AnsiString& unitName) const {
    // Uses find, so asking about an unknown unit creates no entry and gives false.
    auto it = FCodeLines.find(unitName);
    return it != FCodeLines.end() && std::binary_search(it->second.begin(), it->second.end(), line);
}
