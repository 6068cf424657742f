// Object kinds the program knows only by name (check box, rich text, chart,
// bar code, embedded document, cross tables, dot-matrix objects, database
// components): the common view properties are theirs, and every other
// attribute is kept as read and written back unchanged. Dialog controls are
// in frx_dialog_controls.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report/model/frx_view.h"

// The attributes a class cannot read, in the order they came.
class TfrxKeptAttributes {
public:
    bool Keep(std::string_view Name, std::string_view RawValue);
    void Write(AnsiString& Out) const;
    // The unescaped value of a kept attribute, or empty.
    AnsiString Get(std::string_view Name) const;
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    std::vector<std::pair<AnsiString, AnsiString>> FItems;
};

enum TfrxCheckStyle : uint8_t { csCross, csCheck, csLineCross, csPlus };
enum TfrxUncheckStyle : uint8_t { usEmpty, usCross, usLineCross, usMinus };

class TfrxKeptView : public TfrxView {
public:
    const char* ClassName() const override { return "TfrxKeptView"; }
    bool KeepAttribute(std::string_view Name, std::string_view RawValue) override { return FKept.Keep(Name, RawValue); }
    void WriteKeptAttributes(AnsiString& Out) const override { FKept.Write(Out); }
    const TfrxKeptAttributes& Kept() const { return FKept; }
    // Background and frame only.
    void Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) override;

private:
    TfrxKeptAttributes FKept;
};

class TfrxCheckBoxView : public TfrxKeptView {
public:
    const char* ClassName() const override { return "TfrxCheckBoxView"; }
    // The kept Checked, CheckStyle, UncheckStyle and CheckColor decide the mark.
    void Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) override;
};

#define QREP_KEPT_VIEW(Name)                                                  \
    class Name : public TfrxKeptView {                                        \
    public:                                                                   \
        const char* ClassName() const override { return #Name; }              \
    };
QREP_KEPT_VIEW(TfrxRichView)
QREP_KEPT_VIEW(TfrxChartView)
QREP_KEPT_VIEW(TfrxBarCodeView)
QREP_KEPT_VIEW(TfrxOLEView)
QREP_KEPT_VIEW(TfrxCrossView)
QREP_KEPT_VIEW(TfrxDBCrossView)
QREP_KEPT_VIEW(TfrxDMPMemoView)
QREP_KEPT_VIEW(TfrxDMPLineView)
QREP_KEPT_VIEW(TfrxDMPCommand)
#undef QREP_KEPT_VIEW

// Database components of the data page: position is theirs.
class TfrxKeptDataComponent : public TfrxDialogComponent {
public:
    const char* ClassName() const override { return "TfrxKeptDataComponent"; }
    bool KeepAttribute(std::string_view Name, std::string_view RawValue) override { return FKept.Keep(Name, RawValue); }
    void WriteKeptAttributes(AnsiString& Out) const override { FKept.Write(Out); }

private:
    TfrxKeptAttributes FKept;
};

void RegisterKeptClasses();
