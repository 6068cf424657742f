#include "report/engine/frx_aggregate.h"

TfrxAggregateList::TfrxAggregateList(TfrxReport* Report) : FReport(Report) {}
TfrxAggregateList::~TfrxAggregateList() = default;

void TfrxAggregateItem::Reset() {}
Variant TfrxAggregateItem::Result() const { return Variant(0); }

void TfrxAggregateList::ClearAll() { FList.clear(); }
void TfrxAggregateList::CollectPage(TfrxReportPage*) {}
void TfrxAggregateList::AddValues(TfrxBand*, int) {}
void TfrxAggregateList::ResetBand(TfrxBand*) {}
void TfrxAggregateList::UndoLastValues(TfrxBand*) {}
void TfrxAggregateList::StartKeeping() {}
void TfrxAggregateList::EndKeeping() {}
void TfrxAggregateList::ClearValues() {}
Variant TfrxAggregateList::FindValue(TfrxBand*, int, const AnsiString&, const AnsiString&, TfrxBand*, int) {
    return Variant::Null();
}
