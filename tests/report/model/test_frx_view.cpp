/*
 * Checks the report's view objects against literal expected values: memos, pictures, lines, shapes
 * and subreports. Each test puts fresh objects on the fixture's band, sets them up through setters
 * or loaded XML, triggers one operation such as aligning, painting, printing or loading, and reads
 * the outcome back from the same objects. Alignment results rest on the band width set in SetUp,
 * and the printing tests rely on the order BeforePrint, change, AfterPrint. The last test closes
 * the loop by writing an object as text, adding a difference and reading the sum back.
 */
#include <gtest/gtest.h>

#include "platform/exception.h"
#include "platform/rtti.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_view.h"
#include "tests/report/model/model_fixture.h"

namespace {

// Takes two digits at a time, so "89" becomes the single byte 137. A last digit without a partner
// is dropped, and a pair that does not start with a hex digit makes std::stoi throw.
std::string FromHex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// A 1 by 1 PNG (one red pixel).
const std::string kPng = FromHex(
    "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c63f8cfc0000003010100c9fe"
    "92ef0000000049454e44ae426082");

class ViewTest : public BandTest {
protected:
    // The base set-up goes first because the next line already uses Band. The width of 500 is what
    // the expected positions below are worked out from: 420 is 500 - 80, and 200 is (500 - 100) /
    // 2.
    void SetUp() override {
        BandTest::SetUp();
        Band->SetWidth(500);
    }
    // Only records the bounds and the alignment. The tests call AlignChildren once all views
    // exist, since the place of one view depends on the others.
    TfrxView* View(const char* name, Extended l, Extended t, Extended w, Extended h, TfrxAlign align) {
        auto* v = Add<TfrxMemoView>(Band, name);
        v->SetBounds(l, t, w, h);
        v->Align = align;
        return v;
    }
};

TEST_F(ViewTest, SetterRules) {
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    // Angles are brought into 0 to 359: 450 - 360 = 90, a full turn becomes 0, and -90 + 360 =
    // 270.
    const std::pair<int, int> rotations[] = {{450, 90}, {360, 0}, {-90, 270}, {180, 180}};
    for (auto [in, out] : rotations) {
        memo->SetRotation(in);
        EXPECT_EQ(memo->Rotation(), out) << in;
    }
    // A colour set on the frame is passed on to all four lines, so they can be read one by one
    // afterwards.
    memo->Frame()->SetColor(255);
    for (TfrxFrameLine* l : {&memo->Frame()->LeftLine, &memo->Frame()->TopLine, &memo->Frame()->RightLine,
                             &memo->Frame()->BottomLine})
        EXPECT_EQ(l->Color, 255);
    memo->Frame()->SetWidth(2);
    memo->Frame()->SetStyle(fsDot);
    EXPECT_EQ(memo->Frame()->BottomLine.Width, 2);
    EXPECT_EQ(memo->Frame()->BottomLine.Style, fsDot);

    auto* pic = Add<TfrxPictureView>(Band, "Picture1");
    EXPECT_EQ(pic->Color, clWhite);
    // Transparency is kept in step with Color: switching it on puts clNone there, and switching it
    // off brings white back.
    pic->SetTransparent(true);
    EXPECT_EQ(pic->Color, clNone);
    pic->SetTransparent(false);
    EXPECT_EQ(pic->Color, clWhite);

    // Nothing is set on the subreport here, so these values must come from its creation.
    auto* sub = Add<TfrxSubreport>(Band, "Subreport1");
    EXPECT_EQ(sub->Frame()->Typ, 15);
    EXPECT_EQ(sub->GetFont().Name(), "Tahoma");
    EXPECT_EQ(sub->GetFont().Size(), 8);
    EXPECT_EQ(sub->Color, clSilver);
}

// Each line is stored only where it differs from its own frame; a copy of
// a line has no frame to differ from, an assigned one keeps its frame.
TEST_F(ViewTest, FrameLinesAreStoredWhereTheyDifferFromTheirFrame) {
    auto* a = Add<TfrxMemoView>(Band, "Memo1");
    auto* b = Add<TfrxMemoView>(Band, "Memo2");
    TfrxFrame* fa = a->Frame();
    // The frame's setters change the frame and its lines together. After them no line differs from
    // the frame, so the loop below finds nothing to store.
    fa->SetColor(255);
    fa->SetStyle(fsDot);
    fa->SetWidth(2);
    b->Frame()->RightLine.Color = 7;
    const TfrxFrameLine TfrxFrame::*sides[] = {&TfrxFrame::LeftLine, &TfrxFrame::TopLine, &TfrxFrame::RightLine,
                                               &TfrxFrame::BottomLine};
    for (auto side : sides) {
        const TfrxFrameLine& l = fa->*side;
        EXPECT_FALSE(l.IsColorStored() || l.IsStyleStored() || l.IsWidthStored());
    }
    // Writing to a line directly leaves the frame's own width at 2, so 3 counts as a difference.
    // Only the changed property of the changed line is affected.
    fa->TopLine.Width = 3;
    fa->BottomLine.Style = fsDash;
    EXPECT_TRUE(fa->TopLine.IsWidthStored());
    EXPECT_TRUE(fa->BottomLine.IsStyleStored());
    EXPECT_FALSE(fa->LeftLine.IsWidthStored() || fa->RightLine.IsStyleStored());

    fa->LeftLine = b->Frame()->RightLine;  // colour 7 in a frame of 255
    EXPECT_TRUE(fa->LeftLine.IsColorStored());
    EXPECT_FALSE(b->Frame()->LeftLine.IsColorStored());

    // The right line itself holds the frame's colour, style and width and is therefore not stored.
    // The same three values in the copy all count as stored.
    TfrxFrameLine copy = fa->RightLine;
    EXPECT_EQ(copy.Color, 255);
    EXPECT_TRUE(copy.IsColorStored() && copy.IsStyleStored() && copy.IsWidthStored());
}

// Unless the line is diagonal, the longer extent is kept and the shorter becomes 0: 100 by 5 turns
// into a horizontal line with a top frame side. A tie such as 10 by 10 goes to the vertical.
TEST_F(ViewTest, LinesStraightenByTheirExtent) {
    struct TCase {
        Extended W, H;
        bool Diagonal;
        Extended W2, H2;
        int Typ;
    } cases[] = {
        {100, 5, false, 100, 0, ftTop},
        {5, 100, false, 0, 100, ftLeft},
        {10, 10, false, 0, 10, ftLeft},
        {100, 50, true, 100, 50, 0},  // a diagonal line keeps what it had
    };
    for (const TCase& c : cases) {
        // A new line for each case keeps frame sides from an earlier case out of the diagonal one,
        // which expects Typ to be still 0.
        auto* line = TfrxComponent::Create<TfrxLineView>(Band);
        line->SetBounds(0, 0, c.W, c.H);
        line->Diagonal = c.Diagonal;
        line->Straighten();
        EXPECT_EQ(line->Width(), c.W2);
        EXPECT_EQ(line->Height(), c.H2);
        EXPECT_EQ(line->Frame()->Typ, c.Typ);
    }
}

TEST_F(ViewTest, LeftAlignedViewsLineUp) {
    auto* a = View("A", 50, 0, 100, 20, baLeft);
    auto* b = View("B", 300, 10, 80, 20, baLeft);
    // A moves from 50 to the band's edge at 0, and B from 300 to A's right edge, 0 + 100.
    Band->AlignChildren();
    EXPECT_EQ(a->Left(), 0);
    EXPECT_EQ(b->Left(), 100);
}

TEST_F(ViewTest, WidthAlignedViewFillsTheGap) {
    auto* a = View("A", 20, 0, 100, 20, baLeft);
    auto* w = View("W", 150, 0, 10, 20, baWidth);
    auto* r = View("R", 300, 0, 80, 20, baRight);
    // R ends at the band's right edge, 500 - 80 = 420, and A covers 0 to 100. W takes what lies
    // between, 420 - 100 = 320, whatever its own left and width were.
    Band->AlignChildren();
    EXPECT_EQ(a->Left(), 0);
    EXPECT_EQ(r->Left(), 420);
    EXPECT_EQ(w->Left(), 100);
    EXPECT_EQ(w->Width(), 320);
}

TEST_F(ViewTest, CenterBottomAndClient) {
    auto* c = View("C", 0, 0, 100, 20, baCenter);
    auto* b = View("B", 0, 0, 100, 20, baBottom);
    auto* all = View("All", 7, 7, 1, 1, baClient);
    auto* none = View("None", 7, 7, 1, 1, baNone);
    // The bottom view lands at 80 because the band is 100 high and the view 20. The client view
    // gives up its own bounds for the whole band, while the unaligned one stays at 7.
    Band->AlignChildren();
    EXPECT_EQ(c->Left(), 200);
    EXPECT_EQ(b->Top(), 80);
    EXPECT_EQ(all->Width(), 500);
    EXPECT_EQ(all->Height(), 100);
    EXPECT_EQ(all->Left(), 0);
    EXPECT_EQ(none->Left(), 7);
}

// The box starts as 100 to 400, so the fixed point is 100 for left, 400 for right and 250 for
// centred text.
TEST_F(ViewTest, AutoWidthKeepsTheAlignedEdge) {
    for (TfrxHAlign align : {haLeft, haRight, haCenter}) {
        auto* memo = TfrxComponent::Create<TfrxMemoView>(Band);
        memo->SetBounds(100, 0, 300, 20);
        memo->SetText(u"short");
        memo->AutoWidth = true;
        memo->HAlign = align;
        TBitmap b(500, 100);
        // Painting is the step that shrinks the memo. Since it changes the bounds, every alignment
        // gets its own memo.
        memo->Paint(b.Canvas(), 1, 1, 0, 0);
        EXPECT_LT(memo->Width(), 100) << int(align);
        EXPECT_EQ(memo->Width(), memo->CalcWidth());
        const Extended kept = align == haLeft    ? memo->Left()
                              : align == haRight ? memo->Left() + memo->Width()
                                                 : memo->Left() + memo->Width() / 2;
        EXPECT_EQ(kept, align == haLeft ? 100 : align == haRight ? 400 : 250) << int(align);
    }
}

TEST_F(ViewTest, PrintingPutsTheTextBack) {
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    memo->SetText(u"[expr]");
    // BeforePrint keeps the template and the bounds, and AfterPrint puts them back over whatever
    // was set in between. The memo had no bounds before, hence the width of 0. The text is held as
    // lines, so it reads back with a line break at its end.
    memo->BeforePrint();
    memo->SetText(u"value");
    memo->SetBounds(1, 2, 3, 4);
    memo->AfterPrint();
    EXPECT_EQ(memo->Text(), u"[expr]\r\n");
    EXPECT_EQ(memo->Width(), 0);
}

TEST_F(ViewTest, PrintingPutsEachBoundBack) {
    // Pairing setters with getters lets one loop move a single bound at a time. A restore that
    // forgot just one of them would show.
    struct TCase {
        void (TfrxComponent::*Set)(Extended);
        Extended (TfrxComponent::*Get)() const;
    };
    const TCase cases[] = {{&TfrxComponent::SetLeft, &TfrxComponent::Left},
                           {&TfrxComponent::SetTop, &TfrxComponent::Top},
                           {&TfrxComponent::SetWidth, &TfrxComponent::Width},
                           {&TfrxComponent::SetHeight, &TfrxComponent::Height}};
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    memo->SetBounds(10, 20, 30, 40);
    // 99 differs from all four starting values. Each round also checks the three bounds that were
    // left alone, and starts from what the last AfterPrint restored.
    for (const TCase& c : cases) {
        memo->BeforePrint();
        (memo->*c.Set)(99);
        memo->AfterPrint();
        EXPECT_EQ(memo->Left(), 10);
        EXPECT_EQ(memo->Top(), 20);
        EXPECT_EQ(memo->Width(), 30);
        EXPECT_EQ(memo->Height(), 40);
    }
}

TEST_F(ViewTest, OwnerReportFollowsTheObject) {
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    EXPECT_EQ(memo->OwnerReport(), &Report);
    TfrxReport other;
    auto* page = Add<TfrxReportPage>(&other, "Page1");
    auto* band = Add<TfrxMasterData>(page, "Band1");
    memo->SetParent(band);
    EXPECT_EQ(memo->OwnerReport(), &other);
    // Without a parent there is no report to belong to, so the answer is null and not the last
    // report.
    memo->SetParent(nullptr);
    EXPECT_EQ(memo->OwnerReport(), nullptr);
    // A whole branch moves with its report.
    memo->SetParent(band);
    EXPECT_EQ(memo->OwnerReport(), &other);
    band->SetParent(Page);
    EXPECT_EQ(memo->OwnerReport(), &Report);
    EXPECT_EQ(band->OwnerReport(), &Report);
    // The memo's own parent is still the band. Its report goes away only because the band above it
    // was detached.
    band->SetParent(nullptr);
    EXPECT_EQ(memo->OwnerReport(), nullptr);
    // Puts the branch back in the fixture's tree, so that band and memo do not end the test
    // without a parent.
    band->SetParent(Page);
}

TEST_F(ViewTest, RepeatedAttributeNamesReadTheSameOnEveryObject) {
    // The second and later objects of a class take the names the first
    // resolved; spellings and values vary from one to the next.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport>\n"
        "<TfrxReportPage Name=\"Page1\"><TfrxMasterData Name=\"Band1\">\n"
        "<TfrxMemoView Name=\"M1\" Font.Style=\"1\" Frame.Typ=\"15\" HAlign=\"haRight\" Frame.LeftLine.Width=\"2\"/>\n"
        "<TfrxMemoView Name=\"M2\" Font.Style=\"2\" Frame.Typ=\"3\" HAlign=\"2\" Frame.LeftLine.Width=\"3,5\"/>\n"
        "<TfrxMemoView Name=\"M3\" font.style=\"4\" FRAME.TYP=\"1\" halign=\"haBlock\" Frame.LeftLine.Width=\"4\"/>\n"
        "<TfrxMemoView Name=\"M4\" Font.Style=\"x\" Frame.Typ=\"12\" HAlign=\"haNowhere\"/>\n"
        "<TfrxSysMemoView Name=\"S1\" Font.Style=\"8\" HAlign=\"1\"/>\n"
        "</TfrxMasterData></TfrxReportPage>\n</TfrxReport>\n";
    auto r = Load(xml);
    struct TCase {
        const char* Name;
        int Style, Typ;
        TfrxHAlign HAlign;
        Extended LeftWidth;
    };
    // The unreadable style and alignment of M4 leave 0 and haLeft. A left line width that is not
    // given stays at 1, as for M4 and S1.
    const TCase cases[] = {{"M1", 1, 15, haRight, 2}, {"M2", 2, 3, haCenter, 3.5}, {"M3", 4, 1, haBlock, 4},
                           {"M4", 0, 12, haLeft, 1}, {"S1", 8, 0, haRight, 1}};
    for (const TCase& c : cases) {
        // The cast goes to a base that both memo classes share, so S1 passes too. A missing object
        // also gives null and ends the test before it is used.
        auto* m = dynamic_cast<TfrxCustomMemoView*>(r->FindObject(c.Name));
        ASSERT_NE(m, nullptr) << c.Name;
        EXPECT_EQ(m->Font()->Style(), c.Style) << c.Name;
        EXPECT_EQ(m->Frame()->Typ, c.Typ) << c.Name;
        EXPECT_EQ(m->HAlign, c.HAlign) << c.Name;
        EXPECT_EQ(m->Frame()->LeftLine.Width, c.LeftWidth) << c.Name;
    }
    // M4's two bad values are reported; the rest is read.
    EXPECT_EQ(r->Errors().size(), 2u);
}

// With the frame on and a width of 3, the vertical inset grows from 2 to 4.5. The horizontal one
// starts at 4 and reaches 10.5 once the shadow is on as well.
TEST_F(ViewTest, MemoInsets) {
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    EXPECT_EQ(memo->InsetY(), 2);
    EXPECT_EQ(memo->InsetX(), 4);
    memo->Frame()->Typ = 15;
    memo->Frame()->SetWidth(3);
    EXPECT_EQ(memo->InsetY(), 2 + 1 + 1.5);
    memo->Frame()->DropShadow = true;
    EXPECT_EQ(memo->InsetX(), 4 + 1 + 1.5 + 4);
}

TEST_F(ViewTest, MemoStyleComesFromTheReport) {
    TfrxStyleItem* style = Report.Styles()->Add();
    EXPECT_EQ(style->Name(), "Style1");
    style->Color = 255;
    style->Font.SetSize(20);
    style->Frame->Typ = 15;
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    // Styles are found without regard to case, so "style1" takes its looks from "Style1". The memo
    // keeps its own spelling of the name.
    memo->SetStyle("style1");
    EXPECT_EQ(memo->Color, 255);
    EXPECT_EQ(memo->GetFont().Size(), 20);
    EXPECT_EQ(memo->Frame()->Typ, 15);
    auto* other = Add<TfrxMemoView>(Band, "Memo2");
    other->SetStyle("Missing");
    // Applying the styles clears a name that matches none of them, and leaves the names that do
    // match.
    Report.Styles()->Apply();
    EXPECT_EQ(other->Style(), "");
    EXPECT_EQ(memo->Style(), "style1");
    // Names must be unique whatever their case, so "STYLE1" clashes with the existing "Style1".
    EXPECT_THROW(Report.Styles()->Add()->SetName("STYLE1"), EComponentError);
}

TEST_F(ViewTest, PictureDataIsRecognised) {
    auto* pic = Add<TfrxPictureView>(Band, "Picture1");
    // The length is given because the bytes contain zeros, which would otherwise end the string
    // early.
    std::string header("\x01\x00\x00\x01", 4);
    const uint32_t n = static_cast<uint32_t>(kPng.size());
    // The picture's size follows, lowest byte first. The PNG has 69 bytes, so the four bytes are
    // 69, 0, 0, 0. The loader has to find the picture behind these eight bytes.
    header += std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    pic->LoadPictureFromData(header + kPng);
    EXPECT_EQ(pic->Picture()->Format(), TPictureFormat::pfPng);
    EXPECT_EQ(pic->Picture()->Width(), 1);
    EXPECT_TRUE(pic->PictureChanged);
    pic->SetAutoSize(true);
    EXPECT_EQ(pic->Width(), 1);
    EXPECT_EQ(pic->Height(), 1);
    try {
        // A failed load throws and also drops the PNG loaded before, as the check after the catch
        // shows. FAIL is reached only when nothing was thrown.
        pic->LoadPictureFromData("not a picture");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid argument");
    }
    EXPECT_TRUE(pic->Picture()->Empty());

    // Detection needs more than the first letters: "BM" with 12 more bytes is a bitmap, "BM" alone
    // is nothing. The enhanced metafile is known by its mark at offset 40, not by its start.
    struct TCase {
        std::string Data;
        TPictureFormat Format;
    } cases[] = {
        {"BM" + std::string(12, '\0'), TPictureFormat::pfBitmap},
        {"\xff\xd8", TPictureFormat::pfJpeg},
        {std::string("\xd7\xcd\xc6\x9a", 4) + std::string(18, '\0'), TPictureFormat::pfMetafile},
        {std::string(40, '\x02') + " EMF" + std::string(56, '\x02'), TPictureFormat::pfEnhMetafile},
        {std::string("\0\0\x01\0\x01\0", 6), TPictureFormat::pfIcon},
        {"BM", TPictureFormat::pfNone},
    };
    for (const TCase& c : cases) {
        // Set back for every case, so that an offset found in one cannot carry over into the next.
        size_t start = 0;
        EXPECT_EQ(TPicture::Detect(c.Data, start), c.Format) << c.Data.size();
    }
}

TEST_F(ViewTest, PictureFromAFileLink) {
    const std::string path = testing::TempDir() + "qrep_pic.png";
    {
        // The inner block ends the stream's life before the picture reads the file.
        TMemoryStream ms(kPng);
        ms.SaveToFile(path);
    }
    auto* pic = Add<TfrxPictureView>(Band, "Picture1");
    pic->FileLink = Utf8ToAnsi(path);
    pic->GetData();
    EXPECT_EQ(pic->Picture()->Format(), TPictureFormat::pfPng);
    pic->FileLink = "/no/such/file.png";
    // A link to a file that is not there raises no error. It empties the picture, so the PNG from
    // the first link does not linger.
    pic->GetData();
    EXPECT_TRUE(pic->Picture()->Empty());
}

TEST_F(ViewTest, TagAndUrlExpandThroughTheReport) {
    // The handler wraps what it receives in angle brackets, so the results show that each
    // expression arrives without its square brackets and that the text around it stays.
    Report.OnCalc = [](const AnsiString& e) { return Variant(AnsiString("<" + e + ">")); };
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    memo->TagStr = "a[x]b[y]";
    memo->URL = "http://[host]/";
    memo->BeforePrint();
    memo->GetData();
    EXPECT_EQ(memo->TagStr, "a<x>b<y>");
    EXPECT_EQ(memo->URL, "http://<host>/");
    memo->AfterPrint();
    EXPECT_EQ(memo->TagStr, "a[x]b[y]");
    // With the handler gone the report has to evaluate the expression itself, and the unfinished
    // "1 +" throws.
    Report.OnCalc = nullptr;
    EXPECT_THROW(Report.Calc("1 +"), Exception);
}

TEST_F(ViewTest, TagExpandsWholeWhenAnExpressionClearsIt) {
    auto* memo = Add<TfrxMemoView>(Band, "Memo1");
    // The handler empties the very text that is being expanded. The result is complete only if the
    // expansion does not read from TagStr after the first call.
    Report.OnCalc = [memo](const AnsiString& e) {
        memo->TagStr = "";
        return Variant(AnsiString("<" + e + ">"));
    };
    memo->TagStr = "a long tag of [first] and [second], past any short buffer";
    memo->GetData();
    EXPECT_EQ(memo->TagStr, "a long tag of <first> and <second>, past any short buffer");
    // The handler holds a pointer to the memo, so it is taken off the report before the test ends.
    Report.OnCalc = nullptr;
}

TEST_F(ViewTest, DifferenceFormRebuildsThePrintedObject) {
    struct TCase {
        const char* Class;
        void (*Change)(TfrxView&);
    } cases[] = {
        {"TfrxMemoView",
         [](TfrxView& v) {
             auto& m = static_cast<TfrxMemoView&>(v);
             m.SetText(u"Сумма\r\n12");
             m.HAlign = haCenter;
             m.GapX = 5;
             m.SetRotation(90);
             m.Frame()->Typ = 15;
             m.Frame()->LeftLine.Color = 255;
             m.Font()->SetSize(14);
             m.DisplayFormat()->FormatStr = "%2.2f";
             m.LastParaBreak = true;
             // Moves the printed memo from top 2 to 40, so the difference has to carry a bound as
             // well.
             m.SetTop(40);
         }},
        {"TfrxShapeView",
         [](TfrxView& v) {
             static_cast<TfrxShapeView&>(v).Shape = skEllipse;
             v.Color = 65280;
             v.Frame()->SetWidth(3);
         }},
        {"TfrxPictureView",
         [](TfrxView& v) {
             static_cast<TfrxPictureView&>(v).SetTransparent(true);
             // The quote inside the tag has to survive being written as an attribute and read
             // again.
             v.TagStr = "a\"b";
             v.Printable = false;
         }},
    };
    for (const TCase& c : cases) {
        auto* source = static_cast<TfrxView*>(TfrxComponent::CreateByClass(*FindClass(c.Class), Band));
        source->SetBounds(1, 2, 30, 20);
        TfrxXMLSerializer s;
        const AnsiString text = s.WriteComponentText(source);
        auto* printed = static_cast<TfrxView*>(TfrxComponent::CreateByClass(*FindClass(c.Class), Band));
        // Both objects start with the same class and bounds, so what the difference holds comes
        // from Change.
        printed->SetBounds(1, 2, 30, 20);
        c.Change(*printed);
        // The source's text and the difference are read as one object, in which the changed values
        // must win over the source's. The result has to match the printed object attribute by
        // attribute, without reading errors.
        TfrxComponent* rebuilt = s.ReadComponentText(Band, text + printed->Diff(source));
        ASSERT_NE(rebuilt, nullptr) << c.Class;
        EXPECT_EQ(Attrs(rebuilt), Attrs(printed)) << c.Class;
        EXPECT_TRUE(s.Errors().empty()) << c.Class << testing::PrintToString(s.Errors());
        // An object compared with itself must not report any frame property as changed.
        EXPECT_EQ(printed->Diff(printed).find("Frame."), std::string::npos) << c.Class;
    }
}

}  // namespace
