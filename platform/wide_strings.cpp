/*
 * Keeps the lines in one of two forms: a single line inline in FOne with FSingle set, or any
 * number, even none, in FItems. The first line added to an empty list goes inline, and a second
 * one makes Spill move it into FItems. Deleting never brings a last remaining line back inline, so
 * FItems may hold just one line. Access by index tests FSingle; work on the whole list goes
 * through Items.
 */
#include "platform/wide_strings.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/text_lines.h"

namespace {

[[noreturn]] void OutOfBounds() { throw EStringListError(msg::WideStringOutOfBounds); }

}  // namespace

void TWideStrings::Spill() {
    if (!FSingle) return;
    FItems.reserve(4);
    FItems.push_back(std::move(FOne));
    // A moved-from text has no defined content, so the slot is put back to an empty line.
    FOne = Item{};
    FSingle = false;
}

const WideString& TWideStrings::Get(int index) const {
    if (index < 0 || index >= Count()) OutOfBounds();
    return FSingle ? FOne.Text : FItems[index].Text;
}

void TWideStrings::Put(int index, const WideString& s) {
    if (index < 0 || index > Count()) OutOfBounds();
    if (index == Count()) Add(s);
    else if (FSingle) FOne.Text = s;
    else FItems[index].Text = s;
}

int TWideStrings::Flags(int index) const {
    if (index < 0 || index >= Count()) OutOfBounds();
    return FSingle ? FOne.Flags : FItems[index].Flags;
}

void TWideStrings::SetFlags(int index, int flags) {
    if (index < 0 || index >= Count()) OutOfBounds();
    (FSingle ? FOne : FItems[index]).Flags = flags;
}

int TWideStrings::Add(const WideString& s, int flags) {
    if (!FSingle && FItems.empty()) {
        FOne.Text = s;
        FOne.Flags = flags;
        FSingle = true;
        return 0;
    }
    // Copied first: s may be the one line itself.
    Item item{s, flags};
    Spill();
    FItems.push_back(std::move(item));
    return Count() - 1;
}

void TWideStrings::Insert(int index, const WideString& s, int flags) {
    if (index < 0 || index > Count()) OutOfBounds();
    if (index == Count()) {
        Add(s, flags);
        return;
    }
    // s may be a line of this list, which Spill and the insertion move.
    Item item{s, flags};
    Spill();
    FItems.insert(FItems.begin() + index, std::move(item));
}

void TWideStrings::Delete(int index) {
    if (index < 0 || index >= Count()) OutOfBounds();
    if (FSingle) Clear();
    else FItems.erase(FItems.begin() + index);
}

void TWideStrings::Delete(int index, int count) {
    if (count <= 0) return;
    // The subtraction cannot overflow as index + count could; an index past the end makes it
    // negative and raises too.
    if (index < 0 || count > Count() - index) OutOfBounds();
    if (FSingle) Clear();
    else FItems.erase(FItems.begin() + index, FItems.begin() + index + count);
}

WideString TWideStrings::Text() const {
    return JoinLines<char16_t>(Items(), [](const Item& it) -> const WideString& { return it.Text; });
}

void TWideStrings::SetText(std::u16string_view text) {
    // text must not view this list's own lines, which are emptied before it is read.
    Clear();
    SplitLines(text, [this](std::u16string_view line) {
        if (!FSingle && FItems.empty()) {
            FOne.Text.assign(line);
            FSingle = true;
            return;
        }
        Spill();
        FItems.push_back({WideString(line), 0});
    });
}

bool TWideStrings::operator==(const TWideStrings& o) const {
    const std::span<const Item> a = Items(), b = o.Items();
    // An inline line equals the same line held in FItems; flags count too.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}
