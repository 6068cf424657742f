// Value comparison, sorting, binary search, indexes, Locate and Lookup.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "memtable/mem_data.h"
#include "platform/exception.h"

namespace {
template <class T>
T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
int Cmp(T a, T b) { return a < b ? -1 : a > b ? 1 : 0; }

std::string_view StoredText(const char* p, int width) {
    return std::string_view(p, strnlen(p, static_cast<size_t>(width)));
}

AnsiString WideSlotAsAnsi(const char* slot) {
    TdxVarData* v = Load<TdxVarData*>(slot);
    if (!v) return {};
    return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(v->Bytes()), v->Length));
}

double DateTimeNumber(TFieldType t, const char* p) {
    switch (t) {
        case ftDate: return static_cast<double>(Load<int32_t>(p)) - DateDelta;
        case ftTime: return static_cast<double>(Load<int32_t>(p)) / MSecsPerDay;
        default: {
            TDateTime d;
            return TryMSecsToDateTime(Load<double>(p), d) ? d : 0.0;
        }
    }
}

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
        case ftBoolean: return Cmp(static_cast<uint8_t>(pa[0]), static_cast<uint8_t>(pb[0]));
        default: return 0;
    }
}

int TdxMemData::CompareRows(const TdxMemField& mf, const char* a, const char* b, TdxSortOptions opts) const {
    int r = CompareValues(mf, a, b, (opts & soCaseInsensitive) != 0);
    if (r == 0 && FRecIdField) {
        const TdxMemField* id = MemFieldOf(FRecIdField);
        if (id) r = CompareValues(*id, a, b, false);
    }
    return (opts & soDesc) ? -r : r;
}

// Sorting works on keys taken out of the rows once; text gets collation
// sort keys, so that the order equals the locale comparison's order.
struct TdxMemSorter {
    static void SortRows(const TdxMemData& t, const TdxMemField& mf, TdxSortOptions opts,
                         std::vector<char*>& rows, std::vector<int32_t>* ids,
                         std::vector<int32_t>* positions) {
        size_t n = rows.size();
        if (n < 2) return;
        const TdxMemField* idf = t.FRecIdField ? t.MemFieldOf(t.FRecIdField) : nullptr;
        std::vector<uint32_t> perm(n);
        std::iota(perm.begin(), perm.end(), 0u);
        std::vector<int64_t> recIds(n, INT64_MIN);
        if (idf)
            for (size_t i = 0; i < n; ++i)
                if (rows[i][idf->Offset]) recIds[i] = Load<int32_t>(rows[i] + idf->ValueOffset);
        bool desc = (opts & soDesc) != 0;
        auto finish = [&](auto keyCmp) {
            std::sort(perm.begin(), perm.end(), [&](uint32_t x, uint32_t y) {
                int r = keyCmp(x, y);
                if (r == 0) r = Cmp(recIds[x], recIds[y]);
                return desc ? r > 0 : r < 0;
            });
        };
        std::vector<uint8_t> nulls(n);
        for (size_t i = 0; i < n; ++i) nulls[i] = rows[i][mf.Offset] == 0;
        auto nullCmp = [&](uint32_t x, uint32_t y) { return Cmp(nulls[y], nulls[x]); };
        if (IsText(mf.DataType)) {
            TTextCollator coll((opts & soCaseInsensitive) != 0);
            std::vector<std::string> keys(n);
            for (size_t i = 0; i < n; ++i) {
                if (nulls[i]) continue;
                const char* p = rows[i] + mf.ValueOffset;
                keys[i] = mf.DataType == ftWideString ? coll.SortKey(WideSlotAsAnsi(p))
                                                      : coll.SortKey(StoredText(p, mf.DataSize));
            }
            finish([&](uint32_t x, uint32_t y) {
                if (int r = nullCmp(x, y); r || nulls[x]) return r;
                int c = keys[x].compare(keys[y]);
                return c < 0 ? -1 : c > 0 ? 1 : 0;
            });
        } else if (mf.DataType == ftFloat || mf.DataType == ftCurrency || mf.DataType == ftDate ||
                   mf.DataType == ftTime || mf.DataType == ftDateTime) {
            std::vector<double> keys(n);
            for (size_t i = 0; i < n; ++i) {
                if (nulls[i]) continue;
                const char* p = rows[i] + mf.ValueOffset;
                keys[i] = (mf.DataType == ftFloat || mf.DataType == ftCurrency) ? Load<double>(p)
                                                                                : DateTimeNumber(mf.DataType, p);
            }
            finish([&](uint32_t x, uint32_t y) {
                if (int r = nullCmp(x, y); r || nulls[x]) return r;
                return Cmp(keys[x], keys[y]);
            });
        } else {
            std::vector<int64_t> keys(n);
            bool comparable = true;
            for (size_t i = 0; i < n; ++i) {
                if (nulls[i]) continue;
                const char* p = rows[i] + mf.ValueOffset;
                switch (mf.DataType) {
                    case ftSmallint: keys[i] = Load<int16_t>(p); break;
                    case ftWord: keys[i] = Load<uint16_t>(p); break;
                    case ftInteger: case ftAutoInc: keys[i] = Load<int32_t>(p); break;
                    case ftLargeint: keys[i] = Load<int64_t>(p); break;
                    case ftBCD: keys[i] = BcdKey(p); break;
                    case ftBoolean: keys[i] = static_cast<uint8_t>(p[0]); break;
                    default: comparable = false; break;
                }
            }
            finish([&](uint32_t x, uint32_t y) {
                if (int r = nullCmp(x, y); r || nulls[x]) return r;
                return comparable ? Cmp(keys[x], keys[y]) : 0;
            });
        }
        Permute(rows, perm);
        if (ids) Permute(*ids, perm);
        if (positions) Permute(*positions, perm);
    }

    template <class T>
    static void Permute(std::vector<T>& v, const std::vector<uint32_t>& perm) {
        std::vector<T> out(v.size());
        for (size_t i = 0; i < perm.size(); ++i) out[i] = v[perm[i]];
        v.swap(out);
    }
};

void TdxMemData::Sort() {
    if (!Active() || FLoadFlag || !FSortField) return;
    const TdxMemField* mf = MemFieldOf(FSortField);
    if (!mf) return;
    TdxMemSorter::SortRows(*this, *mf, FSortOptions, FData.Rows, &FIds, nullptr);
    InvalidateIdMap();
    MarkIndexesRebuild();
}

int TdxMemData::BinarySearch(const std::vector<char*>& rows, const TdxMemField& mf, const char* keyRow,
                             TdxSortOptions opts, bool& found) const {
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
    found = lo < static_cast<int>(rows.size()) &&
            CompareValues(mf, rows[static_cast<size_t>(lo)], keyRow, ci) == 0;
    return lo;
}

void TdxMemData::PlaceAfterPost(int pos) {
    const TdxMemField* mf = FSortField ? MemFieldOf(FSortField) : nullptr;
    int n = static_cast<int>(FData.Rows.size());
    if (!mf || n < 2) return;
    char* row = FData.Rows[static_cast<size_t>(pos)];
    // The rows without this one are in order: find its place among them.
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int idx = mid < pos ? mid : mid + 1;
        if (CompareRows(*mf, FData.Rows[static_cast<size_t>(idx)], row, FSortOptions) < 0) lo = mid + 1;
        else hi = mid;
    }
    int to = lo;
    if (to == pos) return;
    MoveRow(pos, to);
    if (FFilterOn) {
        for (int32_t& p : FFilterList) {
            if (p == pos) p = to;
            else if (pos < to && p > pos && p <= to) --p;
            else if (to < pos && p >= to && p < pos) ++p;
        }
        std::sort(FFilterList.begin(), FFilterList.end());
        auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), to);
        if (it != FFilterList.end() && *it == to) FFilterCur = static_cast<int>(it - FFilterList.begin());
    }
    FCurRec = to;
    MarkIndexesRebuild();
}

// ---- indexes

void TdxMemData::RebuildIndex(TdxMemIndex& ix) {
    ix.FRows = FData.Rows;
    ix.FPositions.resize(FData.Rows.size());
    std::iota(ix.FPositions.begin(), ix.FPositions.end(), 0);
    const TdxMemField* mf = MemFieldOf(ix.FField);
    if (mf) TdxMemSorter::SortRows(*this, *mf, FSortOptions, ix.FRows, nullptr, &ix.FPositions);
    ix.FRebuild = false;
}

void TdxMemData::MarkIndexesRebuild() {
    for (int i = 0; i < FIndexes.Count(); ++i) FIndexes.Items(i)->FRebuild = true;
}

void TdxMemData::IndexesRowDeleted(char* row, int pos) {
    for (int i = 0; i < FIndexes.Count(); ++i) {
        TdxMemIndex* ix = FIndexes.Items(i);
        if (ix->FRebuild) continue;
        for (size_t k = 0; k < ix->FRows.size(); ++k) {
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
void StoreKey(TdxMemFields& data, const TdxMemField& mf, const Variant& v, char* row, std::vector<WideString>& keep) {
    if (v.IsEmptyOrNull()) {
        row[mf.Offset] = 0;
        return;
    }
    char* p = row + mf.ValueOffset;
    row[mf.Offset] = 1;
    switch (mf.DataType) {
        case ftString: case ftFixedChar: {
            AnsiString s = v.AsString();
            size_t n = std::min(s.size(), static_cast<size_t>(mf.DataSize - 1));
            std::memcpy(p, s.data(), n);
            p[n] = 0;
            break;
        }
        case ftWideString: {
            keep.push_back(v.AsWideString());
            TdxVarData* d = data.NewVar(static_cast<uint32_t>(keep.back().size()), 2, false);
            std::memcpy(d->Bytes(), keep.back().data(), keep.back().size() * 2);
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
        default: row[mf.Offset] = 0; break;
    }
}

AnsiString SlotText(const TdxMemField& mf, const char* row) {
    const char* p = row + mf.ValueOffset;
    return mf.DataType == ftWideString ? WideSlotAsAnsi(p) : AnsiString(StoredText(p, mf.DataSize));
}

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
    std::vector<WideString> keep;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Variant& v = fields.size() == 1 && !keyValues.IsArray() ? keyValues
                         : keyValues.IsArray() && i < static_cast<size_t>(keyValues.ArrayCount())
                               ? keyValues[static_cast<int>(i)] : Variant::Null();
        StoreKey(FData, *fields[i], v, key.bytes.data(), keep);
    }
    const char* k = key.bytes.data();
    bool ci = (options & loCaseInsensitive) != 0;
    bool partial = (options & loPartialKey) != 0;

    auto fieldMatches = [&](const TdxMemField& mf, const char* row) {
        bool kn = k[mf.Offset] == 0, vn = row[mf.Offset] == 0;
        if (kn || vn) return kn && vn;
        if (IsText(mf.DataType) && options != 0) {
            AnsiString value = SlotText(mf, row), kt = SlotText(mf, k);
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
    auto toPos = [&](int i) { return positions ? (*positions)[static_cast<size_t>(i)] : i; };
    if (ordered) {
        bool found;
        int at = BinarySearch(*ordered, *fields[0], k, FSortOptions, found);
        int n = static_cast<int>(ordered->size());
        if (fields.size() == 1) {
            if (at < n && rowMatches((*ordered)[static_cast<size_t>(at)])) return toPos(at);
            return -1;
        }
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
    for (const AnsiString& n : names)
        if (!FindField(n)) throw EDatabaseError(Format(msg::FieldNotFound, {AnsiToUtf8(keyFields)}));
    if (names.empty()) throw EDatabaseError(Format(msg::FieldNotFound, {AnsiToUtf8(keyFields)}));
    if (!Active() || FData.Rows.empty()) return false;
    CheckBrowseMode();
    int pos = LocateRow(names, keyValues, options);
    if (pos < 0) return false;
    if (pos == FCurRec) {
        Resync();
        return true;
    }
    DoBeforeScroll();
    FCurRec = pos;
    if (FFilterOn) {
        auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), pos);
        FFilterCur = static_cast<int>(it - FFilterList.begin());
    }
    Resync();
    DoAfterScroll();
    return true;
}

Variant TdxMemData::Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) {
    TField* rf = FindField(resultFields);
    Variant result = rf && (rf->DataType() == ftString || rf->DataType() == ftWideString ||
                            rf->DataType() == ftFixedChar)
                         ? Variant(AnsiString()) : Variant(false);
    if (!rf || !Active() || FData.Rows.empty()) return result;
    std::vector<AnsiString> names = SplitFieldNames(keyFields);
    for (const AnsiString& n : names)
        if (!FindField(n)) throw EDatabaseError(Format(msg::FieldNotFound, {AnsiToUtf8(keyFields)}));
    int pos = LocateRow(names, keyValues, 0);
    if (pos < 0) return result;
    char* saved = FPeekRow;
    FPeekRow = FData.Rows[static_cast<size_t>(pos)];
    Variant v;
    try {
        v = rf->IsBlob() ? (rf->IsNull() ? Variant::Null() : Variant(rf->AsString())) : rf->Value();
    } catch (...) {
        FPeekRow = saved;
        throw;
    }
    FPeekRow = saved;
    return v;
}
