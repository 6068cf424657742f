// An ordered list of UTF-16 lines with per-line flags; memo texts live in it.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/strings.h"

class TWideStrings {
public:
    enum : int { FirstLine = 1, LastLine = 2 };  // paragraph flags

    TWideStrings() = default;
    TWideStrings(const TWideStrings&) = default;
    TWideStrings& operator=(const TWideStrings&) = default;
    // A list moved from is left empty.
    TWideStrings(TWideStrings&& o) noexcept
        : FOne(std::move(o.FOne)), FSingle(o.FSingle), FItems(std::move(o.FItems)) {
        o.Clear();
    }
    TWideStrings& operator=(TWideStrings&& o) noexcept {
        if (this != &o) {
            FOne = std::move(o.FOne);
            FSingle = o.FSingle;
            FItems = std::move(o.FItems);
            o.Clear();
        }
        return *this;
    }

    int Count() const { return FSingle ? 1 : static_cast<int>(FItems.size()); }
    const WideString& Get(int index) const;          // EStringListError when out of range
    // Index equal to Count appends; below 0 or above Count raises
    // "Wide String Out of Bounds".
    void Put(int index, const WideString& s);
    int Flags(int index) const;
    void SetFlags(int index, int flags);
    int Add(const WideString& s, int flags = 0);
    void Insert(int index, const WideString& s, int flags = 0);
    void Delete(int index);
    // Count lines from index on, in one step.
    void Delete(int index, int count);
    void Clear() {
        FItems.clear();
        FSingle = false;
        FOne.Text.clear();
        FOne.Flags = 0;
    }
    // Each line followed by CR LF.
    WideString Text() const;
    // Splits at CR LF, lone CR, lone LF and U+2028.
    void SetText(std::u16string_view text);
    bool operator==(const TWideStrings& o) const;

private:
    struct Item {
        WideString Text;
        int Flags = 0;
        bool operator==(const Item&) const = default;
    };
    std::span<const Item> Items() const { return FSingle ? std::span<const Item>(&FOne, 1) : std::span<const Item>(FItems); }
    // The one line moves into the list, which then holds every line.
    void Spill();
    // A text of one line, most memos, is kept without a list to allocate
    // (FSingle; FItems is then empty).
    Item FOne;
    bool FSingle = false;
    std::vector<Item> FItems;
};
