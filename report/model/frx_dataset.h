// The report data source as the object model sees it: a named component
// that objects link to by its user name. The data source layer derives
// its readers from it.
#pragma once

#include <string>

#include "report/model/frx_view.h"

class TfrxDataSet : public TfrxDialogComponent {
public:
    const char* ClassName() const override { return "TfrxDataSet"; }
    // The name templates and expressions use; the Name when empty.
    AnsiString UserName() const { return FUserName.empty() ? Name() : FUserName; }
    void SetUserName(const AnsiString& Value) { FUserName = Value; }
    // The bytes of a large binary field of the current record; false when
    // the field is no such field.
    virtual bool GetBlobValue(const AnsiString& /*FieldName*/, std::string& /*Bytes*/) { return false; }

private:
    AnsiString FUserName;
};
