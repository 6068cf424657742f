#include "platform/wide_strings.h"

#include "platform/exception.h"
#include "platform/text_lines.h"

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

void TWideStrings::Delete(int index, int count) {
    if (count <= 0) return;
    if (index < 0 || count > Count() - index) OutOfBounds();
    FItems.erase(FItems.begin() + index, FItems.begin() + index + count);
}

WideString TWideStrings::Text() const {
    return JoinLines<char16_t>(FItems, [](const Item& it) -> const WideString& { return it.Text; });
}

void TWideStrings::SetText(std::u16string_view text) {
    FItems.clear();
    SplitLines(text, [this](std::u16string_view line) { FItems.push_back({WideString(line), 0}); });
}

bool TWideStrings::operator==(const TWideStrings& o) const { return FItems == o.FItems; }
