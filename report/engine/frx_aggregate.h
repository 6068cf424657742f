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
    int VColumn = 0;
    // Per vertical column, indices 0 to 1000 (made on first use).
    std::vector<Variant> VValues;
    std::vector<int> VCounts;

    void Reset();
    // The value to show (Null becomes 0).
    Variant Result() const;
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
    // Scans the page's band tree (the engine has built it).
    void CollectPage(TfrxReportPage* Page);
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
    TfrxReport* FReport;
    std::vector<std::unique_ptr<TfrxAggregateItem>> FList;
};
