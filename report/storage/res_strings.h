// The message table: every user-visible text of the report side, looked up
// by key. The table is an XML document compiled into the program (root
// "Resources" with a CodePage, "StrRes" elements with Name and Text).
#pragma once

#include <map>
#include <string_view>

#include "platform/strings.h"

class TStream;

class TfrxResources {
public:
    // The texts of a table document; CodePage "65001" means UTF-8 text,
    // 1251 or 1252 that code page. Texts are kept in the ANSI code page.
    void LoadFromStream(TStream& Stream);
    // The text of Key; a missing key yields the key itself, without a
    // leading "!".
    AnsiString Get(std::string_view Key) const;
    void Set(std::string_view Key, std::string_view Text);
    int Count() const { return static_cast<int>(FTexts.size()); }

private:
    std::map<AnsiString, AnsiString, std::less<>> FTexts;
};

// The process-wide table, loaded once on first use (thread-safe).
const TfrxResources& frxResources();
AnsiString frxResourceText(const AnsiString& Key);
