#include "report/model/frx_dataset_link.h"

#include "report/engine/frx_dataset.h"
#include "report/model/frx_report.h"

void TfrxDataSetLink::Set(TComponent* Holder, TfrxKeptReferences* Kept, TfrxDataSet* Value) {
    if (Value && Kept) Kept->ForgetReference("DataSet");
    if (FDataSet == Value) return;
    if (Holder && FDataSet) Holder->RemoveFreeNotification(FDataSet);
    FDataSet = Value;
    if (FDataSet) {
        if (Holder) Holder->FreeNotification(FDataSet);
        FName = FDataSet->UserName();
    } else {
        // A cleared link must not be found again by its old name later.
        FName.clear();
    }
}

AnsiString TfrxDataSetLink::Name() const { return FDataSet ? FDataSet->UserName() : FName; }

void TfrxDataSetLink::SetName(TComponent* Holder, TfrxKeptReferences* Kept, TfrxReport* Report, bool Loading,
                              const AnsiString& Value) {
    FName = Value;
    if (Loading) return;
    // An unknown name keeps the current link; an empty one clears it.
    TfrxDataSet* ds = frxFindDataSource(Report, FDataSet, Value);
    Set(Holder, Kept, ds);
    if (!ds) FName = Value;
}

void TfrxDataSetLink::Removed(const TComponent* Component) {
    if (FDataSet && static_cast<const TComponent*>(FDataSet) == Component) FDataSet = nullptr;
}
