// Totals in memo expressions (SUM, AVG, MIN, MAX, COUNT): before a
// preparation the memos of the bands that may show totals are scanned and
// one accumulator made per call found; data bands feed them as they print
// and the band that shows a total resets its accumulators after it printed.
#pragma once

#include <memory>
#include <vector>

#include "platform/strings.h"
#include "platform/variant.h"

class TfrxReport;
class TfrxReportPage;
class TfrxBand;
class TfrxCustomMemoView;

enum TfrxAggregateFunction : uint8_t { agSum, agAvg, agMin, agMax, agCount };

class TfrxAggregateItem {
public:
    TfrxAggregateFunction FuncKind = agCount;
    AnsiString Expression;  // trimmed; empty for COUNT
    TfrxBand* DataBand = nullptr;
    TfrxBand* ParentBand = nullptr;
    bool CountInvisibleBands = false;  // flag bit 0
    bool IsRunningTotal = false;       // flag bit 1
    bool IsPageFooter = false;
    AnsiString MemoName;
    AnsiString CallText;
    int Count = 0;
    Variant Value;
    int SavedCount = 0;
    Variant SavedValue;
    bool Keeping = false;
    int KeepCount = 0;
    Variant KeepValue;
    int VColumn = 0;  // -1 reads across all the columns
    // Per vertical column, indices 0 to 1000 (made on first use).
    std::vector<Variant> VValues;
    std::vector<int> VCounts;

    // Leaves a running total that holds values as it is.
    void Reset();
    // Resets even a running total.
    void Clear();
    // Folds one collected value in (the report's Calc gave it; Null for a
    // count).
    void Collect(const Variant& Value);
    // Merges the values kept since StartKeeping.
    void EndKeeping();
    // The value to show (Null becomes 0).
    Variant Result() const;

private:
    bool HoldsValues() const;
    void Combine(Variant& Into, const Variant& V) const;
    // The vertical column's index, the arrays made on first use.
    size_t ColumnIndex();
};

class TfrxAggregateList {
public:
    explicit TfrxAggregateList(TfrxReport* Report);
    ~TfrxAggregateList();
    TfrxAggregateList(const TfrxAggregateList&) = delete;
    TfrxAggregateList& operator=(const TfrxAggregateList&) = delete;

    int Count() const { return static_cast<int>(FList.size()); }
    TfrxAggregateItem& Items(int Index) { return *FList[static_cast<size_t>(Index)]; }

    void ClearAll();
    // Scans the page's band tree (the engine has built it). A Flags text
    // that is not a decimal integer raises EConvertError.
    void CollectPage(TfrxReportPage* Page);
    // The values of the accumulators the band feeds; an expression that
    // fails raises (the report has the error), a vertical column above 1000
    // raises EVariantError.
    void AddValues(TfrxBand* Band, int VColumn = 0);
    void ResetBand(TfrxBand* Band);
    void UndoLastValues(TfrxBand* Band);
    void StartKeeping();
    void EndKeeping();
    void ClearValues();
    // Band is none when the call passed none (0). Null when nothing matches.
    Variant FindValue(TfrxBand* CurBand, int VColumn, const AnsiString& Name, const AnsiString& Expression,
                      TfrxBand* Band, int Flags);

private:
    struct TScan;
    void CollectDataBand(TfrxBand* DataBand, std::vector<TfrxBand*>& Seen);
    void ScanChain(TfrxBand* Band, TfrxBand* DefaultBand);
    void ScanBand(TfrxBand* Band, TfrxBand* DefaultBand);
    void ScanMemo(TfrxCustomMemoView* Memo, TfrxBand* DefaultBand);
    void ScanExpression(const AnsiString& Text, const TScan& Scan, int Depth);
    void ScanWords(std::string_view Text, const TScan& Scan, int Depth);
    void AddItem(const AnsiString& CallText, const TScan& Scan);

    TfrxReport* FReport;
    std::vector<std::unique_ptr<TfrxAggregateItem>> FList;
};
