// An ordered list of 8-bit strings (script texts, guides, descriptions).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/strings.h"

class TStringList : public TPersistent {
public:
    TStringList() = default;
    TStringList(std::initializer_list<AnsiString> lines) : FItems(lines) {}
    const char* ClassName() const override { return "TStringList"; }

    int Count() const { return static_cast<int>(FItems.size()); }
    const AnsiString& Strings(int index) const;  // EStringListError when out of range
    void Put(int index, const AnsiString& s);
    int Add(const AnsiString& s);
    void Insert(int index, const AnsiString& s);
    void Delete(int index);
    void Clear() { FItems.clear(); }
    int IndexOf(std::string_view s) const;  // ignoring case; -1 when none
    void Assign(const TStringList& source) { FItems = source.FItems; }

    // Each line followed by CR LF.
    AnsiString Text() const;
    // Splits at CR LF, lone CR and lone LF; a final line break adds no line.
    void SetText(std::string_view text);

    const std::vector<AnsiString>& Lines() const { return FItems; }
    bool operator==(const TStringList& o) const { return FItems == o.FItems; }

private:
    std::vector<AnsiString> FItems;
};
