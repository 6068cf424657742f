/*
 * Gives report bands their run-time behaviour and publishes their properties by name. A band's
 * link to a child band is kept free of cycles and is cleared when that child is destroyed; on a
 * dot-matrix page the setters round positions to character cells. What a report run needs is
 * allocated apart from the band at the first write, and until then reads go to one shared
 * constant. RegisterBandClasses fills the property tables, base classes first, so a derived kind
 * lists only what its bases lack.
 */
#include "report/model/frx_band.h"

#include <cmath>
#include <typeinfo>

#include "platform/exception.h"
#include "platform/rtti.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/storage/xml_document.h"

TfrxBand::TfrxBand() = default;
TfrxBand::~TfrxBand() = default;

const TfrxBand::TBandState TfrxBand::FNoState;

// EditState() calls this only while FState is empty. A second call would destroy the old state and
// leave references to it dangling.
void TfrxBand::MakeState() { FState = std::make_unique<TBandState>(); }

// Null is allowed and just drops the link.
void TfrxBand::SetChild(TfrxBand* Value) {
    if (Value == FChild) return;
    // The whole chain is checked before anything changes, so a throw leaves the old child in
    // place. A band given itself throws at the first step. The walk ends because every existing
    // link passed this same check when it was made.
    for (TfrxBand* b = Value; b; b = b->FChild)
        if (b == this) throw EComponentError("Circular child reference is not allowed");
    if (FChild) RemoveFreeNotification(FChild);
    FChild = Value;
    // Asks to be told of the new child's destruction; Notification depends on it.
    if (FChild) FreeNotification(FChild);
}

void TfrxBand::Notification(TComponent* AComponent, TOperation Operation) {
    TfrxReportComponent::Notification(AComponent, Operation);
    // The pointer is only compared and cleared, as the component is going away. Left set, it would
    // dangle, and the next walk in SetChild would read freed memory.
    if (Operation == TOperation::opRemove && AComponent == FChild) FChild = nullptr;
}

// Without a parent the answer is false, so a position set before the band is put on its page is
// stored unrounded.
bool TfrxBand::OnDotMatrixPage() const { return Parent() && Parent()->IsDotMatrixPage(); }

void TfrxBand::SetLeft(Extended Value) {
    // Counts Value in cells, rounds to a whole number and scales back: 2.4 cells become 2, and 2.5
    // become 3, since std::round takes halves away from zero.
    if (OnDotMatrixPage()) Value = std::round(static_cast<double>(Value / fr1CharX)) * fr1CharX;
    TfrxReportComponent::SetLeft(Value);
}

void TfrxBand::SetTop(Extended Value) {
    if (OnDotMatrixPage()) Value = std::round(static_cast<double>(Value / fr1CharY)) * fr1CharY;
    TfrxReportComponent::SetTop(Value);
}

void TfrxBand::SetHeight(Extended Value) {
    // Uses the same step as SetTop, so the bottom edge falls on a cell boundary too. A height
    // under half a cell becomes 0.
    if (OnDotMatrixPage()) Value = std::round(static_cast<double>(Value / fr1CharY)) * fr1CharY;
    TfrxReportComponent::SetHeight(Value);
}

// Every test runs, and a match overwrites the one before. TfrxMasterData matches one line and
// gives 6; TfrxNullBand or a plain TfrxDataBand matches none and stays at -1. A class derived from
// a listed one gets its base's number until it has a line of its own further down.
int TfrxBand::BandNumber() const {
    // The last matching kind wins, so derived kinds count as themselves.
    int n = -1;
    auto test = [&](bool match, int number) {
        if (match) n = number;
    };
    test(dynamic_cast<const TfrxReportTitle*>(this), 0);
    test(dynamic_cast<const TfrxReportSummary*>(this), 1);
    test(dynamic_cast<const TfrxPageHeader*>(this), 2);
    test(dynamic_cast<const TfrxPageFooter*>(this), 3);
    test(dynamic_cast<const TfrxHeader*>(this), 4);
    test(dynamic_cast<const TfrxFooter*>(this), 5);
    test(dynamic_cast<const TfrxMasterData*>(this), 6);
    test(dynamic_cast<const TfrxDetailData*>(this), 7);
    test(dynamic_cast<const TfrxSubdetailData*>(this), 8);
    test(dynamic_cast<const TfrxDataBand4*>(this), 9);
    test(dynamic_cast<const TfrxDataBand5*>(this), 10);
    test(dynamic_cast<const TfrxDataBand6*>(this), 11);
    test(dynamic_cast<const TfrxGroupHeader*>(this), 12);
    test(dynamic_cast<const TfrxGroupFooter*>(this), 13);
    test(dynamic_cast<const TfrxChild*>(this), 14);
    test(dynamic_cast<const TfrxColumnHeader*>(this), 15);
    test(dynamic_cast<const TfrxColumnFooter*>(this), 16);
    test(dynamic_cast<const TfrxOverlay*>(this), 17);
    return n;
}

AnsiString TfrxGroupHeader::Diff(TfrxComponent* AObj) {
    AnsiString s = TfrxBand::Diff(AObj);
    // Written whenever DrillDown is on, without comparing the name to that of AObj.
    if (DrillDown) AddAttr(s, "DrillName", EscapeAttr(DrillName));
    return s;
}

// --- data bands ---

TfrxDataBand::TfrxDataBand() = default;
TfrxDataBand::~TfrxDataBand() = default;

// VirtualRangeEnd() reads the same field, so a new count also moves the end of the band's own data
// source.
void TfrxDataBand::SetRowCount(int Value) { FRowCount = Value; }

// With Columns 3, ColumnWidth 100 and ColumnGap 10, column 3 puts Left at 2 * 110 = 220, and 4
// wraps to column 1 at Left 0. With Columns 0, the initial value, 1 and above all give column 1.
// Values below 1 are not adjusted, so callers count from 1.
void TfrxDataBand::SetCurColumn(int Value) {
    if (Value > Columns) Value = 1;
    FCurColumn = Value;
    // Goes through the band's own SetLeft, so on a dot-matrix page the column position is rounded
    // to a cell as well.
    SetLeft((FCurColumn - 1) * (ColumnWidth + ColumnGap));
}

void TfrxDataBand::Notification(TComponent* AComponent, TOperation Operation) {
    // The base has to run too: it clears the child link, while the line below deals only with the
    // data set.
    TfrxBand::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) FDataSetLink.Removed(AComponent);
}

// --- registration ---

namespace {

template <class C>
TClassBuilder<C>& Split(TClassBuilder<C>& b) {
    return b.Property("AllowSplit", &TfrxBand::AllowSplit).Default(false);
}
template <class C>
TClassBuilder<C>& Child(TClassBuilder<C>& b) {
    // Setting the property by name runs SetChild, with its cycle check and free notification.
    return b.Property("Child", &TfrxBand::Child, &TfrxBand::SetChild);
}
template <class C>
TClassBuilder<C>& Flag(TClassBuilder<C>& b, const char* name, bool TfrxBand::*field, bool def = false) {
    // The field must be a bool of TfrxBand itself, and def should equal its initial value in
    // frx_band.h.
    return b.Property(name, field).Default(def);
}

// Title, summary and child: split, child, keep child, print child when
// invisible, new page, stretched.
template <class C>
void TitleLike(TClassBuilder<C> b) {
    // The builder is taken by value, so a temporary can be passed in and still serve the helpers,
    // which need a non-const reference.
    Split(b);
    Child(b);
    Flag(b, "KeepChild", &TfrxBand::KeepChild);
    Flag(b, "PrintChildIfInvisible", &TfrxBand::PrintChildIfInvisible);
    Flag(b, "StartNewPage", &TfrxBand::StartNewPage);
    Flag(b, "Stretched", &TfrxBand::Stretched);
}

}  // namespace

// The static's initializer runs once, even with concurrent first calls; if it throws, the next
// call starts over.
void RegisterBandClasses() {
    static const bool once = [] {
        // Called here as well as in frxRegisterClasses, so it has to bear repeated calls.
        RegisterViewClasses();
        const TEnumInfo& restrictions = EnumInfoFor<TfrxRestrictionSet>();
        DescribeClass<TfrxBand, TfrxReportComponent>("TfrxBand")
            .Property("Font", &TfrxComponent::Font, &TfrxComponent::SetFont).Stored(&TfrxComponent::IsFontStored)
            .Property("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight)
            .Property("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft)
            .Property("ParentFont", &TfrxComponent::ParentFont, &TfrxComponent::SetParentFont).Default(true)
            .Property("Restrictions", &TfrxComponent::Restrictions, &TfrxComponent::SetRestrictions)
            .AsSet(restrictions).Default(0)
            .Property("Top", &TfrxComponent::Top, &TfrxComponent::SetTop)
            .Property("Vertical", &TfrxBand::Vertical).Default(false)
            .Property("Visible", &TfrxComponent::Visible, &TfrxComponent::SetVisible).Default(true)
            .Property("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth)
            .Property("OnAfterCalcHeight", &TfrxBand::OnAfterCalcHeight)
            .Property("OnAfterPrint", &TfrxBand::OnAfterPrint)
            .Property("OnBeforePrint", &TfrxBand::OnBeforePrint);

        TitleLike(RegisterClass<TfrxReportTitle, TfrxBand>("TfrxReportTitle"));
        TitleLike(RegisterClass<TfrxReportSummary, TfrxBand>("TfrxReportSummary"));
        TitleLike(RegisterClass<TfrxChild, TfrxBand>("TfrxChild"));
        {
            auto b = RegisterClass<TfrxPageHeader, TfrxBand>("TfrxPageHeader");
            Child(b);
            Flag(b, "PrintChildIfInvisible", &TfrxBand::PrintChildIfInvisible);
            // The default is true because the member starts as true; the same holds for
            // PrintOnLastPage.
            Flag(b, "PrintOnFirstPage", &TfrxBand::PrintOnFirstPage, true);
            Flag(b, "Stretched", &TfrxBand::Stretched);
        }
        {
            // Child is not published for this kind, although SetChild exists on every band.
            auto b = RegisterClass<TfrxPageFooter, TfrxBand>("TfrxPageFooter");
            Flag(b, "PrintOnFirstPage", &TfrxBand::PrintOnFirstPage, true);
            Flag(b, "PrintOnLastPage", &TfrxBand::PrintOnLastPage, true);
        }
        {
            auto b = RegisterClass<TfrxHeader, TfrxBand>("TfrxHeader");
            Split(b);
            Child(b);
            Flag(b, "KeepChild", &TfrxBand::KeepChild);
            Flag(b, "PrintChildIfInvisible", &TfrxBand::PrintChildIfInvisible);
            Flag(b, "ReprintOnNewPage", &TfrxBand::ReprintOnNewPage);
            Flag(b, "StartNewPage", &TfrxBand::StartNewPage);
            Flag(b, "Stretched", &TfrxBand::Stretched);
        }
        {
            auto b = RegisterClass<TfrxFooter, TfrxBand>("TfrxFooter");
            Split(b);
            Child(b);
            Flag(b, "KeepChild", &TfrxBand::KeepChild);
            Flag(b, "PrintChildIfInvisible", &TfrxBand::PrintChildIfInvisible);
            Flag(b, "Stretched", &TfrxBand::Stretched);
        }
        {
            using D = TfrxDataBand;
            // Described once for the six data band kinds registered below, which add no properties
            // of their own.
            auto b = DescribeClass<TfrxDataBand, TfrxBand>("TfrxDataBand");
            Split(b);
            Child(b);
            // DataSet and DataSetName are two ways into the same FDataSetLink.
            b.Property("Columns", &D::Columns).Default(0)
                .Property("ColumnWidth", &D::ColumnWidth)
                .Property("ColumnGap", &D::ColumnGap)
                .Property("DataSet", &D::DataSet, &D::SetDataSet)
                .Property("DataSetName", &D::DataSetName, &D::SetDataSetName)
                .Property("FooterAfterEach", &D::FooterAfterEach).Default(false);
            Flag(b, "KeepChild", &TfrxBand::KeepChild);
            // These belong to TfrxDataBand, so Flag, which takes members of TfrxBand, cannot
            // publish them.
            b.Property("KeepFooter", &D::KeepFooter).Default(false)
                .Property("KeepHeader", &D::KeepHeader).Default(false);
            Flag(b, "KeepTogether", &TfrxBand::KeepTogether);
            b.Property("OutlineText", &TfrxBand::OutlineText);
            Flag(b, "PrintChildIfInvisible", &TfrxBand::PrintChildIfInvisible);
            b.Property("PrintIfDetailEmpty", &D::PrintIfDetailEmpty).Default(false)
                .Property("RowCount", &D::RowCount, &D::SetRowCount);
            Flag(b, "StartNewPage", &TfrxBand::StartNewPage);
            Flag(b, "Stretched", &TfrxBand::Stretched);
            b.Property("OnMasterDetail", &D::OnMasterDetail);
        }
        RegisterClass<TfrxMasterData, TfrxDataBand>("TfrxMasterData");
        RegisterClass<TfrxDetailData, TfrxDataBand>("TfrxDetailData");
        RegisterClass<TfrxSubdetailData, TfrxDataBand>("TfrxSubdetailData");
        RegisterClass<TfrxDataBand4, TfrxDataBand>("TfrxDataBand4");
        RegisterClass<TfrxDataBand5, TfrxDataBand>("TfrxDataBand5");
        RegisterClass<TfrxDataBand6, TfrxDataBand>("TfrxDataBand6");
        {
            using G = TfrxGroupHeader;
            auto b = RegisterClass<TfrxGroupHeader, TfrxBand>("TfrxGroupHeader");
            Split(b);
            Child(b);
            b.Property("Condition", &G::Condition)
                .Property("DrillDown", &G::DrillDown).Default(false)
                .Property("ExpandDrillDown", &G::ExpandDrillDown).Default(false);
            Flag(b, "KeepChild", &TfrxBand::KeepChild);
            Flag(b, "KeepTogether", &TfrxBand::KeepTogether);
            Flag(b, "ReprintOnNewPage", &TfrxBand::ReprintOnNewPage);
            b.Property("OutlineText", &TfrxBand::OutlineText);
            Flag(b, "PrintChildIfInvisible", &TfrxBand::PrintChildIfInvisible);
            Flag(b, "ResetPageNumbers", &TfrxBand::ResetPageNumbers);
            b.Property("ShowFooterIfDrillDown", &G::ShowFooterIfDrillDown).Default(false)
                .Property("ShowChildIfDrillDown", &G::ShowChildIfDrillDown).Default(false);
            Flag(b, "StartNewPage", &TfrxBand::StartNewPage);
            Flag(b, "Stretched", &TfrxBand::Stretched);
            // Published regardless of DrillDown; only Diff makes the name depend on it.
            b.Property("DrillName", &G::DrillName);
        }
        {
            auto b = RegisterClass<TfrxGroupFooter, TfrxBand>("TfrxGroupFooter");
            Split(b);
            Child(b);
            b.Property("HideIfSingleDataRecord", &TfrxGroupFooter::HideIfSingleDataRecord).Default(false);
            Flag(b, "KeepChild", &TfrxBand::KeepChild);
            Flag(b, "PrintChildIfInvisible", &TfrxBand::PrintChildIfInvisible);
            Flag(b, "Stretched", &TfrxBand::Stretched);
        }
        {
            auto b = RegisterClass<TfrxColumnHeader, TfrxBand>("TfrxColumnHeader");
            Child(b);
            Flag(b, "Stretched", &TfrxBand::Stretched);
        }
        RegisterClass<TfrxColumnFooter, TfrxBand>("TfrxColumnFooter");
        {
            auto b = RegisterClass<TfrxOverlay, TfrxBand>("TfrxOverlay");
            Flag(b, "PrintOnTop", &TfrxBand::PrintOnTop);
        }
        // Has no line in BandNumber, so its number is -1.
        RegisterClass<TfrxNullBand, TfrxBand>("TfrxNullBand");
        return true;
    }();
    (void)once;
}
