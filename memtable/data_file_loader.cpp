// Reads the data-file image: optional "Ver" header, the column catalogue,
// then records until the end. Nothing in the file is trusted as a count.
#include <cmath>
#include <cstring>

#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "platform/file_io.h"

namespace {
// A column whose name matches a table field gets its kind from that field's type; one without a
// match gets a Skip kind from the file's type code, just enough to step over its bytes.
enum class ColKind : uint8_t { Text, Wide, Blob, Fixed, SkipCounted, SkipWide, SkipFixed };

struct Column {
    ColKind Kind;
    int32_t Size;       // the descriptor's size
    int32_t Capacity;   // bound text: max(value width, size)
    TField* Field = nullptr;
};

// Where a column's value lies in the input for the record being read.
struct ColValue {
    const char* Ptr;
    uint32_t Len;  // bytes, or UTF-16 units for wide text
    bool Present;
};

class Reader {
public:
    Reader(const char* p, size_t n) : FP(p), FEnd(p + n) {}
    size_t Left() const { return static_cast<size_t>(FEnd - FP); }
    bool AtEnd() const { return FP >= FEnd; }
    const char* Pos() const { return FP; }
    bool Take(size_t n, const char*& out) {
        // A short read also jumps to the end, so later non-empty reads fail too; `out` is left
        // untouched.
        if (Left() < n) { FP = FEnd; return false; }
        out = FP;
        FP += n;
        return true;
    }
    template <class T>
    bool Get(T& v) {
        const char* p;
        if (!Take(sizeof v, p)) return false;
        std::memcpy(&v, p, sizeof v);
        return true;
    }
private:
    const char* FP;
    const char* FEnd;
};

// A negative length from the file counts as zero, so it cannot turn into a huge size_t.
size_t NonNeg(int32_t v) { return v > 0 ? static_cast<size_t>(v) : 0; }
}  // namespace

struct TdxMemLoader {
    static void Load(TdxMemData& t, const char* data, size_t size, size_t& consumed);
};

// Expects the table open and its fields bound, since columns are tied to storage through
// StorageIndex. On return `consumed` is the end of the last whole record, or of the catalogue when
// there is none, and FLoadEnd tells whether the data stopped inside a record.
void TdxMemLoader::Load(TdxMemData& t, const char* data, size_t size, size_t& consumed) {
    Reader in(data, size);
    consumed = 0;
    t.FLoadEnd = TdxDataEnd{};
    t.FLoadEnd.Size = static_cast<int64_t>(size);

    // Header.
    double version = 0;
    const char* sig;
    {
        // Probing on a copy leaves `in` at the start when the signature is missing; the same bytes
        // are then read as the column count.
        Reader probe = in;
        if (probe.Take(3, sig) && std::memcmp(sig, "Ver", 3) == 0) {
            in = probe;
            if (!in.Get(version)) version = 1.0;
            if (version < 1.0) version = 1.0;
        }
    }
    // Without a header, fixed-size values carry no presence byte, so this decides how many bytes
    // they take.
    const bool presence = version > 0;

    // Catalogue.
    std::vector<Column> cols;
    bool matched = false;
    int32_t count = 0;
    // The count just bounds the loop and sizes no buffer: a cut catalogue keeps the columns read
    // before the cut, and a zero or negative count gives none.
    if (in.Get(count)) {
        for (int32_t i = 0; i < count; ++i) {
            int32_t colSize;
            uint16_t code, nameLen;
            if (!in.Get(colSize) || !in.Get(code) || !in.Get(nameLen)) break;
            if (nameLen > 255) throw EDatabaseError(msg::DataIncorrect);
            const char* np;
            if (!in.Take(nameLen, np)) break;
            // The name ends at its first zero byte, if it has one: five bytes holding City and a
            // zero give "City".
            std::string name(np, strnlen(np, nameLen));
            TField* f = t.FindField(name);
            Column c{};
            c.Size = colSize;
            if (f) {
                matched = true;
                c.Field = f;
                int width = f->IsBlob() ? 0 : f->DataType() == ftWideString ? 0 : f->DataSize();
                // Text may be wider in the file than in the field, so the larger size is kept: a
                // 21-byte field and a descriptor size of 30 give 30.
                c.Capacity = std::max<int32_t>(width, colSize);
                c.Kind = f->IsBlob() ? ColKind::Blob
                       : f->DataType() == ftString ? ColKind::Text
                       : f->DataType() == ftWideString ? ColKind::Wide : ColKind::Fixed;
            } else {
                TFieldType ft = DataFileTypeCodeToFieldType(code);
                c.Kind = ft == ftString || IsBlobType(ft) ? ColKind::SkipCounted
                       : ft == ftWideString ? ColKind::SkipWide : ColKind::SkipFixed;
            }
            cols.push_back(c);
        }
    }
    consumed = static_cast<size_t>(in.Pos() - data);
    if (in.AtEnd() || !matched) return;

    // Per table field, the first column bound to it.
    TdxMemFields& store = t.FData;
    // When two columns bear the same name, the first one supplies the value. The others are still
    // parsed, as the record's layout depends on them.
    std::vector<int> fieldCol(store.Items.size(), -1);
    std::vector<int> blobCol(store.BlobFields.size(), -1);
    for (size_t c = 0; c < cols.size(); ++c) {
        TField* f = cols[c].Field;
        if (!f) continue;
        int si = f->StorageIndex;
        if (f->IsBlob()) {
            if (si >= 0 && blobCol[static_cast<size_t>(si)] < 0) blobCol[static_cast<size_t>(si)] = static_cast<int>(c);
        } else if (si >= 0 && fieldCol[static_cast<size_t>(si)] < 0) {
            fieldCol[static_cast<size_t>(si)] = static_cast<int>(c);
        }
    }
    int recIdIndex = t.FRecIdField ? t.FRecIdField->StorageIndex : -1;

    std::vector<ColValue> vals(cols.size());
    int32_t recNo = 1;
    for (;;) {
        const char* recordStart = in.Pos();
        bool whole = true;
        for (size_t c = 0; c < cols.size() && whole; ++c) {
            const Column& col = cols[c];
            ColValue& v = vals[c];
            // The array is reused between records, so an absent value must wipe what the previous
            // record left here.
            v = ColValue{nullptr, 0, false};
            int32_t len;
            const char* p;
            switch (col.Kind) {
                case ColKind::Text: {
                    if (!in.Get(len)) { whole = false; break; }
                    size_t n = NonNeg(len);
                    size_t cap = NonNeg(col.Capacity);
                    // Bytes past the capacity are read and dropped to stay in step with the next
                    // column: length 40 with capacity 30 keeps 30 and skips 10. A length of 1 or
                    // less counts as no value.
                    if (!in.Take(std::min(n, cap), p)) { whole = false; break; }
                    if (n > cap && !in.Take(n - cap, sig)) { whole = false; break; }
                    v = ColValue{p, static_cast<uint32_t>(std::min(n, cap)), len > 1};
                    break;
                }
                case ColKind::Blob: {
                    if (!in.Get(len) || !in.Take(NonNeg(len), p)) { whole = false; break; }
                    v = ColValue{p, static_cast<uint32_t>(NonNeg(len)), len > 0};
                    break;
                }
                case ColKind::Wide: {
                    uint8_t flag;
                    if (!in.Get(len) || !in.Get(flag)) { whole = false; break; }
                    // Characters follow only when the flag is 1. The length is in UTF-16 units and
                    // is checked against half of what is left before it is doubled.
                    if (flag == 1) {
                        size_t n = NonNeg(len);
                        if (n > in.Left() / 2 || !in.Take(n * 2, p)) { whole = false; break; }
                        v = ColValue{p, static_cast<uint32_t>(n), n > 0};
                    }
                    break;
                }
                case ColKind::Fixed: {
                    uint8_t flag = 1;
                    if (presence && !in.Get(flag)) { whole = false; break; }
                    // The bytes are there even when the flag is 0, so they must be taken in either
                    // case.
                    if (!in.Take(NonNeg(col.Size), p)) { whole = false; break; }
                    v = ColValue{p, static_cast<uint32_t>(NonNeg(col.Size)), flag != 0};
                    break;
                }
                case ColKind::SkipCounted:
                    if (!in.Get(len) || !in.Take(NonNeg(len), p)) whole = false;
                    break;
                case ColKind::SkipWide: {
                    uint8_t flag;
                    if (!in.Get(len) || !in.Get(flag)) { whole = false; break; }
                    if (flag == 1) {
                        size_t n = NonNeg(len);
                        if (n > in.Left() / 2 || !in.Take(n * 2, p)) whole = false;
                    }
                    break;
                }
                case ColKind::SkipFixed: {
                    uint8_t flag;
                    if (presence && !in.Get(flag)) { whole = false; break; }
                    if (!in.Take(NonNeg(col.Size), p)) whole = false;
                    break;
                }
            }
        }
        // The partial record is dropped, the rows before it stay, and `consumed` still marks the
        // end of the last whole one.
        if (!whole) {
            TdxDataEnd& end = t.FLoadEnd;
            end.InsideRecord = true;
            end.RecordOffset = recordStart - data;
            end.Records = static_cast<int64_t>(store.Rows.size());
            break;
        }
        // A record that takes no bytes would repeat forever.
        if (in.Pos() == recordStart) break;

        char* row = store.NewRow();
        for (size_t i = 0; i < store.Items.size(); ++i) {
            TdxMemField& mf = store.Items[i];
            char* slot = row + mf.ValueOffset;
            // RecId takes the running record number, even if the file has a column of that name.
            if (static_cast<int>(i) == recIdIndex) {
                row[mf.Offset] = 1;
                std::memcpy(slot, &recNo, 4);
                continue;
            }
            int c = fieldCol[i];
            if (c < 0 || !vals[static_cast<size_t>(c)].Present) continue;
            const ColValue& v = vals[static_cast<size_t>(c)];
            row[mf.Offset] = 1;
            if (mf.DataType == ftString) {
                // At most DataSize - 1 bytes are copied into the zeroed slot, so the text keeps a
                // zero at its end: 20 bytes for a DataSize of 21.
                size_t n = strnlen(v.Ptr, std::min<size_t>(v.Len, static_cast<size_t>(mf.DataSize - 1)));
                std::memcpy(slot, v.Ptr, n);
            } else if (mf.IsWide) {
                TdxVarData* d = store.NewVar(v.Len, 2, true);
                std::memcpy(d->Bytes(), v.Ptr, size_t(v.Len) * 2);
                std::memcpy(slot, &d, sizeof d);
            } else {
                // Bounded by both sizes, so a column narrower or wider than its field neither
                // reads past the value nor writes past the slot.
                std::memcpy(slot, v.Ptr, std::min<size_t>(v.Len, static_cast<size_t>(mf.DataSize)));
            }
        }
        for (size_t b = 0; b < store.BlobFields.size(); ++b) {
            int c = blobCol[b];
            if (c < 0 || vals[static_cast<size_t>(c)].Len == 0) continue;
            const ColValue& v = vals[static_cast<size_t>(c)];
            TdxVarData* d = store.NewVar(v.Len, 1, true);
            std::memcpy(d->Bytes(), v.Ptr, v.Len);
            *store.BlobRef(row, static_cast<int>(b)) = d;
        }
        // Comes after the values are in place, since it raises the counters from them and numbers
        // the auto-increment fields left null.
        t.ApplyAutoInc(row);
        store.Rows.push_back(row);
        consumed = static_cast<size_t>(in.Pos() - data);
        ++recNo;
        t.FLoadEnd.Records = static_cast<int64_t>(store.Rows.size());
        // Leaving here keeps data that ends right after a whole record from being reported as cut
        // on the next pass.
        if (in.AtEnd()) break;
    }
}

void TdxMemData::LoadFromDataFile(const std::string& fileName) {
    TFileBytes bytes(fileName, kDataFileLimit);
    TBufferStream s(bytes.Data(), bytes.Size());
    LoadFromDataStream(s);
}

void TdxMemData::LoadFromDataStream(TStream& stream) {
    // The scope comes before Open: in loading mode InternalOpen does not load the persistent data,
    // which would call this method again. When the scope ends, it renumbers, sorts and filters the
    // rows.
    LoadScope loading(*this, true);
    Close();
    Open();

    // Read straight from memory when the stream holds its bytes.
    int64_t start = stream.Position();
    std::string copy;
    const char* data;
    size_t size;
    if (auto* ms = dynamic_cast<TMemoryStream*>(&stream)) {
        data = ms->Memory() + std::min(start, ms->Size());
        size = static_cast<size_t>(std::max<int64_t>(0, ms->Size() - start));
    } else if (auto* bs = dynamic_cast<TBufferStream*>(&stream)) {
        data = bs->Memory() + std::min(start, bs->Size());
        size = static_cast<size_t>(std::max<int64_t>(0, bs->Size() - start));
    } else {
        char buf[65536];
        for (;;) {
            int64_t n = stream.Read(buf, sizeof buf);
            if (n <= 0) break;
            copy.append(buf, static_cast<size_t>(n));
        }
        stream.SetPosition(start);
        data = copy.data();
        size = copy.size();
    }
    size_t consumed = 0;
    TdxMemLoader::Load(*this, data, size, consumed);
    stream.SetPosition(start + static_cast<int64_t>(consumed));
}
