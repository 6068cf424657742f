/*
 * Keeps an ordered list of 8-bit strings in one vector. Positions count from zero, and a bad one
 * raises EStringListError before the vector is touched. Lookup goes through SameText and so
 * follows the current ANSI code page, while whole texts are split into lines and joined again by
 * the shared line helpers.
 */
#include "platform/string_list.h"

#include "platform/exception.h"
#include "platform/text_lines.h"

namespace {
[[noreturn]] void OutOfBounds(int index) {
    throw EStringListError(Format("List index out of bounds (%d)", {IntToStr(index)}));
}
}  // namespace

const AnsiString& TStringList::Strings(int index) const {
    if (index < 0 || index >= Count()) OutOfBounds(index);
    return FItems[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const AnsiString& s) {
    if (index < 0 || index >= Count()) OutOfBounds(index);
    FItems[static_cast<size_t>(index)] = s;
}

int TStringList::Add(const AnsiString& s) {
    FItems.push_back(s);
    return Count() - 1;
}

void TStringList::Insert(int index, const AnsiString& s) {
    // Count() itself is accepted here, unlike in the other checks, so inserting at the end
    // appends.
    if (index < 0 || index > Count()) OutOfBounds(index);
    FItems.insert(FItems.begin() + index, s);
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count()) OutOfBounds(index);
    FItems.erase(FItems.begin() + index);
}

int TStringList::IndexOf(std::string_view s) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i], s)) return static_cast<int>(i);
    return -1;
}

AnsiString TStringList::Text() const {
    return JoinLines<char>(FItems, [](const AnsiString& s) -> const AnsiString& { return s; });
}

void TStringList::SetText(std::string_view text) {
    FItems.clear();
    SplitLines(text, [this](std::string_view line) { FItems.emplace_back(line); });
}
