/*
 * Implements how the visible objects of a report behave while they are loaded, filled with data,
 * measured, aligned and written to prepared pages. Around each printing, BeforePrint saves what
 * may change, GetData puts expanded text and data into the object, and AfterPrint restores the
 * saved values, so that one template object can serve many records. Diff writes an object as
 * attributes against a reference object, each class adding to its base's string. Expressions in
 * texts go through frxExpandExpressions, siblings are placed by frxAlignObjects, and
 * RegisterViewClasses publishes the properties by name.
 */
#include "report/model/frx_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/exception.h"
#include "platform/number_format.h"
#include "platform/rtti.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_draw_text.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/storage/xml_document.h"

namespace {

// Control characters count as blank, and so does an empty string. Without the cast a byte such as
// 0xE9 would be negative where char is signed, and accented text would pass for blank.
bool IsBlank(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

}  // namespace

// --- TfrxReportComponent ---

TfrxReportComponent::TPrintSaved& TfrxReportComponent::PrintSaved() {
    // Created on first use, so an object that is never printed carries no saved state.
    if (!FPrintSaved) FPrintSaved = std::make_unique<TPrintSaved>();
    return *FPrintSaved;
}

// There is one slot, not a stack: a second call before AfterPrint overwrites the template's values
// with those of the running print. AfterPrint without this call would restore the initial values
// of a new slot.
void TfrxReportComponent::BeforePrint() {
    TPrintSaved& saved = PrintSaved();
    saved.Left = Left();
    saved.Top = Top();
    saved.Width = Width();
    saved.Height = Height();
}

void TfrxReportComponent::AfterPrint() {
    // Most objects print at their place and size: then the setters, which
    // are virtual and may round, have nothing to put back.
    const TPrintSaved& saved = PrintSaved();
    if (Left() != saved.Left) SetLeft(saved.Left);
    if (Top() != saved.Top) SetTop(saved.Top);
    if (Width() != saved.Width) SetWidth(saved.Width);
    if (Height() != saved.Height) SetHeight(saved.Height);
}

TfrxReport* TfrxReportComponent::OwnerReport() const { return ReportRoot(); }

// --- TfrxView ---

TfrxView::TfrxView() = default;
TfrxView::~TfrxView() = default;

void TfrxView::SetDataSetName(const AnsiString& Value) {
    // The loading flag is passed along because the name may come before its dataset can be found;
    // Loaded then sets the same name again.
    FDataSetLink.SetName(this, this, OwnerReport(), IsLoading(), Value);
}

void TfrxView::Loaded() {
    // Names written without a resolvable reference link up once all is read.
    if (!DataSet() && !FDataSetLink.Name().empty()) SetDataSetName(FDataSetLink.Name());
}

void TfrxView::Notification(TComponent* AComponent, TOperation Operation) {
    TfrxReportComponent::Notification(AComponent, Operation);
    // Removals are passed on unfiltered, so the link itself has to tell whether the component is
    // its dataset.
    if (Operation == TOperation::opRemove) FDataSetLink.Removed(AComponent);
}

void TfrxView::BeforePrint() {
    TfrxReportComponent::BeforePrint();
    TPrintSaved& saved = PrintSaved();
    // The slot keeps its text from the previous printing, so comparing first spares a string copy
    // for each object that has not changed.
    if (saved.TagStr != TagStr) saved.TagStr = TagStr;
    if (saved.URL != URL) saved.URL = URL;
}

// Has to run between BeforePrint and AfterPrint, as the result overwrites the template text. A
// TagStr of "[CustNo]" may become "15"; if it were not restored, the next record would find no
// bracket and print 15 again.
void TfrxView::GetData() {
    // Expanded from a copy: an expression may set the field, which frees its text.
    if (!TagStr.empty() && TagStr.find('[') != AnsiString::npos)
        TagStr = frxExpandExpressions(OwnerReport(), AnsiString(TagStr));
    if (!URL.empty() && URL.find('[') != AnsiString::npos) URL = frxExpandExpressions(OwnerReport(), AnsiString(URL));
}

void TfrxView::AfterPrint() {
    TfrxReportComponent::AfterPrint();
    const TPrintSaved& saved = PrintSaved();
    if (TagStr != saved.TagStr) TagStr = saved.TagStr;
    if (URL != saved.URL) URL = saved.URL;
}

// --- the compact difference form of prepared pages ---

AnsiString TfrxView::Diff(TfrxComponent* AObj) {
    AnsiString s = TfrxReportComponent::Diff(AObj);
    // A null reference, or one that is not a view, leaves ref null, and then each attribute is
    // written in full. Otherwise unchanged ones are left out, and whoever reads the string needs
    // the same reference to fill them in.
    auto* ref = dynamic_cast<TfrxView*>(AObj);
    const TfrxFrame& f = FFrame;
    const TfrxFrame* rf = ref ? &ref->FFrame : nullptr;
    // The arguments are evaluated before the lambda can test ref, so the callers guard each access
    // with "ref &&" or "rf &&". Without a reference that gives false, but the attribute is written
    // all the same.
    auto ord = [&](const char* name, int64_t v, bool differs) {
        if (!ref || differs) AddAttr(s, name, IntToStr(v));
    };
    // The value passed for r when there is no reference, such as 0 for the frame width, is a
    // filler that is not read.
    auto flt = [&](const char* name, Extended v, Extended r) {
        if (!ref) AddAttr(s, name, FloatToStr(static_cast<double>(v)));
        else DiffFloat(s, name, v, r);
    };
    ord("BrushStyle", BrushStyle, ref && BrushStyle != ref->BrushStyle);
    ord("Align", Align, ref && Align != ref->Align);
    ord("Color", Color, ref && Color != ref->Color);
    ord("Frame.Color", f.Color(), rf && f.Color() != rf->Color());
    if (!ref || f.DropShadow != rf->DropShadow) AddAttr(s, "Frame.DropShadow", f.DropShadow ? "1" : "0");
    ord("Frame.ShadowColor", f.ShadowColor, rf && f.ShadowColor != rf->ShadowColor);
    flt("Frame.ShadowWidth", f.ShadowWidth, rf ? rf->ShadowWidth : 0);
    ord("Frame.Style", f.Style(), rf && f.Style() != rf->Style());
    ord("Frame.Typ", f.Typ, rf && f.Typ != rf->Typ);
    flt("Frame.Width", f.Width(), rf ? rf->Width() : 0);
    // Member pointers let one loop handle the four sides. The attribute names are put together
    // from the table, as in "Frame.LeftLine.Color", and come out in the table's order.
    const std::pair<const char*, const TfrxFrameLine TfrxFrame::*> lines[] = {
        {"Frame.LeftLine", &TfrxFrame::LeftLine},
        {"Frame.TopLine", &TfrxFrame::TopLine},
        {"Frame.RightLine", &TfrxFrame::RightLine},
        {"Frame.BottomLine", &TfrxFrame::BottomLine}};
    for (auto& [name, member] : lines) {
        const TfrxFrameLine& l = f.*member;
        const TfrxFrameLine* rl = rf ? &(rf->*member) : nullptr;
        const AnsiString n(name);
        if (!rl || l.Color != rl->Color) AddAttr(s, n + ".Color", IntToStr(l.Color));
        if (!rl || l.Style != rl->Style) AddAttr(s, n + ".Style", IntToStr(l.Style));
        if (!rl) AddAttr(s, n + ".Width", FloatToStr(static_cast<double>(l.Width)));
        else DiffFloat(s, n + ".Width", l.Width, rl->Width);
    }
    ord("Cursor", Cursor, ref && Cursor != ref->Cursor);
    if (!ref || Printable != ref->Printable) AddAttr(s, "Printable", Printable ? "1" : "0");
    if (!ref || TagStr != ref->TagStr) AddAttr(s, "TagStr", EscapeAttr(TagStr));
    if (!ref || URL != ref->URL) AddAttr(s, "URL", EscapeAttr(URL));
    return s;
}

AnsiString TfrxShapeView::Diff(TfrxComponent* AObj) {
    // The base compares what the two have in common as views; AObj may be a view of another class,
    // in which case only Shape is written unconditionally here.
    AnsiString s = TfrxView::Diff(AObj);
    auto* ref = dynamic_cast<TfrxShapeView*>(AObj);
    if (!ref || Shape != ref->Shape) AddAttr(s, "Shape", IntToStr(Shape));
    return s;
}

AnsiString TfrxPictureView::Diff(TfrxComponent* AObj) {
    AnsiString s = TfrxView::Diff(AObj);
    // These three are not compared with AObj: ImageIndex goes out each time, the other two when
    // they differ from false and clWhite.
    AddAttr(s, "ImageIndex", IntToStr(ImageIndex));
    if (FTransparent) AddAttr(s, "Transparent", "1");
    if (TransparentColor != clWhite) AddAttr(s, "TransparentColor", IntToStr(TransparentColor));
    return s;
}

AnsiString TfrxCustomMemoView::Diff(TfrxComponent* AObj) {
    AnsiString s = TfrxStretcheable::Diff(AObj);
    auto* ref = dynamic_cast<TfrxCustomMemoView*>(AObj);
    auto flag = [&](const char* name, bool v, bool r) {
        if (!ref || v != r) AddAttr(s, name, v ? "1" : "0");
    };
    auto flt = [&](const char* name, Extended v, Extended r) {
        if (!ref) AddAttr(s, name, FloatToStr(static_cast<double>(v)));
        else DiffFloat(s, name, v, r);
    };
    auto ord = [&](const char* name, int64_t v, int64_t r) {
        if (!ref || v != r) AddAttr(s, name, IntToStr(v));
    };
    auto str = [&](const char* name, const AnsiString& v, const AnsiString& r) {
        if (!ref || v != r) AddAttr(s, name, EscapeAttr(v));
    };
    // Without a reference r stands for the object itself, which keeps the reads below valid. The
    // values are then equal, yet they are written, because the lambdas test ref first.
    const TfrxCustomMemoView& r = ref ? *ref : *this;
    flag("AutoWidth", AutoWidth, r.AutoWidth);
    flt("CharSpacing", CharSpacing, r.CharSpacing);
    flt("GapX", GapX, r.GapX);
    flt("GapY", GapY, r.GapY);
    ord("HAlign", HAlign, r.HAlign);
    flag("Highlight.Active", HighlightActive(), r.HighlightActive());
    flt("LineSpacing", LineSpacing, r.LineSpacing);
    flag("UseDefaultCharset", UseDefaultCharset, r.UseDefaultCharset);
    WideString text = FMemo.Text();
    // Drops the two characters of the closing line break: "abc" with CR LF is five characters, of
    // which three stay. Shorter text is left alone, as the subtraction would wrap around.
    if (text.size() >= 2) text.resize(text.size() - 2);
    // The text is written even when it equals the reference's.
    AddAttr(s, "u", EscapeAttr(WideToUtf8(text)));
    flt("ParagraphGap", ParagraphGap, r.ParagraphGap);
    ord("Rotation", FRotation, r.FRotation);
    flag("RTLReading", RTLReading, r.RTLReading);
    flag("Underlines", Underlines, r.Underlines);
    ord("VAlign", VAlign, r.VAlign);
    flag("WordWrap", WordWrap, r.WordWrap);
    ord("DisplayFormat.Kind", FDisplayFormat.Kind, r.FDisplayFormat.Kind);
    str("DisplayFormat.DecimalSeparator", FDisplayFormat.DecimalSeparator, r.FDisplayFormat.DecimalSeparator);
    str("DisplayFormat.ThousandSeparator", FDisplayFormat.ThousandSeparator, r.FDisplayFormat.ThousandSeparator);
    str("DisplayFormat.FormatStr", FDisplayFormat.FormatStr, r.FDisplayFormat.FormatStr);
    // The paragraph flags are written only when set, whatever the reference holds.
    if (FirstParaBreak) AddAttr(s, "FirstParaBreak", "1");
    if (LastParaBreak) AddAttr(s, "LastParaBreak", "1");
    return s;
}

// --- memos ---

TfrxCustomMemoView::TfrxCustomMemoView() = default;

// Merely asking for the highlight creates it. Code that only wants to know whether there is one
// should test the field, as IsHighlightStored does.
TfrxHighlight* TfrxCustomMemoView::Highlight() {
    if (!FHighlight) FHighlight = std::make_unique<TfrxHighlight>();
    return FHighlight.get();
}

// A highlight created by mere access has no condition to keep, so a blank one counts as not
// stored.
bool TfrxCustomMemoView::IsHighlightStored() const { return FHighlight && !IsBlank(FHighlight->Condition); }

// The name is kept even if there is no report or no such style. The look is copied at this moment,
// so a later change to the style item shows only once it is applied again.
void TfrxCustomMemoView::SetStyle(const AnsiString& Value) {
    FStyle = Value;
    if (auto* report = dynamic_cast<TfrxReport*>(Report()))
        if (TfrxStyleItem* item = report->Styles()->Find(Value)) ApplyStyle(item);
}

void TfrxCustomMemoView::ApplyStyle(const TfrxStyleItem* Item) {
    if (!Item) return;
    // Colour, font and frame are all overwritten, including values set on the memo by hand. The
    // memo keeps copies and no pointer to the item.
    Color = Item->Color;
    Font()->Assign(Item->Font);
    FFrame.Assign(*Item->Frame);
}

void TfrxCustomMemoView::SetFlowTo(TfrxCustomMemoView* Value) {
    // A memo cannot flow into itself; that is treated as no target.
    if (Value == this) Value = nullptr;
    // The old target is unregistered before the new one is registered, so setting the same target
    // twice still leaves one registration. Notification relies on it to clear the pointer when the
    // target is destroyed.
    if (FFlowTo) RemoveFreeNotification(FFlowTo);
    FFlowTo = Value;
    if (FFlowTo) FreeNotification(FFlowTo);
}

void TfrxCustomMemoView::Notification(TComponent* AComponent, TOperation Operation) {
    TfrxStretcheable::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == FFlowTo) FFlowTo = nullptr;
}

// Height taken by gaps, frame and shadow, which CalcHeight adds to the text. The top line counts
// half of what exceeds a width of 1, the bottom line a full half. With GapY 1, Width 3, both lines
// and a shadow of 4 this is 2 + 1 + 1.5 + 4 = 8.5.
Extended TfrxCustomMemoView::InsetY() const {
    Extended v = 2 * GapY;
    if (FFrame.Typ & ftTop) v += (FFrame.Width() - 1) / 2;
    if (FFrame.Typ & ftBottom) v += FFrame.Width() / 2;
    if (FFrame.DropShadow) v += FFrame.ShadowWidth;
    return v;
}

// The same sum across, for the left and right lines: GapX 2, Width 2 and both lines without a
// shadow give 4 + 0.5 + 1 = 5.5.
Extended TfrxCustomMemoView::InsetX() const {
    Extended v = 2 * GapX;
    if (FFrame.Typ & ftLeft) v += (FFrame.Width() - 1) / 2;
    if (FFrame.Typ & ftRight) v += FFrame.Width() / 2;
    if (FFrame.DropShadow) v += FFrame.ShadowWidth;
    return v;
}

Extended TfrxCustomMemoView::CalcHeight() {
    TfrxDrawText& d = frxDrawTextOf(this);
    // SetMemo leaves the text in the drawer and CalcHeight measures what is there, so both need to
    // be under one lock; otherwise another thread could put its memo in between. The mutex is not
    // recursive: don't call this, or CalcWidth, while holding it.
    std::lock_guard<std::mutex> g(d.Lock());
    d.SetMemo(*this, GetFont(), FMemo, 1, 1, {});
    // Rounded to a whole number with halves going up: a text height of 14 and an inset of 2.5 make
    // 17.
    return std::round(static_cast<double>(d.CalcHeight() + InsetY()));
}

Extended TfrxCustomMemoView::CalcWidth() {
    TfrxDrawText& d = frxDrawTextOf(this);
    std::lock_guard<std::mutex> g(d.Lock());
    // Measured unwrapped: the width the text asks for, not the one it has.
    const TfrxRect wide{0, 0, 10000, 10000};
    d.SetMemo(*this, GetFont(), FMemo, 1, 1, wide, &wide);
    return std::round(static_cast<double>(d.CalcWidth() + InsetX()));
}

void frxSetCanvasFont(TCanvas& Canvas, const TGraphicFont& Font, Extended ScaleY) {
    Canvas.Font.Name = Font.Name();
    // A negative Height gives a positive pixel size: -13 at a scale of 2 makes 26.
    Canvas.Font.PixelSize = -Font.Height() * static_cast<double>(ScaleY);
    Canvas.Font.Style = Font.Style();
    Canvas.Font.Color = Font.Color();
    Canvas.Font.Charset = Font.Charset();
    // Reset because the canvas keeps its font between draws; the angle of a rotated text would
    // otherwise carry over to this one.
    Canvas.Font.Angle = 0;
}

void TfrxCustomMemoView::SetDrawPages(int TotalPages, int CopyNo, Extended PrintScale) {
    // Plain text at scale 1 does not depend on page totals or copy numbers, so a memo without a
    // '[' in its lines needs no print state. If there already is one it is updated in any case, or
    // it would keep the values of an earlier call.
    if (!FPrint && PrintScale == 1) {
        bool bracket = false;
        for (int i = 0; i < FMemo.Count() && !bracket; ++i) bracket = FMemo.Get(i).find(u'[') != WideString::npos;
        if (!bracket) return;
    }
    TPrintState& state = PrintState();
    state.DrawTotalPages = TotalPages;
    state.DrawCopyNo = CopyNo;
    state.DrawPrintScale = PrintScale;
}

void TfrxCustomMemoView::BeforePrint() {
    TfrxStretcheable::BeforePrint();
    // Saved only for memos not bound to a data field. AfterPrint makes the same test, so the
    // binding must not change in between, or an old SavedText would be put back.
    if (!IsDataField()) PrintState().SavedText = FMemo;
}

void TfrxCustomMemoView::AfterPrint() {
    // The text goes back before the base restores the geometry, the reverse of the order in
    // BeforePrint.
    if (!IsDataField()) FMemo = PrintState().SavedText;
    TfrxStretcheable::AfterPrint();
}

// Changes the width to what the text needs and keeps the edge the text is aligned to. With Left
// 100, Width 80 and a needed width of 50, a right-aligned memo moves to 130, so its right edge
// stays at 180; a centred one moves to 115.
void TfrxCustomMemoView::FitWidth() {
    const Extended w = CalcWidth();
    if (w == Width()) return;
    // The position has to be set before the width, as both formulas use the old width.
    if (HAlign == haRight) SetLeft(Left() + Width() - w);
    else if (HAlign == haCenter) SetLeft(Left() + (Width() - w) / 2);
    SetWidth(w);
    // Siblings may be aligned against this memo, so they are placed again; this is not needed when
    // the width stays the same and the method has returned above.
    if (Parent()) Parent()->AlignChildren();
}

// --- lines ---

// The frame side follows from the extent when the line is painted
// (Straighten); a new line has none, so that no side is stored that a
// template did not hold.
TfrxCustomLineView::TfrxCustomLineView() = default;

// Makes a line that is not diagonal exactly vertical or horizontal by clearing its smaller extent:
// 200 by 3 becomes 200 by 0 with the top side, 3 by 200 becomes 0 by 200 with the left side. Equal
// extents, including 0 by 0, count as vertical. Typ is replaced as a whole, so other sides are
// lost.
void TfrxCustomLineView::Straighten() {
    if (Diagonal) return;
    if (Width() <= Height()) {
        SetWidth(0);
        FFrame.Typ = ftLeft;
    } else {
        SetHeight(0);
        FFrame.Typ = ftTop;
    }
}

// --- pictures ---

TfrxPictureView::TfrxPictureView() {
    Color = clWhite;
    // The callback holds this object's address, so a view must not be copied or moved bitwise
    // together with its picture.
    FPicture.OnChange = [this] { PictureUpdated(); };
}

// Turning it on takes over the picture's size at once if one is loaded. Turning it off leaves the
// current size, as the former one is not remembered.
void TfrxPictureView::SetAutoSize(bool Value) {
    FAutoSize = Value;
    if (FAutoSize && !FPicture.Empty() && FPicture.Width() > 0) {
        SetWidth(FPicture.Width());
        SetHeight(FPicture.Height());
    }
}

void TfrxPictureView::SetTransparent(bool Value) {
    FTransparent = Value;
    // The background follows the flag, so any colour set before is overwritten in both directions.
    Color = Value ? clNone : clWhite;
}

void TfrxPictureView::PictureUpdated() {
    // Setting the flag to its own value repeats the fit to the picture's size, now for the new
    // picture.
    SetAutoSize(FAutoSize);
    PictureChanged = true;
}

// A FileLink takes precedence: once it is set, the data field is not read, even if the file cannot
// be loaded.
void TfrxPictureView::GetData() {
    TfrxView::GetData();
    if (!FileLink.empty()) {
        // Expanded in a local copy, so FileLink keeps its expressions for the next record and
        // needs no place among the saved fields.
        AnsiString name = FileLink;
        if (name.find('[') != AnsiString::npos) name = frxExpandExpressions(OwnerReport(), name);
        // With an error code the check reports false for an unusable path instead of throwing. A
        // missing file, a refused format and a stream error all clear the picture, so the one from
        // the previous record does not stay.
        std::error_code ec;
        const std::string path = AnsiToUtf8(name);
        if (std::filesystem::is_regular_file(path, ec)) {
            try {
                if (!FPicture.LoadFromFile(path)) FPicture.Clear();
            } catch (const EStreamError&) {
                FPicture.Clear();
            }
        } else {
            FPicture.Clear();
        }
        return;
    }
    if (IsDataField()) {
        std::string bytes;
        if (DataSet()->GetBlobValue(DataField, bytes)) LoadPictureFromData(bytes);
    }
}

void TfrxPictureView::LoadPictureFromData(std::string_view Data) {
    // Unlike a bad linked file, data that cannot be read as a picture raises an error to the
    // caller.
    if (!FPicture.LoadFromBytes(Data)) throw Exception("Invalid argument");
}

// --- subreports ---

TfrxSubreport::TfrxSubreport() {
    FFrame.Typ = ftLeft | ftRight | ftTop | ftBottom;
    Font()->SetName("Tahoma");
    Font()->SetSize(8);
    // Switched off so that the font set just above applies rather than the parent's.
    SetParentFont(false);
    Color = clSilver;
}

TfrxSubreport::~TfrxSubreport() {
    // Another subreport may have taken the page over since, and its link must stay, hence the test
    // that the page still points here.
    if (FPage && FPage->Subreport == this) FPage->Subreport = nullptr;
}

// Keeps both directions of the link in step: the old page is released, then the new one points
// back here. A page that belonged to another subreport is simply taken over; that one still holds
// its own pointer, which is why each release first checks who the page points to.
void TfrxSubreport::SetPage(TfrxReportPage* Value) {
    if (FPage == Value) return;
    if (FPage) {
        if (FPage->Subreport == this) FPage->Subreport = nullptr;
        RemoveFreeNotification(FPage);
    }
    FPage = Value;
    if (FPage) {
        FPage->Subreport = this;
        FreeNotification(FPage);
    }
}

void TfrxSubreport::Notification(TComponent* AComponent, TOperation Operation) {
    TfrxView::Notification(AComponent, Operation);
    // The page is being destroyed, so only the pointer is dropped and the page itself is not
    // touched.
    if (Operation == TOperation::opRemove && AComponent == FPage) FPage = nullptr;
}

// --- alignment ---

namespace {

// Makes a text key whose order follows the position: 12.5 becomes "1    12.50" and 9 becomes "1
// 9.00", which sorts first thanks to the padding. The leading digit puts negative positions before
// the others. Positions equal to two decimals share a key.
AnsiString SortKey(Extended Left) {
    char buf[64];
    const double v = static_cast<double>(Left);
    std::snprintf(buf, sizeof buf, "%c%9.2f", v < 0 ? '0' : '1', std::fabs(v));
    return buf;
}

// Looks at the vertical extent only. Objects that just touch do not overlap: one from 0 to 20 and
// one starting at 20 are apart, and the tolerance of 0.0001 absorbs rounding errors.
bool Overlap(TfrxView* a, TfrxView* b) {
    return !(a->Top() >= b->Top() + b->Height() - 0.0001L || b->Top() >= a->Top() + a->Height() - 0.0001L);
}

}  // namespace

// Places the aligned children of Parent in three steps: left edges from left to right, right edges
// from right to left, then the alignments that depend on the parent alone. Parent's own size must
// be final before the call.
void frxAlignObjects(TfrxComponent* Parent) {
    std::vector<TfrxView*> views;
    for (TfrxComponent* c : Parent->Children())
        if (auto* v = dynamic_cast<TfrxView*>(c)) views.push_back(v);
    bool any = false;
    for (TfrxView* v : views) any |= v->Align != baNone;
    // Without an aligned child nothing is sorted or moved.
    if (!any) return;
    std::vector<std::pair<AnsiString, TfrxView*>> keyed;
    for (TfrxView* v : views) keyed.emplace_back(SortKey(v->Left()), v);
    // Stable, so children with the same key keep their order in Parent. The order is fixed here
    // and not renewed when the passes below move objects.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TfrxView*> sorted;
    for (auto& k : keyed) sorted.push_back(k.second);

    for (size_t i = 0; i < sorted.size(); ++i) {
        TfrxView* v = sorted[i];
        if (v->Align != baLeft && v->Align != baWidth) continue;
        TfrxView* found = nullptr;
        // Counts down from i - 1 and stops after 0 without wrapping the unsigned index. The
        // nearest object before this one that shares some height with it wins, aligned or not; it
        // has already been through this pass if it needed to.
        for (size_t j = i; j-- > 0;) {
            TfrxView* o = sorted[j];
            if (!Overlap(v, o)) continue;
            // An earlier object may have been moved to the right of this one by now; it can't be
            // the left limit of a width.
            if (v->Align == baWidth && o->Left() > v->Left()) continue;
            found = o;
            break;
        }
        // Against a neighbour at 0 that is 50 wide the object starts at 50; with none it starts at
        // the parent's edge.
        v->SetLeft(found ? found->Left() + found->Width() : 0);
    }
    // Runs backwards so that right-aligned objects pile up from the parent's right edge inwards.
    // It must follow the first pass, which sets the Left that baWidth is computed from.
    for (size_t i = sorted.size(); i-- > 0;) {
        TfrxView* v = sorted[i];
        if (v->Align != baRight && v->Align != baWidth) continue;
        TfrxView* found = nullptr;
        for (size_t j = i + 1; j < sorted.size(); ++j) {
            TfrxView* o = sorted[j];
            if (!Overlap(v, o)) continue;
            // An object that ends before this one's present right edge is not taken as its right
            // limit.
            if (v->Align == baWidth && o->Left() + o->Width() < v->Left() + v->Width()) continue;
            found = o;
            break;
        }
        const Extended edge = found ? found->Left() : Parent->Width();
        // With a parent 700 wide and no neighbour, a baRight object 100 wide moves to 600, while a
        // baWidth object at 50 becomes 650 wide. A neighbour at 600 would make that 550.
        if (v->Align == baRight) v->SetLeft(edge - v->Width());
        else v->SetWidth(edge - v->Left());
    }
    for (TfrxView* v : views) {
        switch (v->Align) {
        // These alignments take no notice of siblings: in a parent 700 wide an object 100 wide is
        // centred at 300, even over another one.
        case baCenter: v->SetLeft((Parent->Width() - v->Width()) / 2); break;
        case baBottom: v->SetTop(Parent->Height() - v->Height()); break;
        case baClient: v->SetBounds(0, 0, Parent->Width(), Parent->Height()); break;
        default: break;
        }
    }
}

// Replaces each delimited expression with its calculated value. In "No [Page] of 3" the brackets
// are at 3 and 8: "No " is copied, "Page" is calculated, and the search goes on at 9. Delimiters
// holds the opening and closing marks separated by a comma, as in "<%,%>"; without a comma square
// brackets are used.
AnsiString frxExpandExpressions(TfrxReport* Report, const AnsiString& Text, const AnsiString& Delimiters) {
    const size_t comma = Delimiters.find(',');
    const AnsiString open = comma == AnsiString::npos ? AnsiString("[") : Delimiters.substr(0, comma);
    const AnsiString close = comma == AnsiString::npos ? AnsiString("]") : Delimiters.substr(comma + 1);
    // An empty mark would match everywhere, and without a report nothing can be calculated, so the
    // text is returned unchanged.
    if (open.empty() || close.empty() || !Report) return Text;
    AnsiString out;
    size_t i = 0;
    while (i < Text.size()) {
        const size_t a = Text.find(open, i);
        if (a == AnsiString::npos) break;
        const size_t b = Text.find(close, a + open.size());
        // An opening mark that is never closed ends the search, and the text from there on is kept
        // as it stands.
        if (b == AnsiString::npos) break;
        out.append(Text, i, a - i);
        const AnsiString expr = Text.substr(a + open.size(), b - a - open.size());
        out += Report->Calc(expr).AsString();
        // Continues after the closing mark in the source text, so brackets within a calculated
        // value are not expanded again.
        i = b + close.size();
    }
    out.append(Text, i, AnsiString::npos);
    return out;
}

// --- registration ---

void RegisterViewClasses() {
    // A static initialiser runs once, even if several threads arrive together; later calls find it
    // done. Enumerations and base classes come before the classes that use them, and new entries
    // should keep to that order.
    static const bool once = [] {
        RegisterFrameClasses();
        RegisterPicture();
        // The names carry no numbers, so they must stand in the order of the enumerators; a new
        // value has to be added in the same place in both.
        RegisterEnum<TfrxAlign>("TfrxAlign", {"baNone", "baLeft", "baRight", "baCenter", "baWidth", "baBottom", "baClient"});
        RegisterEnum<TfrxShiftMode>("TfrxShiftMode", {"smDontShift", "smAlways", "smWhenOverlapped"});
        RegisterEnum<TfrxStretchMode>("TfrxStretchMode", {"smDontStretch", "smActualHeight", "smMaxHeight"});
        RegisterEnum<TfrxHAlign>("TfrxHAlign", {"haLeft", "haRight", "haCenter", "haBlock"});
        RegisterEnum<TfrxVAlign>("TfrxVAlign", {"vaTop", "vaBottom", "vaCenter"});
        RegisterEnum<TfrxShapeKind>("TfrxShapeKind", {"skRectangle", "skRoundRectangle", "skEllipse", "skTriangle",
                                                      "skDiamond", "skDiagonal1", "skDiagonal2"});
        RegisterEnum<TBrushStyle>("TBrushStyle", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                                                  "bsBDiagonal", "bsCross", "bsDiagCross"});
        static const TEnumInfo& restrictions = RegisterEnum<TfrxRestrictionSet>(
            "TfrxRestrictions", {"rfDontModify", "rfDontSize", "rfDontMove", "rfDontDelete", "rfDontEdit"});

        DescribeClass<TfrxReportComponent, TComponent>("TfrxReportComponent")
            .Property("Description", &TfrxReportComponent::Description);
        // Publishes a position but no size.
        DescribeClass<TfrxDialogComponent, TfrxReportComponent>("TfrxDialogComponent")
            .Property("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft)
            .Property("Top", &TfrxComponent::Top, &TfrxComponent::SetTop);
        // Placed before the views, whose DataSet properties refer to these classes.
        RegisterDataSetClasses();

        // A Default should match the initial value of the field: a property left out because it
        // equals the default is not set on reading and keeps what the constructor gave it.
        DescribeClass<TfrxView, TfrxReportComponent>("TfrxView")
            .Property("Align", &TfrxView::Align).Default(baNone)
            .Property("Printable", &TfrxView::Printable).Default(true)
            .Property("ShiftMode", &TfrxView::ShiftMode).Default(smAlways)
            .Property("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft)
            .Property("Top", &TfrxComponent::Top, &TfrxComponent::SetTop)
            .Property("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth)
            .Property("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight)
            .Property("GroupIndex", &TfrxView::GroupIndex).Default(0)
            .Property("Restrictions", &TfrxComponent::Restrictions, &TfrxComponent::SetRestrictions)
            .AsSet(restrictions).Default(0)
            .Property("Visible", &TfrxComponent::Visible, &TfrxComponent::SetVisible).Default(true)
            .Property("OnAfterData", &TfrxView::OnAfterData)
            .Property("OnAfterPrint", &TfrxView::OnAfterPrint)
            .Property("OnBeforePrint", &TfrxView::OnBeforePrint)
            .Property("OnPreviewClick", &TfrxView::OnPreviewClick)
            .Property("OnPreviewDblClick", &TfrxView::OnPreviewDblClick)
            .Property("Hint", &TfrxView::Hint)
            .Property("ShowHint", &TfrxView::ShowHint).Default(false);
        // Has no properties of its own here; StretchMode is published by TfrxMemoView, so system
        // memos and lines do not show it.
        DescribeClass<TfrxStretcheable, TfrxView>("TfrxStretcheable");

        RegisterClass<TfrxCustomMemoView, TfrxStretcheable>("TfrxCustomMemoView");
        using M = TfrxCustomMemoView;
        // The fields live in the custom class, but each concrete memo class lists what it
        // publishes. Gaps, spacings, font and highlight have a Stored test instead of a fixed
        // default.
        RegisterClass<TfrxMemoView, TfrxCustomMemoView>("TfrxMemoView")
            .Property("StretchMode", &M::StretchMode).Default(smDontStretch)
            .Property("FirstParaBreak", &M::FirstParaBreak).Default(false)
            .Property("LastParaBreak", &M::LastParaBreak).Default(false)
            .Property("Cursor", &M::Cursor).Default(0)
            .Property("TagStr", &M::TagStr)
            .Property("URL", &M::URL)
            .Property("AutoWidth", &M::AutoWidth).Default(false)
            .Property("AllowExpressions", &M::AllowExpressions).Default(true)
            .Property("AllowHTMLTags", &M::AllowHTMLTags).Default(false)
            .Property("BrushStyle", &M::BrushStyle).Default(bsSolid)
            .Property("CharSpacing", &M::CharSpacing).Stored(&M::IsCharSpacingStored)
            .Property("Clipped", &M::Clipped).Default(true)
            .Property("Color", &M::Color).Default(clNone)
            .Property("DataField", &M::DataField)
            .Property("DataSet", &M::DataSet, &M::SetDataSet)
            .Property("DataSetName", &M::DataSetName, &M::SetDataSetName)
            .Property("DisplayFormat", &M::DisplayFormat)
            .Property("ExpressionDelimiters", &M::GetExpressionDelimiters, &M::SetExpressionDelimiters).Stored(&M::IsExpressionDelimitersStored)
            .Property("FlowTo", &M::FlowTo, &M::SetFlowTo)
            .Property("Font", &TfrxComponent::Font, &TfrxComponent::SetFont).Stored(&TfrxComponent::IsFontStored)
            .Property("Frame", &M::Frame)
            .Property("GapX", &M::GapX).Stored(&M::IsGapXStored)
            .Property("GapY", &M::GapY).Stored(&M::IsGapYStored)
            .Property("HAlign", &M::HAlign).Default(haLeft)
            .Property("HideZeros", &M::HideZeros).Default(false)
            .Property("Highlight", &M::Highlight).Stored(&M::IsHighlightStored)
            .Property("LineSpacing", &M::LineSpacing).Stored(&M::IsLineSpacingStored)
            .Property("Memo", &M::Memo)
            .Property("ParagraphGap", &M::ParagraphGap).Stored(&M::IsParagraphGapStored)
            .Property("ParentFont", &TfrxComponent::ParentFont, &TfrxComponent::SetParentFont).Default(true)
            .Property("Rotation", &M::Rotation, &M::SetRotation).Default(0)
            .Property("RTLReading", &M::RTLReading).Default(false)
            .Property("Style", &M::Style, &M::SetStyle)
            .Property("SuppressRepeated", &M::SuppressRepeated).Default(false)
            .Property("Underlines", &M::Underlines).Default(false)
            .Property("UseDefaultCharset", &M::UseDefaultCharset).Default(false)
            .Property("WordBreak", &M::WordBreak).Default(false)
            .Property("WordWrap", &M::WordWrap).Default(true)
            .Property("Wysiwyg", &M::Wysiwyg).Default(true)
            .Property("VAlign", &M::VAlign).Default(vaTop);
        // A narrower choice from the same members: no data binding, stretching, flow or expression
        // settings. A property added for both kinds of memo has to be listed twice.
        RegisterClass<TfrxSysMemoView, TfrxCustomMemoView>("TfrxSysMemoView")
            .Property("AutoWidth", &M::AutoWidth).Default(false)
            .Property("BrushStyle", &M::BrushStyle).Default(bsSolid)
            .Property("CharSpacing", &M::CharSpacing).Stored(&M::IsCharSpacingStored)
            .Property("Color", &M::Color).Default(clNone)
            .Property("DisplayFormat", &M::DisplayFormat)
            .Property("Font", &TfrxComponent::Font, &TfrxComponent::SetFont).Stored(&TfrxComponent::IsFontStored)
            .Property("Frame", &M::Frame)
            .Property("GapX", &M::GapX).Stored(&M::IsGapXStored)
            .Property("GapY", &M::GapY).Stored(&M::IsGapYStored)
            .Property("HAlign", &M::HAlign).Default(haLeft)
            .Property("HideZeros", &M::HideZeros).Default(false)
            .Property("Highlight", &M::Highlight).Stored(&M::IsHighlightStored)
            .Property("Memo", &M::Memo)
            .Property("ParentFont", &TfrxComponent::ParentFont, &TfrxComponent::SetParentFont).Default(true)
            .Property("Rotation", &M::Rotation, &M::SetRotation).Default(0)
            .Property("RTLReading", &M::RTLReading).Default(false)
            .Property("Style", &M::Style, &M::SetStyle)
            .Property("SuppressRepeated", &M::SuppressRepeated).Default(false)
            .Property("VAlign", &M::VAlign).Default(vaTop)
            .Property("WordWrap", &M::WordWrap).Default(true);

        using L = TfrxCustomLineView;
        RegisterClass<TfrxCustomLineView, TfrxStretcheable>("TfrxCustomLineView");
        RegisterClass<TfrxLineView, TfrxCustomLineView>("TfrxLineView")
            .Property("TagStr", &L::TagStr)
            .Property("ArrowEnd", &L::ArrowEnd).Default(false)
            .Property("ArrowLength", &L::ArrowLength).Default(20)
            .Property("ArrowSolid", &L::ArrowSolid).Default(false)
            .Property("ArrowStart", &L::ArrowStart).Default(false)
            .Property("ArrowWidth", &L::ArrowWidth).Default(5)
            .Property("Frame", &L::Frame)
            .Property("Diagonal", &L::Diagonal).Default(false);

        using P = TfrxPictureView;
        // AutoSize and Transparent go through their setters, so reading them also adjusts the size
        // or the background. Color is not published for pictures, as it follows Transparent.
        RegisterClass<TfrxPictureView, TfrxView>("TfrxPictureView")
            .Property("Cursor", &P::Cursor).Default(0)
            .Property("AutoSize", &P::AutoSize, &P::SetAutoSize).Default(false)
            .Property("Center", &P::Center).Default(false)
            .Property("DataField", &P::DataField)
            .Property("DataSet", &P::DataSet, &P::SetDataSet)
            .Property("DataSetName", &P::DataSetName, &P::SetDataSetName)
            .Property("Frame", &P::Frame)
            .Property("FileLink", &P::FileLink)
            .Property("ImageIndex", &P::ImageIndex).Stored(&P::IsImageIndexStored)
            .Property("KeepAspectRatio", &P::KeepAspectRatio).Default(true)
            .Property("Picture", &P::Picture).Stored(&P::IsPictureStored)
            .Property("Stretched", &P::Stretched).Default(true)
            .Property("TagStr", &P::TagStr)
            .Property("URL", &P::URL)
            .Property("HightQuality", &P::HightQuality).Default(false)
            .Property("Transparent", &P::Transparent, &P::SetTransparent).Default(false)
            .Property("TransparentColor", &P::TransparentColor).Default(clWhite);

        using S = TfrxShapeView;
        RegisterClass<TfrxShapeView, TfrxView>("TfrxShapeView")
            .Property("BrushStyle", &S::BrushStyle).Default(bsSolid)
            .Property("Color", &S::Color).Default(clNone)
            .Property("Cursor", &S::Cursor).Default(0)
            .Property("Curve", &S::Curve).Default(0)
            .Property("Frame", &S::Frame)
            .Property("Shape", &S::Shape).Default(skRectangle)
            .Property("TagStr", &S::TagStr)
            .Property("URL", &S::URL);

        // Page is set through SetPage, so reading a report also creates the link back from the
        // page.
        RegisterClass<TfrxSubreport, TfrxView>("TfrxSubreport")
            .Property("Page", &TfrxSubreport::Page, &TfrxSubreport::SetPage)
            .Property("PrintOnParent", &TfrxSubreport::PrintOnParent).Default(false);
        // The value only serves to initialise the static; nothing reads it.
        return true;
    }();
    (void)once;
}
