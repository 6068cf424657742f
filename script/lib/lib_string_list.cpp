/*
 * Keeps texts with an object pointer beside each, and serves them as a plain or sorted list, as
 * name and value lines, or as line-broken or delimited text. SetText, SetDelimited and AddStrings
 * put their items in through Add, so the sorted order and the duplicate rule hold for them too.
 * Compare decides both order and equality, and the binary search in Find depends on the items
 * already standing in that order. Indexes are checked before use in the methods that take one, and
 * a bad one raises EStringListError.
 */
#include "script/lib/lib_string_list.h"

#include "platform/exception.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace lib {

void TfsStringList::CheckIndex(int index, int count) const {
    if (index < 0 || index >= count) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TfsStringList::Compare(const AnsiString& a, const AnsiString& b) const {
    return CaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// The reference points into the list, so it must not be used after items are added or removed.
const AnsiString& TfsStringList::Get(int index) const {
    CheckIndex(index, Count());
    return FItems[static_cast<size_t>(index)].S;
}

void TfsStringList::Put(int index, const AnsiString& s) {
    // A text put at a chosen place could break the order that Find relies on; PutObject needs no
    // such test, since objects play no part in it.
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index, Count());
    FItems[static_cast<size_t>(index)].S = s;
}

TObject* TfsStringList::GetObject(int index) const {
    CheckIndex(index, Count());
    return FItems[static_cast<size_t>(index)].O;
}

void TfsStringList::PutObject(int index, TObject* o) {
    CheckIndex(index, Count());
    FItems[static_cast<size_t>(index)].O = o;
}

int TfsStringList::Add(const AnsiString& s, TObject* o) {
    // An unsorted list appends here; in a sorted one Find replaces index by the place that keeps
    // the order.
    int index = Count();
    if (FSorted) {
        if (Find(s, index)) {
            // Nothing is inserted and -1 tells the caller so. With dupAccept the new text goes in
            // front of its equals.
            if (Duplicates == dupIgnore) return -1;
            if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
        }
    }
    // Item is built before the vector grows, so s may refer to a text of this same list.
    FItems.insert(FItems.begin() + index, Item{s, o});
    return index;
}

void TfsStringList::Insert(int index, const AnsiString& s) {
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    // One more than Count, because inserting at the very end is allowed.
    CheckIndex(index, Count() + 1);
    FItems.insert(FItems.begin() + index, Item{s, nullptr});
}

void TfsStringList::Delete(int index) {
    CheckIndex(index, Count());
    FItems.erase(FItems.begin() + index);
}

void TfsStringList::Exchange(int a, int b) {
    CheckIndex(a, Count());
    CheckIndex(b, Count());
    std::swap(FItems[static_cast<size_t>(a)], FItems[static_cast<size_t>(b)]);
}

// The target is the index after the removal: moving 0 to 2 in A, B, C, D gives B, C, A, D.
void TfsStringList::Move(int from, int to) {
    if (from == to) return;
    CheckIndex(from, Count());
    CheckIndex(to, Count());
    Item item = FItems[static_cast<size_t>(from)];
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, std::move(item));
}

int TfsStringList::IndexOf(const AnsiString& s) const {
    if (FSorted) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(FItems[static_cast<size_t>(i)].S, s) == 0) return i;
    return -1;
}

int TfsStringList::IndexOfName(const AnsiString& name) const {
    for (int i = 0; i < Count(); ++i) {
        const AnsiString& s = FItems[static_cast<size_t>(i)].S;
        const size_t at = s.find(NameValueSeparator);
        // Only the part before the first separator is compared, and lines without a separator are
        // passed over.
        if (at != AnsiString::npos && Compare(s.substr(0, at), name) == 0) return i;
    }
    return -1;
}

int TfsStringList::IndexOfObject(const TObject* o) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].O == o) return i;
    return -1;
}

// Binary search that returns in index the first match, or the place to insert s when there is
// none: "b" in "a", "c" ends with index 1.
bool TfsStringList::Find(const AnsiString& s, int& index) const {
    int low = 0, high = Count() - 1;
    bool found = false;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = Compare(FItems[static_cast<size_t>(mid)].S, s);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Without accepted duplicates one match is enough: low = mid passes high and ends
                // the loop. With them the search goes on to the left, so "b" in "a", "b", "b", "c"
                // hits 1, then tries 0 and ends at 1.
                if (Duplicates != dupAccept) low = mid;
            }
        }
    }
    index = low;
    return found;
}

void TfsStringList::Sort() {
    // The platform's own quicksort, so that texts comparing equal keep the
    // order its users see.
    auto quick = [this](auto& self, int l, int r) -> void {
        int i;
        do {
            i = l;
            int j = r, p = (l + r) / 2;
            do {
                while (Compare(FItems[static_cast<size_t>(i)].S, FItems[static_cast<size_t>(p)].S) < 0) ++i;
                while (Compare(FItems[static_cast<size_t>(j)].S, FItems[static_cast<size_t>(p)].S) > 0) --j;
                if (i <= j) {
                    if (i != j) std::swap(FItems[static_cast<size_t>(i)], FItems[static_cast<size_t>(j)]);
                    // The pivot is known by its index, so p must follow when a swap moves it. For
                    // "c", "a", "b" the pivot "a" is at 1; swapping 0 and 1 sets p to 0, and later
                    // comparisons still use "a".
                    if (p == i) p = j;
                    else if (p == j) p = i;
                    ++i;
                    --j;
                }
            } while (i <= j);
            // Recursion takes the left part, while the outer loop goes on with the right one from
            // i.
            if (l < j) self(self, l, j);
            l = i;
        } while (i < r);
    };
    // The test also protects the empty list, where the pivot would be read from an item that does
    // not exist.
    if (Count() > 1) quick(quick, 0, Count() - 1);
}

void TfsStringList::SetSorted(bool v) {
    // Sorting is done on the change from unsorted to sorted; switching off leaves the items as
    // they stand.
    if (v && !FSorted) Sort();
    FSorted = v;
}

void TfsStringList::AddStrings(const TfsStringList& other) {
    // Add inserts into FItems, which would upset a loop running over that same vector.
    const std::vector<Item> items = other.FItems;  // the list may be this one
    for (const Item& i : items) Add(i.S, i.O);
}

AnsiString TfsStringList::Text() const {
    AnsiString out;
    // The last line gets a break too, and SetText adds no empty item for it, so "a\r\n" reads back
    // as one item.
    for (const Item& i : FItems) out += i.S + "\r\n";
    return out;
}

void TfsStringList::SetText(std::string_view text) {
    FItems.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        Add(AnsiString(text.substr(start, end - start)));
        // Steps over the second half of a CR LF pair, which would otherwise count as an empty
        // line. A lone CR or LF ends a line as well.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

AnsiString TfsStringList::Delimited(char delimiter) const {
    // Two quotes tell a list of one empty text from an empty list, which gives the empty string.
    if (Count() == 1 && FItems[0].S.empty()) return AnsiString(2, QuoteChar);
    AnsiString out;
    for (int i = 0; i < Count(); ++i) {
        const AnsiString& s = FItems[static_cast<size_t>(i)].S;
        bool quote = false;
        // Unsigned, so that characters above 127 do not pass for control characters and get
        // quoted.
        for (unsigned char c : s)
            if (c <= ' ' || c == static_cast<unsigned char>(QuoteChar) || c == static_cast<unsigned char>(delimiter)) {
                quote = true;
                break;
            }
        if (i) out += delimiter;
        if (!quote) {
            out += s;
            continue;
        }
        out += QuoteChar;
        for (char c : s) {
            // Quotes inside are doubled: with '"' as quote character, the text a"b c is written as
            // "a""b c".
            if (c == QuoteChar) out += QuoteChar;
            out += c;
        }
        out += QuoteChar;
    }
    return out;
}

void TfsStringList::SetDelimited(std::string_view text, char delimiter, bool strictSpaces) {
    FItems.clear();
    size_t i = 0;
    // Unless strictSpaces is set, blanks and control characters also separate items, so "a b,c"
    // gives three. The c > 0 test leaves out the zero character and, where char is signed, those
    // above 127.
    auto blank = [&](char c) { return !strictSpaces && c > 0 && c <= ' '; };
    while (i < text.size() && blank(text[i])) ++i;
    while (i < text.size()) {
        AnsiString item;
        if (text[i] == QuoteChar) {
            ++i;
            while (i < text.size()) {
                if (text[i] == QuoteChar) {
                    // A doubled quote stands for one quote of the text, a single one closes the
                    // item. If the closing quote is absent, the item runs to the end.
                    if (i + 1 < text.size() && text[i + 1] == QuoteChar) {
                        item += QuoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != delimiter && !blank(text[i])) item += text[i++];
        }
        Add(item);
        while (i < text.size() && blank(text[i])) ++i;
        if (i < text.size() && text[i] == delimiter) {
            ++i;
            while (i < text.size() && blank(text[i])) ++i;
            // A delimiter at the very end announces one more, empty item: "a," gives "a" and "".
            if (i == text.size()) Add(AnsiString());
        }
    }
}

AnsiString TfsStringList::DelimitedText() const { return Delimited(Delimiter); }
void TfsStringList::SetDelimitedText(std::string_view text) { SetDelimited(text, Delimiter, false); }
AnsiString TfsStringList::CommaText() const { return Delimited(','); }
void TfsStringList::SetCommaText(std::string_view text) { SetDelimited(text, ',', false); }

AnsiString TfsStringList::Name(int index) const {
    const AnsiString& s = Get(index);
    const size_t at = s.find(NameValueSeparator);
    return at == AnsiString::npos ? AnsiString() : s.substr(0, at);
}

AnsiString TfsStringList::ValueFromIndex(int index) const {
    const AnsiString& s = Get(index);
    const size_t at = s.find(NameValueSeparator);
    return at == AnsiString::npos ? AnsiString() : s.substr(at + 1);
}

// A missing name and a name with nothing after the separator both give the empty text; IndexOfName
// tells them apart.
AnsiString TfsStringList::Value(const AnsiString& name) const {
    const int i = IndexOfName(name);
    return i < 0 ? AnsiString() : ValueFromIndex(i);
}

void TfsStringList::SetValue(const AnsiString& name, const AnsiString& value) {
    const int i = IndexOfName(name);
    // An empty value removes the line, so SetValue does not store "name=" with nothing behind it.
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    const AnsiString line = name + NameValueSeparator + value;
    if (i < 0) Add(line);
    else FItems[static_cast<size_t>(i)].S = line;
}

void TfsStringList::LoadFromFile(const std::string& fileName) { SetText(ReadFileBytes(fileName)); }

void TfsStringList::SaveToFile(const std::string& fileName) {
    TMemoryStream m(Text());
    m.SaveToFile(fileName);
}

}  // namespace lib
