// The process-wide list of script languages: a name and its grammar text
// each, in registration order. Lookups by name ignore case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"

// Adds a language; an existing entry of that name (ignoring case) keeps its
// place and gets the new text.
void RegisterLanguage(const AnsiString& name, const AnsiString& grammarText);

// The grammar text of a language; raises "Language '%s' not found".
AnsiString LanguageGrammar(const AnsiString& name);

// Clears `list` and fills it with the names in registration order, leaving
// out names that begin with "@".
void LanguageList(std::vector<AnsiString>& list);

// The four built-in languages in their fixed order, with the grammar texts
// compiled into the program.
struct TBuiltinLanguage {
    const char* Name;
    std::string_view Grammar;
};
const std::vector<TBuiltinLanguage>& BuiltinLanguages();

// Registers the four built-in languages in their fixed order. Called once by
// the registry at its first use (any of the functions above); thread-safe.
void RegisterBuiltinLanguages();
