#include "platform/wide_strings.h"

#include "platform/exception.h"

namespace {

[[noreturn]] void OutOfBounds() { throw EStringListError(msg::WideStringOutOfBounds); }

}  // namespace

const WideString& TWideStrings::Get(int index) const {
    if (index < 0 || index >= Count()) OutOfBounds();
    return FItems[index].Text;
}

void TWideStrings::Put(int index, const WideString& s) {
    if (index < 0 || index > Count()) OutOfBounds();
    if (index == Count()) FItems.push_back({s, 0});
    else FItems[index].Text = s;
}

int TWideStrings::Flags(int index) const {
    if (index < 0 || index >= Count()) OutOfBounds();
    return FItems[index].Flags;
}

void TWideStrings::SetFlags(int index, int flags) {
    if (index < 0 || index >= Count()) OutOfBounds();
    FItems[index].Flags = flags;
}

int TWideStrings::Add(const WideString& s, int flags) {
    FItems.push_back({s, flags});
    return Count() - 1;
}

void TWideStrings::Insert(int index, const WideString& s, int flags) {
    if (index < 0 || index > Count()) OutOfBounds();
    FItems.insert(FItems.begin() + index, Item{s, flags});
}

void TWideStrings::Delete(int index) {
    if (index < 0 || index >= Count()) OutOfBounds();
    FItems.erase(FItems.begin() + index);
}

WideString TWideStrings::Text() const {
    size_t n = 0;
    for (const auto& it : FItems) n += it.Text.size() + 2;
    WideString out;
    out.reserve(n);
    for (const auto& it : FItems) {
        out += it.Text;
        out += u"\r\n";
    }
    return out;
}

void TWideStrings::SetText(std::u16string_view text) {
    FItems.clear();
    size_t start = 0, i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n' || c == u'\u2028') {
            FItems.push_back({WideString(text.substr(start, i - start)), 0});
            i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) FItems.push_back({WideString(text.substr(start)), 0});
}

bool TWideStrings::operator==(const TWideStrings& o) const { return FItems == o.FItems; }
