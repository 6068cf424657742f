// Read access to the stored rows that a data set may offer besides its
// cursor, for readers of millions of values.
#pragma once

#include <cstdint>
#include <string_view>

class TField;

// Where a field's value lies in a data set's stored rows.
struct TFieldSlot {
    enum class TStore : uint8_t { Inline, WideText, Blob };
    TStore Store = TStore::Inline;
    int PresenceOffset = 0;  // Inline and WideText: a zero byte there means null
    int ValueOffset = 0;     // Inline: the value; WideText and Blob: its reference
    int Size = 0;            // Inline: bytes of the value
};

// Read access to the rows of a data set that keeps its records as fixed
// byte rows: exports read millions of values this way, without moving the
// cursor or asking each field. Reading is safe from several threads once
// the rows have been found.
class TRowAccess {
public:
    // The stored row of a record handle, as PeekRecord finds it; nullptr
    // when there is none.
    virtual const char* RowOfHandle(int64_t handle) const = 0;
    // Where `field` lies in the rows; false when it is not stored there.
    virtual bool FieldSlot(const TField& field, TFieldSlot& slot) const = 0;
    // The wide text or the blob bytes a slot of `row` refers to.
    virtual std::u16string_view WideTextAt(const char* row, const TFieldSlot& slot) const = 0;
    virtual std::string_view BlobAt(const char* row, const TFieldSlot& slot) const = 0;

protected:
    ~TRowAccess() = default;
};
