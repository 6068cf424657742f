// Bands: horizontal (or vertical) strips of a page that the engine prints
// once, per page, per data row or per group, by their class.
#pragma once

#include <memory>

#include "report/model/frx_dataset_link.h"
#include "report/model/frx_view.h"

class TfrxDataSet;

class TfrxBand : public TfrxReportComponent {
public:
    TfrxBand();
    ~TfrxBand() override;
    const char* ClassName() const override { return "TfrxBand"; }

    bool Vertical = false;
    TSparseString OnAfterCalcHeight, OnAfterPrint, OnBeforePrint;
    // Shared by the bands that have them.
    bool AllowSplit = false, KeepChild = false, PrintChildIfInvisible = false, StartNewPage = false,
         Stretched = false;
    bool ReprintOnNewPage = false, KeepTogether = false, ResetPageNumbers = false;
    bool PrintOnFirstPage = true, PrintOnLastPage = true, PrintOnTop = false;
    TSparseString OutlineText;
    TfrxBand* Child() const { return FChild; }
    // "Circular child reference is not allowed" when the chain from Value
    // comes back to this band.
    void SetChild(TfrxBand* Value);

    // On a dot-matrix page positions snap to character cells.
    void SetLeft(Extended Value) override;
    void SetTop(Extended Value) override;
    void SetHeight(Extended Value) override;
    bool DiffAlwaysTop() const override { return true; }
    // Its position in the table of band kinds (-1: none).
    int BandNumber() const;
    void AlignChildren() override { frxAlignObjects(this); }

    // --- state of a preparation (made by the engine, never stored) ---
    struct TBandState {
        // Row within the current group or run (group headers: the group's
        // ordinal in its parent group), and within the whole run.
        int Line = 1, LineThrough = 1;
        // The band's height after computing (outline positions, subreports).
        Extended PrintedHeight = 0;
        // Links of the band tree: a data band's header, footer and first
        // group header; a group header's footer.
        TfrxBand* Header = nullptr;
        TfrxBand* Footer = nullptr;
        TfrxBand* Group = nullptr;
        // A data band's detail bands; the first group header of a chain:
        // the chain's headers, outermost first.
        std::vector<TfrxBand*> SubBands;
        bool HasVObjects = false;
        bool IsReprinting = false;
        // The band's ShiftChildren (and those of its objects) are made.
        bool ShiftListsMade = false;
        // Count of the band's own objects while copies for vertical bands
        // are appended (-1: none appended).
        int OriginalObjectsCount = -1;
        // Group headers: the condition's value at the last group start.
        Variant LastValue;
        // Data bands in columns: the largest CurY any column of the
        // current row reached.
        Extended ColumnBottom = 0;
    };
    // Read without making it: bands of templates that are only loaded or
    // designed, and of prepared pages, never get one.
    const TBandState& State() const { return FState ? *FState : FNoState; }
    // Made at the first write.
    TBandState& EditState() {
        if (!FState) MakeState();
        return *FState;
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    bool OnDotMatrixPage() const;
    TfrxBand* FChild = nullptr;
    void MakeState();
    std::unique_ptr<TBandState> FState;
    static const TBandState FNoState;
};

class TfrxReportTitle : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxReportTitle"; }
};
class TfrxReportSummary : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxReportSummary"; }
};
class TfrxPageHeader : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxPageHeader"; }
};
class TfrxPageFooter : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxPageFooter"; }
};
class TfrxHeader : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxHeader"; }
};
class TfrxFooter : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxFooter"; }
};

class TfrxDataBand : public TfrxBand {
public:
    TfrxDataBand();
    ~TfrxDataBand() override;
    const char* ClassName() const override { return "TfrxDataBand"; }
    int Columns = 0;
    Extended ColumnWidth = 0, ColumnGap = 0;
    TfrxDataSet* DataSet() const { return FDataSetLink.DataSet(); }
    void SetDataSet(TfrxDataSet* Value) { FDataSetLink.Set(this, this, Value); }
    AnsiString DataSetName() const { return FDataSetLink.Name(); }
    void SetDataSetName(const AnsiString& Value) {
        FDataSetLink.SetName(this, this, OwnerReport(), IsLoading(), Value);
    }
    bool FooterAfterEach = false, KeepFooter = false, KeepHeader = false, PrintIfDetailEmpty = false;
    int RowCount() const { return FRowCount; }
    // Also the count of the band's own data source.
    void SetRowCount(int Value);
    TSparseString OnMasterDetail;
    int CurColumn() const { return FCurColumn; }
    // Above Columns: 1; moves the band to its column.
    void SetCurColumn(int Value);
    // The count the band's own data source stops at (printed RowCount
    // times when there is no DataSet).
    int VirtualRangeEnd() const { return FRowCount; }
    // The hidden source a band with RowCount and no DataSet runs on.
    std::unique_ptr<TfrxDataSet> VirtualDataSet;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TfrxDataSetLink FDataSetLink;
    int FRowCount = 0;
    int FCurColumn = 1;
};

class TfrxMasterData : public TfrxDataBand {
public:
    const char* ClassName() const override { return "TfrxMasterData"; }
};
class TfrxDetailData : public TfrxDataBand {
public:
    const char* ClassName() const override { return "TfrxDetailData"; }
};
class TfrxSubdetailData : public TfrxDataBand {
public:
    const char* ClassName() const override { return "TfrxSubdetailData"; }
};
class TfrxDataBand4 : public TfrxDataBand {
public:
    const char* ClassName() const override { return "TfrxDataBand4"; }
};
class TfrxDataBand5 : public TfrxDataBand {
public:
    const char* ClassName() const override { return "TfrxDataBand5"; }
};
class TfrxDataBand6 : public TfrxDataBand {
public:
    const char* ClassName() const override { return "TfrxDataBand6"; }
};

class TfrxGroupHeader : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxGroupHeader"; }
    AnsiString Condition;
    bool DrillDown = false, ExpandDrillDown = false, ShowFooterIfDrillDown = false, ShowChildIfDrillDown = false;
    AnsiString DrillName;
    AnsiString Diff(TfrxComponent* AObj) override;
};
class TfrxGroupFooter : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxGroupFooter"; }
    bool HideIfSingleDataRecord = false;
};
class TfrxChild : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxChild"; }
};
class TfrxColumnHeader : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxColumnHeader"; }
};
class TfrxColumnFooter : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxColumnFooter"; }
};
class TfrxOverlay : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxOverlay"; }
};
class TfrxNullBand : public TfrxBand {
public:
    const char* ClassName() const override { return "TfrxNullBand"; }
};

void RegisterBandClasses();
