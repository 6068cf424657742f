#include "platform/string_list.h"

#include "platform/exception.h"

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
    size_t n = 0;
    for (const auto& s : FItems) n += s.size() + 2;
    AnsiString out;
    out.reserve(n);
    for (const auto& s : FItems) {
        out += s;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    FItems.clear();
    size_t start = 0, i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            FItems.emplace_back(text.substr(start, i - start));
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) FItems.emplace_back(text.substr(start));
}
