// TSparseString: an 8-bit string field for values that are almost always
// empty (event handler names, hints, links). It is one pointer, null while
// empty, so that the objects of a template carry 8 bytes for each such field
// instead of a whole AnsiString. It reads as a const AnsiString; it is
// changed only by assignment (or +=), and an empty value frees its block.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/strings.h"

namespace sparse_detail {
// The value of every empty sparse string: made at first use and never
// destroyed, so that objects made or torn down by static constructors and
// destructors read it too.
inline const AnsiString& EmptyString() noexcept {
    union TNeverDestroyed {
        AnsiString Value;
        TNeverDestroyed() : Value() {}
        ~TNeverDestroyed() {}
    };
    static const TNeverDestroyed empty;
    return empty.Value;
}
}  // namespace sparse_detail

class TSparseString {
public:
    TSparseString() noexcept = default;
    explicit TSparseString(std::string_view v) { Set(v); }
    explicit TSparseString(AnsiString&& v) { Set(std::move(v)); }
    explicit TSparseString(const char* v) { Set(std::string_view(v ? v : "")); }
    TSparseString(const TSparseString& other) { Set(other.Str()); }
    TSparseString(TSparseString&&) noexcept = default;
    TSparseString& operator=(const TSparseString& other) {
        if (this != &other) Set(other.Str());
        return *this;
    }
    TSparseString& operator=(TSparseString&&) noexcept = default;
    TSparseString& operator=(const AnsiString& v) {
        Set(std::string_view(v));
        return *this;
    }
    TSparseString& operator=(AnsiString&& v) {
        Set(std::move(v));
        return *this;
    }
    TSparseString& operator=(std::string_view v) {
        Set(v);
        return *this;
    }
    TSparseString& operator=(const char* v) {
        Set(std::string_view(v ? v : ""));
        return *this;
    }
    TSparseString& operator+=(std::string_view v) {
        if (!v.empty()) {
            if (FStr) FStr->append(v);
            else Set(v);
        }
        return *this;
    }

    // The value; a shared empty string while none is set.
    const AnsiString& Str() const noexcept { return FStr ? *FStr : sparse_detail::EmptyString(); }
    operator const AnsiString&() const noexcept { return Str(); }
    operator std::string_view() const noexcept { return Str(); }

    bool empty() const noexcept { return !FStr; }
    size_t size() const noexcept { return FStr ? FStr->size() : 0; }
    size_t length() const noexcept { return size(); }
    const char* c_str() const noexcept { return Str().c_str(); }
    const char* data() const noexcept { return Str().data(); }
    char operator[](size_t i) const { return Str()[i]; }
    AnsiString::const_iterator begin() const noexcept { return Str().begin(); }
    AnsiString::const_iterator end() const noexcept { return Str().end(); }
    size_t find(std::string_view v, size_t pos = 0) const noexcept { return Str().find(v, pos); }
    size_t find(char c, size_t pos = 0) const noexcept { return Str().find(c, pos); }
    AnsiString substr(size_t pos = 0, size_t n = AnsiString::npos) const { return Str().substr(pos, n); }
    void clear() noexcept { FStr.reset(); }

    friend bool operator==(const TSparseString& a, const TSparseString& b) noexcept { return a.Str() == b.Str(); }
    friend bool operator==(const TSparseString& a, std::string_view b) noexcept { return a.Str() == b; }
    friend bool operator==(const TSparseString& a, const AnsiString& b) noexcept { return a.Str() == b; }
    friend bool operator==(const TSparseString& a, const char* b) noexcept { return a.Str() == std::string_view(b); }

    friend AnsiString operator+(const TSparseString& a, std::string_view b) { return AnsiString(a.Str()).append(b); }
    friend AnsiString operator+(const TSparseString& a, const char* b) { return a.Str() + b; }
    friend AnsiString operator+(const TSparseString& a, const AnsiString& b) { return a.Str() + b; }
    friend AnsiString operator+(const AnsiString& a, const TSparseString& b) { return a + b.Str(); }
    friend AnsiString operator+(const char* a, const TSparseString& b) { return a + b.Str(); }
    friend AnsiString operator+(AnsiString&& a, const TSparseString& b) { return std::move(a.append(b.Str())); }

private:
    void Set(std::string_view v) {
        if (v.empty()) FStr.reset();
        else if (FStr) FStr->assign(v);
        else FStr = std::make_unique<AnsiString>(v);
    }
    void Set(AnsiString&& v) {
        if (v.empty()) FStr.reset();
        else if (FStr) *FStr = std::move(v);
        else FStr = std::make_unique<AnsiString>(std::move(v));
    }

    std::unique_ptr<AnsiString> FStr;
};

static_assert(sizeof(TSparseString) == sizeof(void*), "a sparse string is one pointer");
