/*
 * Keeps the process-wide language list in one vector behind one mutex and fills it with the
 * built-ins the first time any public function runs. Each of those functions calls EnsureBuiltins
 * before it takes the lock, because filling the list goes back through RegisterLanguage, which
 * locks the same non-recursive mutex. Searches are linear and compare with SameText.
 */
#include "script/parser/language_registry.h"

#include <mutex>

#include "platform/exception.h"

namespace {
struct TLanguage {
    AnsiString Name;
    AnsiString Grammar;
};

std::mutex& RegistryLock() {
    static std::mutex m;
    return m;
}

std::vector<TLanguage>& Languages() {
    static std::vector<TLanguage> list;
    return list;
}

// RegisterBuiltinLanguages calls RegisterLanguage from inside the one-time
// initialisation: that nested call must not wait for itself.
thread_local bool tRegisteringBuiltins = false;

// If registration throws, call_once leaves the flag unset, so the next use tries again. Names
// already added are then overwritten, not duplicated.
void EnsureBuiltins() {
    static std::once_flag once;
    if (tRegisteringBuiltins) return;
    std::call_once(once, [] {
        tRegisteringBuiltins = true;
        try {
            RegisterBuiltinLanguages();
        } catch (...) {
            tRegisteringBuiltins = false;
            throw;
        }
        tRegisteringBuiltins = false;
    });
}
}  // namespace

void RegisterLanguage(const AnsiString& name, const AnsiString& grammarText) {
    EnsureBuiltins();
    std::lock_guard<std::mutex> lock(RegistryLock());
    for (TLanguage& l : Languages())
        if (SameText(l.Name, name)) {
            l.Grammar = grammarText;
            return;
        }
    Languages().push_back({name, grammarText});
}

// Returns a copy, so a later RegisterLanguage cannot change the text under the caller.
AnsiString LanguageGrammar(const AnsiString& name) {
    EnsureBuiltins();
    std::lock_guard<std::mutex> lock(RegistryLock());
    for (const TLanguage& l : Languages())
        if (SameText(l.Name, name)) return l.Grammar;
    throw Exception(Format("Language '%s' not found", {name}));
}

void LanguageList(std::vector<AnsiString>& list) {
    EnsureBuiltins();
    std::lock_guard<std::mutex> lock(RegistryLock());
    list.clear();
    for (const TLanguage& l : Languages())
        if (l.Name.empty() || l.Name[0] != '@') list.push_back(l.Name);
}
