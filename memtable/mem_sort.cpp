// Value comparison, sorting, binary search, indexes, Locate and Lookup.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "memtable/mem_data.h"
#include "platform/exception.h"

namespace {
// Values lie one byte past their slot's presence byte, so they are often unaligned. Copying the
// bytes out avoids a misaligned read through a cast pointer.
template <class T>
T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
int Cmp(T a, T b) { return a < b ? -1 : a > b ? 1 : 0; }

// Files may hold NaN: it sorts after every number and equals itself, so
// that the order stays a strict weak ordering.
bool DoubleLess(double a, double b) {
    // The left operand is tested first, so two NaNs give false both ways and count as equal. For
    // NaN against 5, DoubleLess(NaN, 5) is false and DoubleLess(5, NaN) is true, so Cmp returns 1.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}
// Being a non-template, this overload wins over the template for two doubles, which is how the NaN
// rule reaches CompareValues.
int Cmp(double a, double b) { return DoubleLess(a, b) ? -1 : DoubleLess(b, a) ? 1 : 0; }

// The length is bounded by the slot width, so text that fills its slot without a terminator does
// not run into the next field.
std::string_view StoredText(const char* p, int width) {
    return std::string_view(p, strnlen(p, static_cast<size_t>(width)));
}

// The slot holds a pointer to a counted buffer, not the text itself. A null pointer reads as empty
// text, and Length counts UTF-16 units, not bytes.
AnsiString WideSlotAsAnsi(const char* slot) {
    TdxVarData* v = Load<TdxVarData*>(slot);
    if (!v) return {};
    return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(v->Bytes()), v->Length));
}

// Brings the three stored forms to a number of days: whole days for ftDate, milliseconds of the
// day for ftTime, and milliseconds as a double for ftDateTime. A time of 43,200,000 ms becomes
// 0.5. CompareValues and the sorter both use it, so they agree on the order.
double DateTimeNumber(TFieldType t, const char* p) {
    switch (t) {
        case ftDate: return static_cast<double>(Load<int32_t>(p)) - DateDelta;
        case ftTime: return static_cast<double>(Load<int32_t>(p)) / MSecsPerDay;
        default: {
            // Days and their fraction counted straight on, so that values
            // before 1899 (negative date-time numbers, whose fraction runs
            // backwards) still order by time.
            const double ms = Load<double>(p);
            // Only the success of the conversion matters; d itself is not used. A value that does
            // not convert gets the key 0.0 and sorts together with real values of that number.
            TDateTime d;
            return TryMSecsToDateTime(ms, d) ? ms / MSecsPerDay - DateDelta : 0.0;
        }
    }
}

// Orders BCD values by the integer inside Currency, which allows an exact integer comparison. A
// value that does not convert counts as 0.
int64_t BcdKey(const char* p) {
    TBcd b;
    std::memcpy(&b, p, sizeof b);
    Currency c;
    return BCDToCurr(b, c) ? c.Value : 0;
}

bool IsText(TFieldType t) { return t == ftString || t == ftWideString || t == ftFixedChar; }
}  // namespace

// Compares the values of one slot in two rows; null is first.
int TdxMemData::CompareValues(const TdxMemField& mf, const char* a, const char* b, bool ci) const {
    // The value bytes are looked at only when both presence bytes are set. Two nulls are equal,
    // which lets a null key find null rows in BinarySearch.
    bool na = a[mf.Offset] == 0, nb = b[mf.Offset] == 0;
    if (na || nb) return na && nb ? 0 : na ? -1 : 1;
    const char* pa = a + mf.ValueOffset;
    const char* pb = b + mf.ValueOffset;
    switch (mf.DataType) {
        case ftString: case ftFixedChar: {
            std::string_view sa = StoredText(pa, mf.DataSize), sb = StoredText(pb, mf.DataSize);
            return ci ? AnsiCompareText(sa, sb) : AnsiCompareStr(sa, sb);
        }
        case ftWideString: {
            // Wide text is compared after conversion to ANSI, the same form the sorter builds its
            // keys from. Comparing the UTF-16 units here could disagree with the sorted order and
            // mislead the binary search.
            AnsiString sa = WideSlotAsAnsi(pa), sb = WideSlotAsAnsi(pb);
            return ci ? AnsiCompareText(sa, sb) : AnsiCompareStr(sa, sb);
        }
        case ftSmallint: return Cmp(Load<int16_t>(pa), Load<int16_t>(pb));
        case ftWord: return Cmp(Load<uint16_t>(pa), Load<uint16_t>(pb));
        case ftInteger: case ftAutoInc: return Cmp(Load<int32_t>(pa), Load<int32_t>(pb));
        case ftLargeint: return Cmp(Load<int64_t>(pa), Load<int64_t>(pb));
        case ftFloat: case ftCurrency: return Cmp(Load<double>(pa), Load<double>(pb));
        case ftBCD: return Cmp(BcdKey(pa), BcdKey(pb));
        case ftDate: case ftTime: case ftDateTime:
            return Cmp(DateTimeNumber(mf.DataType, pa), DateTimeNumber(mf.DataType, pb));
        // Only the first byte is compared, and unsigned: StoreKey writes true as -1, whose first
        // byte is 255, so it comes after false.
        case ftBoolean: return Cmp(static_cast<uint8_t>(pa[0]), static_cast<uint8_t>(pb[0]));
        // Types without an order of their own tie, so CompareRows falls through to the RecId.
        default: return 0;
    }
}

// The negation for soDesc comes last and so covers nulls and the RecId tie as well. With equal
// values and RecIds 3 and 7 the result is -1 ascending and 1 descending; nulls go to the end when
// descending. TdxMemSorter::SortItems has to give the same order, because PlaceAfterPost inserts
// with this function into rows sorted by that one.
int TdxMemData::CompareRows(const TdxMemField& mf, const char* a, const char* b, TdxSortOptions opts) const {
    int r = CompareValues(mf, a, b, (opts & soCaseInsensitive) != 0);
    if (r == 0 && FRecIdField) {
        const TdxMemField* id = MemFieldOf(FRecIdField);
        if (id) r = CompareValues(*id, a, b, false);
    }
    return (opts & soDesc) ? -r : r;
}

// Sorting works on keys taken out of the rows once into one contiguous
// array; text gets collation sort keys, whose byte order equals the locale
// comparison's order.
struct TdxMemSorter {
    template <class K>
    struct Item {
        // Key means nothing while NotNull is 0. Index is the row's place before sorting, from
        // which Order builds the permutation. RecId is wider than the stored 32-bit id to leave
        // room for a marker below every id.
        K Key;
        int64_t RecId;
        uint32_t Index;
        uint8_t NotNull;
    };

    template <class K, class Less>
    static void SortItems(std::vector<Item<K>>& items, bool desc, Less less) {
        // Null first, then the key, then RecId, as in CompareRows. std::sort is not stable, so the
        // RecId is what gives rows with equal values a repeatable order.
        auto cmp = [&](const Item<K>& a, const Item<K>& b) {
            if (a.NotNull != b.NotNull) return a.NotNull < b.NotNull;
            if (a.NotNull) {
                if (less(a.Key, b.Key)) return true;
                if (less(b.Key, a.Key)) return false;
            }
            return a.RecId < b.RecId;
        };
        // Descending swaps the arguments instead of negating the result. A negated "less" would be
        // true for equal items, which breaks the strict weak ordering std::sort requires.
        if (desc) std::sort(items.begin(), items.end(), [&](const Item<K>& a, const Item<K>& b) { return cmp(b, a); });
        else std::sort(items.begin(), items.end(), cmp);
    }

    template <class K>
    static std::vector<uint32_t> Order(const std::vector<Item<K>>& items) {
        // perm[new place] = old place, the direction Permute expects.
        std::vector<uint32_t> perm(items.size());
        for (size_t i = 0; i < items.size(); ++i) perm[i] = items[i].Index;
        return perm;
    }

    template <class K, class Extract>
    static std::vector<Item<K>> Collect(const std::vector<char*>& rows, const TdxMemField& mf,
                                        const TdxMemField* idf, Extract extract) {
        std::vector<Item<K>> items(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const char* r = rows[i];
            Item<K>& it = items[i];
            it.Index = static_cast<uint32_t>(i);
            // A row without a RecId gets INT64_MIN and so precedes every row that has one, just as
            // CompareValues puts a null id first.
            it.RecId = idf && r[idf->Offset] ? Load<int32_t>(r + idf->ValueOffset) : INT64_MIN;
            it.NotNull = r[mf.Offset] != 0;
            // The extractor runs only for rows with a value; null rows keep an empty key that the
            // comparison never reads.
            it.Key = it.NotNull ? extract(r + mf.ValueOffset) : K{};
        }
        return items;
    }

    // Sorts rows and applies the same permutation to the optional parallel arrays: ids for the
    // table's own rows, positions for an index. Each must have as many entries as rows. With fewer
    // than two rows everything stays as it is.
    static void SortRows(const TdxMemData& t, const TdxMemField& mf, TdxSortOptions opts,
                         std::vector<char*>& rows, std::vector<int32_t>* ids,
                         std::vector<int32_t>* positions) {
        if (rows.size() < 2) return;
        const TdxMemField* idf = t.FRecIdField ? t.MemFieldOf(t.FRecIdField) : nullptr;
        bool desc = (opts & soDesc) != 0;
        std::vector<uint32_t> perm;
        if (IsText(mf.DataType)) {
            std::vector<AnsiString> wideAsAnsi;
            std::vector<std::string_view> texts(rows.size());
            // Sized once before the loop, because texts keeps views into these strings. Growing
            // the vector later could move the strings and leave the views dangling.
            if (mf.DataType == ftWideString) wideAsAnsi.resize(rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                const char* r = rows[i];
                if (!r[mf.Offset]) continue;
                const char* p = r + mf.ValueOffset;
                if (mf.DataType == ftWideString) {
                    wideAsAnsi[i] = WideSlotAsAnsi(p);
                    texts[i] = wideAsAnsi[i];
                } else {
                    texts[i] = StoredText(p, mf.DataSize);
                }
            }
            // The case rule is built into the sort keys here, so the comparison below needs no
            // case option. Null rows pass an empty text, which keeps key i matched to row i.
            TSortKeys keys = MakeSortKeys(texts, (opts & soCaseInsensitive) != 0);
            // The extractor returns nothing because a text key depends on the row's index, not on
            // its slot; the loop below fills the keys in. The items hold only views, so keys has
            // to outlive the sort.
            auto items = Collect<std::string_view>(rows, mf, idf, [](const char*) { return std::string_view(); });
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].NotNull) items[i].Key = keys.Key(i);
            // string_view compares char data as unsigned bytes, which the sort keys' byte order
            // relies on.
            SortItems(items, desc, [](std::string_view a, std::string_view b) { return a < b; });
            perm = Order(items);
        } else if (mf.DataType == ftFloat || mf.DataType == ftCurrency) {
            auto items = Collect<double>(rows, mf, idf, [](const char* p) { return Load<double>(p); });
            SortItems(items, desc, DoubleLess);
            perm = Order(items);
        } else if (mf.DataType == ftDate || mf.DataType == ftTime || mf.DataType == ftDateTime) {
            TFieldType dt = mf.DataType;
            auto items = Collect<double>(rows, mf, idf, [dt](const char* p) { return DateTimeNumber(dt, p); });
            SortItems(items, desc, DoubleLess);
            perm = Order(items);
        } else {
            TFieldType dt = mf.DataType;
            // Every remaining type fits a 64-bit integer without loss of order, so one
            // instantiation serves them all. The cases must match those of CompareValues, or
            // binary searches would run over rows in another order.
            auto items = Collect<int64_t>(rows, mf, idf, [dt](const char* p) -> int64_t {
                switch (dt) {
                    case ftSmallint: return Load<int16_t>(p);
                    case ftWord: return Load<uint16_t>(p);
                    case ftInteger: case ftAutoInc: return Load<int32_t>(p);
                    case ftLargeint: return Load<int64_t>(p);
                    case ftBCD: return BcdKey(p);
                    case ftBoolean: return static_cast<uint8_t>(p[0]);
                    default: return 0;  // no order of its own
                }
            });
            SortItems(items, desc, [](int64_t a, int64_t b) { return a < b; });
            perm = Order(items);
        }
        Permute(rows, perm);
        if (ids) Permute(*ids, perm);
        if (positions) Permute(*positions, perm);
    }

    template <class T>
    static void Permute(std::vector<T>& v, const std::vector<uint32_t>& perm) {
        // Builds a new vector, since writing in place would overwrite entries still to be read.
        // For A, B, C and perm 2, 0, 1 the result is C, A, B.
        std::vector<T> out(v.size());
        for (size_t i = 0; i < perm.size(); ++i) out[i] = v[perm[i]];
        v.swap(out);
    }
};

void TdxMemData::Sort() {
    // While loading this does nothing; sorting waits until the load scope ends, rather than
    // running during the load.
    if (!Active() || FLoadFlag || !FSortField) return;
    const TdxMemField* mf = MemFieldOf(FSortField);
    if (!mf) return;
    // FIds runs parallel to the rows and is permuted with them. The id map and the indexes store
    // row positions, so both are marked stale afterwards. FCurRec and FFilterList hold positions
    // too but are not adjusted here, which leaves them to the caller.
    TdxMemSorter::SortRows(*this, *mf, FSortOptions, FData.Rows, &FIds, nullptr);
    InvalidateIdMap();
    MarkIndexesRebuild();
}

int TdxMemData::BinarySearch(const std::vector<char*>& rows, const TdxMemField& mf, const char* keyRow,
                             TdxSortOptions opts, bool& found) const {
    // A lower bound: rows must already be in the order of this field under the same opts. For 10,
    // 20, 20, 30 the key 20 gives 1 with found true, and 25 gives 3 with found false. The RecId
    // takes no part, so the result is the first of a run of equal values.
    bool ci = (opts & soCaseInsensitive) != 0;
    bool desc = (opts & soDesc) != 0;
    int lo = 0, hi = static_cast<int>(rows.size());
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int r = CompareValues(mf, rows[static_cast<size_t>(mid)], keyRow, ci);
        if (desc) r = -r;
        if (r < 0) lo = mid + 1;
        else hi = mid;
    }
    // Direction does not matter for equality, so the result is not negated here. lo can equal the
    // row count, hence the range test first.
    found = lo < static_cast<int>(rows.size()) &&
            CompareValues(mf, rows[static_cast<size_t>(lo)], keyRow, ci) == 0;
    return lo;
}

// Moves the just posted row to its sorted place without a full sort. It relies on all other rows
// being in order already, and keeps the filter list and the cursor on the same rows as before.
void TdxMemData::PlaceAfterPost(int pos) {
    const TdxMemField* mf = FSortField ? MemFieldOf(FSortField) : nullptr;
    int n = static_cast<int>(FData.Rows.size());
    if (!mf || n < 2) return;
    char* row = FData.Rows[static_cast<size_t>(pos)];
    // The rows without this one are in order: find its place among them.
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        // mid counts the rows without the posted one, so from pos on the real index is one higher.
        // With 10, 50, 20, 30 and pos 1, mid 1 reads index 2 (20) and mid 2 reads index 3 (30).
        // The search ends at 3, which is already the row's final position after removal.
        int idx = mid < pos ? mid : mid + 1;
        if (CompareRows(*mf, FData.Rows[static_cast<size_t>(idx)], row, FSortOptions) < 0) lo = mid + 1;
        else hi = mid;
    }
    int to = lo;
    if (to == pos) return;
    MoveRow(pos, to);
    if (FFilterOn) {
        // Positions between the old and the new place shift by one to fill the gap. Moving 1 to 3
        // turns 1 into 3, 2 into 1 and 3 into 2.
        for (int32_t& p : FFilterList) {
            if (p == pos) p = to;
            else if (pos < to && p > pos && p <= to) --p;
            else if (to < pos && p >= to && p < pos) ++p;
        }
        // The moved row's entry may now be out of order, and the list must be ascending for this
        // and later binary searches. FFilterCur changes only if the moved row is in the list.
        std::sort(FFilterList.begin(), FFilterList.end());
        auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), to);
        if (it != FFilterList.end() && *it == to) FFilterCur = static_cast<int>(it - FFilterList.begin());
    }
    FCurRec = to;
    MarkIndexesRebuild();
}

// ---- indexes

void TdxMemData::RebuildIndex(TdxMemIndex& ix) {
    // Starts from table order with positions 0, 1, 2 and so on, then sorts both together, so
    // FPositions[k] stays the table position of FRows[k]. The table's FSortOptions are used
    // because LocateRow searches the index with them. Without a usable field the table order
    // remains.
    ix.FRows = FData.Rows;
    ix.FPositions.resize(FData.Rows.size());
    std::iota(ix.FPositions.begin(), ix.FPositions.end(), 0);
    const TdxMemField* mf = MemFieldOf(ix.FField);
    if (mf) TdxMemSorter::SortRows(*this, *mf, FSortOptions, ix.FRows, nullptr, &ix.FPositions);
    ix.FRebuild = false;
}

// Only sets a flag; the sorting is put off until LocateRow next needs the index, so a series of
// changes costs one rebuild.
void TdxMemData::MarkIndexesRebuild() {
    for (int i = 0; i < FIndexes.Count(); ++i) FIndexes.Items(i)->FRebuild = true;
}

void TdxMemData::IndexesRowDeleted(char* row, int pos) {
    for (int i = 0; i < FIndexes.Count(); ++i) {
        TdxMemIndex* ix = FIndexes.Items(i);
        // A stale index is skipped, since its next rebuild copies the table's rows afresh.
        if (ix->FRebuild) continue;
        for (size_t k = 0; k < ix->FRows.size(); ++k) {
            // The row is found by address and its contents are not read. Both arrays lose the same
            // entry; then positions above the deleted one drop by one. Deleting position 2 turns
            // 4, 2, 0 into 3, 0.
            if (ix->FRows[k] == row) {
                ix->FRows.erase(ix->FRows.begin() + static_cast<long>(k));
                ix->FPositions.erase(ix->FPositions.begin() + static_cast<long>(k));
                break;
            }
        }
        for (int32_t& p : ix->FPositions)
            if (p > pos) --p;
    }
}

// ---- Locate and Lookup

namespace {
// Puts a key value into a row's slot in the field's stored form.
void StoreKey(TdxMemFields& data, const TdxMemField& mf, const Variant& v, char* row) {
    // A null key clears the presence byte, and then matches only rows where the field is null.
    if (v.IsEmptyOrNull()) {
        row[mf.Offset] = 0;
        return;
    }
    char* p = row + mf.ValueOffset;
    row[mf.Offset] = 1;
    switch (mf.DataType) {
        case ftString: case ftFixedChar: {
            AnsiString s = v.AsString();
            // One byte is kept for the terminator: a slot of width 11 takes at most 10 bytes of
            // the key.
            size_t n = std::min(s.size(), static_cast<size_t>(mf.DataSize - 1));
            std::memcpy(p, s.data(), n);
            p[n] = 0;
            break;
        }
        case ftWideString: {
            WideString w = v.AsWideString();
            // The slot keeps only the pointer to this buffer, so the buffer has to be released
            // separately; ~KeyRow does that.
            TdxVarData* d = data.NewVar(static_cast<uint32_t>(w.size()), 2, false);
            std::memcpy(d->Bytes(), w.data(), w.size() * 2);
            std::memcpy(p, &d, sizeof d);
            break;
        }
        case ftSmallint: { int16_t x = static_cast<int16_t>(v.AsInteger()); std::memcpy(p, &x, 2); break; }
        case ftWord: { uint16_t x = static_cast<uint16_t>(v.AsInteger()); std::memcpy(p, &x, 2); break; }
        case ftInteger: case ftAutoInc: { int32_t x = v.AsInteger(); std::memcpy(p, &x, 4); break; }
        case ftLargeint: { int64_t x = v.AsInt64(); std::memcpy(p, &x, 8); break; }
        case ftFloat: case ftCurrency: { double x = v.AsDouble(); std::memcpy(p, &x, 8); break; }
        case ftBCD: { TBcd b = CurrToBCD(v.AsCurrency(), 32, 4); std::memcpy(p, &b, sizeof b); break; }
        case ftBoolean: { int16_t x = v.AsBoolean() ? -1 : 0; std::memcpy(p, &x, 2); break; }
        case ftDate: case ftTime: case ftDateTime: {
            TTimeStamp ts = DateTimeToTimeStamp(v.AsDate());
            if (mf.DataType == ftDate) std::memcpy(p, &ts.Date, 4);
            else if (mf.DataType == ftTime) std::memcpy(p, &ts.Time, 4);
            else { double ms = TimeStampToMSecs(ts); std::memcpy(p, &ms, 8); }
            break;
        }
        // A type without a stored form here becomes a null key.
        default: row[mf.Offset] = 0; break;
    }
}

AnsiString SlotText(const TdxMemField& mf, const char* row) {
    const char* p = row + mf.ValueOffset;
    return mf.DataType == ftWideString ? WideSlotAsAnsi(p) : AnsiString(StoredText(p, mf.DataSize));
}

// A search key laid out like a stored row, so that CompareValues and BinarySearch can take it in
// place of one. LocateRow has many exits and its comparisons may throw, so the wide text is
// released in the destructor. It holds references, so the table data and the field list must
// outlive it.
struct KeyRow {
    TdxMemFields& data;
    const std::vector<const TdxMemField*>& fields;
    std::vector<char> bytes;
    ~KeyRow() {
        for (const TdxMemField* mf : fields)
            if (mf->IsWide && bytes[static_cast<size_t>(mf->Offset)])
                TdxMemFields::FreeVar(Load<TdxVarData*>(bytes.data() + mf->ValueOffset));
    }
};
}  // namespace

// Returns the table position of a matching row, or -1, without moving the cursor. It uses a binary
// search where an ordered view fits the request, else scans the filtered rows, else all rows.
int TdxMemData::LocateRow(const std::vector<AnsiString>& names, const Variant& keyValues, TLocateOptions options) {
    std::vector<const TdxMemField*> fields;
    for (const AnsiString& n : names) {
        TField* f = FindField(n);
        const TdxMemField* mf = MemFieldOf(f);
        if (!mf) return -1;  // blob key fields never match
        fields.push_back(mf);
    }
    if (fields.empty()) return -1;
    KeyRow key{FData, fields, std::vector<char>(static_cast<size_t>(std::max(FData.RowSize, 1)), 0)};
    for (size_t i = 0; i < fields.size(); ++i) {
        // A single field takes a plain value or the first array element. With several fields, a
        // missing element counts as null: two fields and a one-element array look for rows whose
        // second field is null.
        const Variant& v = fields.size() == 1 && !keyValues.IsArray() ? keyValues
                         : keyValues.IsArray() && i < static_cast<size_t>(keyValues.ArrayCount())
                               ? keyValues[static_cast<int>(i)] : Variant::Null();
        StoreKey(FData, *fields[i], v, key.bytes.data());
    }
    const char* k = key.bytes.data();
    bool ci = (options & loCaseInsensitive) != 0;
    bool partial = (options & loPartialKey) != 0;

    auto fieldMatches = [&](const TdxMemField& mf, const char* row) {
        bool kn = k[mf.Offset] == 0, vn = row[mf.Offset] == 0;
        if (kn || vn) return kn && vn;
        if (IsText(mf.DataType) && options != 0) {
            AnsiString value = SlotText(mf, row), kt = SlotText(mf, k);
            // A partial key compares the value cut to the key's length: "Smithson" against "Smi"
            // becomes "Smi" and matches, while the shorter "Sm" fails at once.
            if (partial) {
                if (value.size() < kt.size()) return false;
                value.resize(kt.size());
            }
            return (ci ? AnsiCompareText(value, kt) : AnsiCompareStr(value, kt)) == 0;
        }
        return CompareValues(mf, row, k, ci) == 0;
    };
    auto rowMatches = [&](const char* row) {
        for (const TdxMemField* mf : fields)
            if (!fieldMatches(*mf, row)) return false;
        return true;
    };

    // An ordered view on the first key field: the sorted rows or an index.
    const std::vector<char*>* ordered = nullptr;
    const std::vector<int32_t>* positions = nullptr;
    // Rows and indexes are both ordered under the table's case rule. Searching with the other rule
    // would assume an order they do not have, so such a request falls back to scanning. An active
    // filter also rules them out, since they include hidden rows.
    bool caseRuleHolds = ci == ((FSortOptions & soCaseInsensitive) != 0);
    if (!FFilterOn && caseRuleHolds) {
        if (FSortField && fields[0]->Field == FSortField) {
            ordered = &FData.Rows;
        } else if (TdxMemIndex* ix = FIndexes.ForField(fields[0]->Field)) {
            if (ix->FRebuild) RebuildIndex(*ix);
            ordered = &ix->FRows;
            positions = &ix->FPositions;
        }
    }
    // A place in an index is not a table position and must be mapped through FPositions; for the
    // sorted table the two are the same.
    auto toPos = [&](int i) { return positions ? (*positions)[static_cast<size_t>(i)] : i; };
    if (ordered) {
        bool found;
        int at = BinarySearch(*ordered, *fields[0], k, FSortOptions, found);
        int n = static_cast<int>(ordered->size());
        if (fields.size() == 1) {
            // The row is tested with rowMatches instead of relying on found, because a partial key
            // can match without being equal. In ascending order "Smi" lands on "Smith" with found
            // false, and the row still matches.
            if (at < n && rowMatches((*ordered)[static_cast<size_t>(at)])) return toPos(at);
            return -1;
        }
        // Rows sharing the first key's value are adjacent, so the scan checks the other fields
        // within that run and stops at its end.
        for (int i = at; i < n; ++i) {
            const char* row = (*ordered)[static_cast<size_t>(i)];
            if (!fieldMatches(*fields[0], row)) break;
            if (rowMatches(row)) return toPos(i);
        }
        return -1;
    }
    if (FFilterOn) {
        for (int32_t p : FFilterList)
            if (rowMatches(FData.Rows[static_cast<size_t>(p)])) return p;
        return -1;
    }
    for (size_t i = 0; i < FData.Rows.size(); ++i)
        if (rowMatches(FData.Rows[i])) return static_cast<int>(i);
    return -1;
}

bool TdxMemData::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    std::vector<AnsiString> names = SplitFieldNames(keyFields);
    // Field names are checked before the table's state, so an unknown name throws even on a closed
    // or empty table.
    for (const AnsiString& n : names)
        if (!FindField(n)) throw EDatabaseError(Format(msg::FieldNotFound, {AnsiToUtf8(keyFields)}));
    if (names.empty()) throw EDatabaseError(Format(msg::FieldNotFound, {AnsiToUtf8(keyFields)}));
    if (!Active() || FData.Rows.empty()) return false;
    // Has to precede the search: finishing a pending edit can move rows, as PlaceAfterPost does,
    // and a position found earlier would be stale.
    CheckBrowseMode();
    int pos = LocateRow(names, keyValues, options);
    if (pos < 0) return false;
    // Already on the row: the record is refreshed without scroll events.
    if (pos == FCurRec) {
        Resync();
        return true;
    }
    DoBeforeScroll();
    FCurRec = pos;
    if (FFilterOn) {
        // With a filter on, pos was taken from this ascending list, so lower_bound lands exactly
        // on it.
        auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), pos);
        FFilterCur = static_cast<int>(it - FFilterList.begin());
    }
    Resync();
    DoAfterScroll();
    return true;
}

Variant TdxMemData::Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) {
    TField* rf = FindField(resultFields);
    // What the caller gets when nothing is found: an empty string for text fields, otherwise
    // false, also when the result field is unknown. resultFields is looked up whole, as one field
    // name.
    Variant result = rf && (rf->DataType() == ftString || rf->DataType() == ftWideString ||
                            rf->DataType() == ftFixedChar)
                         ? Variant(AnsiString()) : Variant(false);
    if (!rf) return result;
    std::vector<AnsiString> names = SplitFieldNames(keyFields);
    for (const AnsiString& n : names)
        if (!FindField(n)) throw EDatabaseError(Format(msg::FieldNotFound, {AnsiToUtf8(keyFields)}));
    if (!Active() || FData.Rows.empty()) return result;
    // No options: the match is on whole values and case-sensitive. An active filter still limits
    // it to visible rows.
    int pos = LocateRow(names, keyValues, 0);
    if (pos < 0) return result;
    // Pointing FPeekRow at the found row lets the field read its value there, while the cursor
    // stays put and no scroll events fire. The former pointer is put back on both paths, so a
    // lookup made during another peek does not end it.
    char* saved = FPeekRow;
    FPeekRow = FData.Rows[static_cast<size_t>(pos)];
    Variant v;
    try {
        v = rf->IsBlob() ? Variant(rf->AsString()) : rf->Value();
    } catch (...) {
        FPeekRow = saved;
        throw;
    }
    FPeekRow = saved;
    return v;
}
