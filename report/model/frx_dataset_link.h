// A link to a report data source, held by reference and by user name the
// way views, data bands, pages, the report and its data source list keep
// it: the name stays when the reference cannot be made yet, and a data
// source that goes away leaves no reference behind.
#pragma once

#include "platform/strings.h"

class TComponent;
class TfrxDataSet;
class TfrxKeptReferences;
class TfrxReport;

class TfrxDataSetLink {
public:
    TfrxDataSet* DataSet() const { return FDataSet; }
    // Holder (may be none) is told when the data source goes; a kept
    // unresolved name of Kept's "DataSet" is dropped.
    void Set(TComponent* Holder, TfrxKeptReferences* Kept, TfrxDataSet* Value);
    // The linked data source's user name, else the stored name.
    AnsiString Name() const;
    // Also links the report's data source of that name, unless loading.
    void SetName(TComponent* Holder, TfrxKeptReferences* Kept, TfrxReport* Report, bool Loading,
                 const AnsiString& Value);
    void Removed(const TComponent* Component);

private:
    TfrxDataSet* FDataSet = nullptr;
    AnsiString FName;
};
