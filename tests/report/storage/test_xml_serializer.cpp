/*
 * Checks how report components are turned into XML attributes and element trees and built back
 * from them, down to exact bytes, error lists and object ownership. A fixture supplies the
 * helpers: one saves a tree to a string, one loads a string into a new report, one gives the
 * root's attribute text alone. The cases begin with writing, go on to reading with values,
 * references, names and binary property data, and end with the component tree that reading relies
 * on. Many are tables of small inputs, traced by their text so that a failure names its row.
 * Several keep one serializer over many objects, because its error list and remembered state must
 * not leak from one object into the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/binary_stream.h"
#include "platform/exception.h"
#include "platform/format_settings.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "platform/string_list.h"
#include "platform/wide_strings.h"
#include "report/model/frx_component.h"
#include "report/storage/xml_document.h"
#include "report/storage/xml_serializer.h"
#include "tests/support/locale_guard.h"
#include "tests/support/report_model/report_model.h"

namespace {

using namespace testmodel;

// Gives two lower-case digits per byte, high half first, so byte 0xD0 becomes "d0". The loop
// variable is unsigned because a signed byte above 127 would shift to a negative index into the
// digit table.
std::string Hex(const std::string& bytes) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// PropData of a report whose Datasets collection holds items with these
// attribute texts.
std::string DatasetsPropData(std::initializer_list<const char*> items) {
    // Builds the binary form by hand, so the reader is tested against data that the serializer
    // under test did not write itself.
    TMemoryStream bin;
    TBinaryWriter w(bin);
    w.WriteStr("Datasets");
    w.WriteListBegin();
    for (const char* text : items) {
        // Each item is a list of its own holding one long string, inside the list that forms the
        // collection. With a single item the data therefore ends in two list ends, which a caller
        // can cut off to get unfinished data.
        w.WriteListBegin();
        w.WriteLString(text);
        w.WriteListEnd();
    }
    w.WriteListEnd();
    return Hex(bin.Data());
}

const char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// The standalone attribute is what marks the newer format: under this header plain strings are
// read as UTF-8, under the other one their bytes are kept as they are.
const char kNewHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

// Base of all the tests here. The helpers are static and keep nothing between calls, so what a
// test shares among objects is just what it declares itself.
class XmlSerializerTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestClasses(); }
    // As a member it is built before SetUp and lives until the test has ended. Expected texts such
    // as "439,65337" count on a decimal comma for that whole time.
    TLocaleGuard FLocale;

    // Creates the child and then names it. The pointer returned does not own the object: it
    // belongs to the report above the parent, or to the parent itself when there is no report. A
    // name already taken there makes SetName raise.
    template <class T>
    static T* Add(TfrxComponent* parent, const char* name) {
        T* obj = TfrxComponent::Create<T>(parent);
        obj->SetName(name);
        return obj;
    }

    // Returns the complete document as bytes, header included. The tree is only read, so the same
    // root can be saved twice and the results compared.
    static std::string Save(TfrxComponent* root, bool defaults = false) {
        TMemoryStream ms;
        TfrxXMLSerializer s(&ms);
        s.SetSerializeDefaultValues(defaults);
        // The report gets a pointer to a serializer that lives on this stack frame, so the pointer
        // is taken back after writing. Roots of another class simply skip both steps.
        if (auto* r = dynamic_cast<TTestReport*>(root)) r->Serializer = &s;
        s.WriteTree(root);
        if (auto* r = dynamic_cast<TTestReport*>(root)) r->Serializer = nullptr;
        return ms.Data();
    }

    // Reads a document into a new report; the errors land in `errors`.
    static std::unique_ptr<TTestReport> Load(const std::string& xml, std::vector<AnsiString>* errors = nullptr) {
        auto report = std::make_unique<TTestReport>();
        // The root is named before reading, which lets a test see that a Name attribute on the
        // root element leaves this name alone.
        report->SetName("Report");
        // The stream is declared before the serializer, which keeps a pointer to it, and so is
        // destroyed after it.
        TMemoryStream ms(xml);
        TfrxXMLSerializer s(&ms);
        report->Serializer = &s;
        s.ReadTree(report.get());
        report->Serializer = nullptr;
        // The list is copied out here because it belongs to the serializer, which is gone when
        // this function returns.
        if (errors) *errors = s.Errors();
        return report;
    }

    // The attribute text of the root element of a saved tree.
    static std::string RootText(TfrxComponent* root) {
        // The serializer has no stream here: the result goes into the item instead. The first
        // false keeps the children out, so the text describes the root alone.
        TfrxXMLItem item;
        TfrxXMLSerializer s;
        s.WriteTree(root, false, false, &item);
        return item.Text();
    }

    // Joins header and body without a line break between them, so reading does not depend on one
    // being there.
    static std::string Doc(const std::string& body, const char* header = kHeader) { return header + body; }
};

// --- Writing ---

TEST_F(XmlSerializerTest, NewReportRootCarriesItsOptionsAndEmptyCollections) {
    TTestReport report;
    report.SetName("Report1");
    const std::string text = RootText(&report);
    // Sizes and the version appear although nothing was set, and the three empty collections still
    // produce binary data. The name is missing from the text because it is not among the
    // attributes that this path writes.
    EXPECT_EQ(text,
              " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Version=\"4.12\" DotMatrixReport=\"False\""
              " ScriptText.Text=\"begin&#13;&#10;&#13;&#10;end.\""
              " PropData=\"0844617461736574730100095661726961626C65730100055374796C650100\"");
    // The flag that marks a component as being written must be down again once the tree is done,
    // or later code would take the report for one still being saved.
    EXPECT_FALSE(report.IsSerializing());
}

// Runs one change per row on a fresh memo and looks for one attribute that must be there and one
// that must not.
TEST_F(XmlSerializerTest, AttributesFollowTheWrittenWhenRules) {
    TTestReport report;
    // A null in either of the last two fields skips that check, so a row can test presence,
    // absence or both.
    struct Case {
        const char* what;
        std::function<void(TTestMemo&)> change;
        const char* present;  // attribute expected in the text
        const char* absent;   // attribute expected missing
    };
    // Expected texts start with a space so that " Width=" cannot match inside
    // "Frame.LeftLine.Width=". The absent ones mostly leave the space out and so are caught under
    // a prefix too. The row that forbids "Memo" also shows that the object's name, Memo1, is not
    // written by WriteAttributes.
    const Case cases[] = {
        {"defaults", [](TTestMemo&) {}, " Clipped=\"True\"", "WordWrap="},
        {"Boolean default True written when False", [](TTestMemo& m) { m.WordWrap = false; }, " WordWrap=\"False\"", nullptr},
        {"enumeration by name", [](TTestMemo& m) { m.HAlign = haCenter; }, " HAlign=\"haCenter\"", nullptr},
        {"default enumeration", [](TTestMemo&) {}, nullptr, "HAlign="},
        {"floats always, with the locale separator", [](TTestMemo& m) { m.SetWidth(439.65337); }, " Width=\"439,65337\"", nullptr},
        {"zero float", [](TTestMemo&) {}, " Left=\"0\"", nullptr},
        {"empty string", [](TTestMemo&) {}, nullptr, "DataField="},
        {"string escaped", [](TTestMemo& m) { m.DataField = "a\"<b>&"; }, " DataField=\"a&#34;&#60;b&#62;&#38;\"", nullptr},
        {"wide string as 8-bit", [](TTestMemo& m) { m.URL = u"Ссылка"; }, " URL=\"\xD1\xF1\xFB\xEB\xEA\xE0\"", nullptr},
        {"variant always", [](TTestMemo&) {}, " Value=\"\"", nullptr},
        {"variant text", [](TTestMemo& m) { m.Value = Variant(int32_t(12)); }, " Value=\"12\"", nullptr},
        {"nested prefix", [](TTestMemo& m) { m.Font.Name = "Times"; }, " Font.Name=\"Times\"", "Font.Size="},
        {"set as bit mask", [](TTestMemo& m) { m.Font.Style = 3; }, " Font.Style=\"3\"", nullptr},
        {"two levels of nesting", [](TTestMemo& m) { m.Frame.Left.Color = 255; }, " Frame.LeftLine.Color=\"255\"", "Frame.LeftLine.Width="},
        {"stored function", [](TTestMemo& m) { m.Frame.Left.Width = 2; }, " Frame.LeftLine.Width=\"2\"", nullptr},
        {"64-bit integer never", [](TTestMemo& m) { m.Big = 5; }, nullptr, "Big="},
        {"wide string list never", [](TTestMemo& m) { m.Memo.SetText(u"x"); }, " Text=\"x\"", "Memo"},
        {"memo text in UTF-8", [](TTestMemo& m) { m.Memo.SetText(u"Да\r\nнет\r\n"); }, " Text=\"\xD0\x94\xD0\xB0&#13;&#10;\xD0\xBD\xD0\xB5\xD1\x82\"", nullptr},
        {"memo text even without lines", [](TTestMemo&) {}, " Text=\"\"", nullptr},
        {"component reference by name", [&](TTestMemo& m) { m.DataSet = Add<TTestDataSet>(&report, "DS1"); }, " DataSet=\"DS1\"", nullptr},
        {"no reference", [](TTestMemo&) {}, nullptr, "DataSet="},
        {"no binary properties", [](TTestMemo&) {}, nullptr, "PropData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* memo = Add<TTestMemo>(&report, "Memo1");
        // The change runs after the memo has joined the report. The row with a data set relies on
        // the report being there, as it adds DS1 to it.
        c.change(*memo);
        TfrxXMLSerializer s;
        // References are written relative to this owner, which is why a data set in the same
        // report appears as plain "DS1".
        s.SetOwner(&report);
        const std::string text = s.WriteAttributes(memo);
        if (c.present) {
            EXPECT_NE(text.find(c.present), std::string::npos) << text;
        }
        if (c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        }
        // Both objects must go before the next row, since Memo1 is created again each time and a
        // second object of that name in the report would be refused. DS1 exists after one row
        // alone, hence the test for null.
        if (auto* ds = report.FindObject("DS1")) ds->Free();
        memo->Free();
    }
}

// The switch lifts the comparison with default values but not a property's own rule on whether it
// is stored. A line width with such a rule stays out even here.
TEST_F(XmlSerializerTest, DefaultValuesSwitchWritesEveryStoredProperty) {
    TTestMemo memo;
    TfrxXMLSerializer s;
    s.SetSerializeDefaultValues(true);
    const std::string text = s.WriteAttributes(&memo);
    for (const char* a : {" HAlign=\"haLeft\"", " WordWrap=\"True\"", " Font.Size=\"10\"", " DataField=\"\"", " Tag=\"0\""})
        EXPECT_NE(text.find(a), std::string::npos) << a;
    EXPECT_EQ(text.find("Frame.LeftLine.Width"), std::string::npos);  // its stored rule still says no
}

TEST_F(XmlSerializerTest, WithAnAncestorOnlyDifferencesAreWritten) {
    TTestReport report;
    auto* ds = Add<TTestDataSet>(&report, "DS");
    TTestMemo anc, obj;
    // The ancestor has a reference and the object has none. Leaving the attribute out would mean
    // "same as the ancestor", so the cleared reference has to be written as "nil".
    anc.DataSet = ds;
    anc.Memo.SetText(u"same");
    obj.Memo.SetText(u"same");
    anc.SetLeft(10);
    obj.SetLeft(10.0000001);  // within the tolerance
    obj.SetTop(5);
    obj.Font.Color = 7;
    TfrxXMLSerializer s;
    s.SetOwner(&report);
    // Left differs by 0.0000001 and the lines are equal, so neither is written. Top, the cleared
    // data set and the nested font colour remain, in the order of the properties and not of the
    // assignments above.
    EXPECT_EQ(s.WriteAttributes(&obj, "", &anc), " Top=\"5\" DataSet=\"nil\" Font.Color=\"7\"");
    // An object compared with itself has no differences, so the result is empty and the prefix
    // "Copy." has nothing to stand before.
    EXPECT_EQ(s.WriteAttributes(&obj, "Copy.", &obj), "");

    // Binary properties are compared by checksum.
    TTestReport a, b;
    // Without an ancestor the collections are written even when empty. Against an equal report
    // they vanish, and one added variable is enough to bring them back.
    EXPECT_NE(RootText(&a).find("PropData"), std::string::npos);
    EXPECT_EQ(s.WriteAttributes(&a, "", &b).find("PropData"), std::string::npos);
    a.Variables.push_back(std::make_unique<TTestVariable>());
    EXPECT_NE(s.WriteAttributes(&a, "", &b).find(" PropData=\""), std::string::npos);
}

// The callback supplies the ancestor when the caller passes none. It must be asked exactly once
// with the object's name, so nested parts such as the font cause no further calls.
TEST_F(XmlSerializerTest, AncestorCallbackIsAskedByName) {
    TTestMemo anc, obj;
    obj.SetName("Memo1");
    obj.SetHeight(3);
    anc.SetHeight(3);
    TfrxXMLSerializer s;
    std::vector<AnsiString> asked;
    s.OnGetAncestor = [&](const AnsiString& name) -> TPersistent* {
        asked.push_back(name);
        return &anc;
    };
    const std::string text = s.WriteAttributes(&obj);
    EXPECT_EQ(asked, std::vector<AnsiString>{"Memo1"});
    // Both heights are 3, so the attribute is missing just because the callback's object was used
    // for the comparison. Without it a height is written even when it is 0.
    EXPECT_EQ(text.find("Height"), std::string::npos);
}

TEST_F(XmlSerializerTest, TreeIsWrittenIndentedWithNamesFirst) {
    TTestReport report;
    auto* page = Add<TTestPage>(&report, "Page1");
    auto* band = Add<TTestBand>(page, "Band1");
    auto* memo = Add<TTestMemo>(band, "Memo1");
    // An inherited object is written under the element name "inherited" instead of its class name,
    // since it is expected to exist already when the text is read back.
    memo->SetIsInherited(true);
    Add<TTestPage>(&report, "Page2");
    const std::string xml = Save(&report);
    // The root's attributes are taken from RootText, so this test fixes the layout and not the
    // report's options. Each level indents by two spaces, lines end in CR LF, and an element
    // without children closes itself.
    const std::string expected = std::string(kHeader) + "\r\n" +
        "<TTestReport" + RootText(&report) + ">\r\n"
        "  <TTestPage Name=\"Page1\" Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" HGuides.Text=\"\">\r\n"
        "    <TTestBand Name=\"Band1\" Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\">\r\n"
        "      <inherited Name=\"Memo1\" Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Clipped=\"True\" Font.Name=\"Arial\" Value=\"\" Text=\"\"/>\r\n"
        "    </TTestBand>\r\n"
        "  </TTestPage>\r\n"
        "  <TTestPage Name=\"Page2\" Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" HGuides.Text=\"\"/>\r\n"
        "</TTestReport>\r\n";
    EXPECT_EQ(xml, expected);

    TfrxXMLItem item;
    TfrxXMLSerializer s;
    // The third argument makes inherited objects keep their class name. The path below goes from
    // page to band to memo, and that memo would otherwise be called "inherited".
    s.WriteTree(&report, true, true, &item);
    EXPECT_EQ(item[0]->Items(0)->Items(0)->Name(), "TTestMemo");
    TfrxXMLItem single;
    // With the second argument false the walk stops at the root, so the two pages leave no items
    // behind.
    s.WriteTree(&report, false, false, &single);
    EXPECT_EQ(single.Count(), 0);
}

// --- Reading ---

TEST_F(XmlSerializerTest, AttributeValuesReadBackAsWritten) {
    // The check is a function and not an expected text, because the rows look at members of
    // different types and some at more than one.
    struct Case {
        const char* attr;
        std::function<bool(const TTestMemo&)> check;
    };
    // Numbers may use comma or point and may hold blanks, so "1 234,5" gives 1234.5. Names match
    // in any letter case, and enumerations accept a name or an ordinal. "u" holds memo text in
    // UTF-8, "x" in the 8-bit code page. The character U+2028 starts a new line, hence three lines
    // from one break and one separator. The literal before "c" is split because the hex escape
    // would otherwise take that letter as a digit.
    const Case cases[] = {
        {"Frame.Typ=\"15\"", [](const TTestMemo& m) { return m.Frame.Typ == 15; }},
        {"Width=\"12,5\"", [](const TTestMemo& m) { return m.Width() == 12.5; }},
        {"Width=\"12.5\"", [](const TTestMemo& m) { return m.Width() == 12.5; }},
        {"Width=\"1 234,5\"", [](const TTestMemo& m) { return m.Width() == 1234.5; }},
        {"Font.Style=\"3\"", [](const TTestMemo& m) { return m.Font.Style == 3; }},
        {"HAlign=\"2\"", [](const TTestMemo& m) { return m.HAlign == haCenter; }},
        {"HAlign=\"haCenter\"", [](const TTestMemo& m) { return m.HAlign == haCenter; }},
        {"hALIGN=\"HACENTER\"", [](const TTestMemo& m) { return m.HAlign == haCenter; }},
        {"WordWrap=\"False\"", [](const TTestMemo& m) { return !m.WordWrap; }},
        {"WordWrap=\"1\"", [](const TTestMemo& m) { return m.WordWrap; }},
        {"Frame.LeftLine.Color=\"255\"", [](const TTestMemo& m) { return m.Frame.Left.Color == 255; }},
        {"DataField=\"a&#13;&#10;b&quot;\"", [](const TTestMemo& m) { return m.DataField == "a\r\nb\""; }},
        {"URL=\"\xD1\xF1\"", [](const TTestMemo& m) { return m.URL == u"Сс"; }},
        {"Value=\"7\"", [](const TTestMemo& m) { return m.Value == Variant(AnsiString("7")); }},
        {"Text=\"a&#13;&#10;b\xE2\x80\xA8" "c\"", [](const TTestMemo& m) { return m.Memo.Count() == 3 && m.Memo.Get(2) == u"c"; }},
        {"Memo.Text=\"\xC0\"", [](const TTestMemo& m) { return m.Memo.Count() == 1 && m.Memo.Get(0) == u"А"; }},
        {"l=\"1,5\" t=\"2\" w=\"3.25\" h=\"4\"", [](const TTestMemo& m) {
             // The one-letter names are the short forms used by the compact difference text. They
             // reach the same four bounds as the full names and take either decimal separator too.
             return m.Left() == 1.5 && m.Top() == 2 && m.Width() == 3.25 && m.Height() == 4; }},
        {"u=\"\xD0\x90&#13;&#10;\"", [](const TTestMemo& m) { return m.Memo.Count() == 1 && m.Memo.Get(0) == u"А"; }},
        {"x=\"\xC0\"", [](const TTestMemo& m) { return m.Memo.Count() == 1 && m.Memo.Get(0) == u"А"; }},
        {"  Tag = \"3\"", [](const TTestMemo& m) { return m.Tag == 3; }},
        {"Big=\"5\" OnBeforePrint=\"X\" Font=\"x\" NoSuch=\"1\" NoSuch.Size=\"2\" Font.NoSuch.Size=\"3\"", [](const TTestMemo& m) {
             // None of these names sets anything: Big stays 0 and the font keeps its size of 10.
             // They are passed over without an entry in the error list, which the loop below
             // checks.
             return m.Big == 0 && m.Font.Size == 10; }},
        {"Tag=\"1\" Width", [](const TTestMemo& m) { return m.Tag == 1; }},
        {"=\"1\" Tag=\"1\"", [](const TTestMemo& m) { return m.Tag == 0; }},
        {"Tag=\"4", [](const TTestMemo& m) { return m.Tag == 4; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attr);
        // A new memo per row keeps one row's value from satisfying the next one's check, and gives
        // the rows that expect no change a known start, such as Tag being 0.
        TTestMemo memo;
        TfrxXMLSerializer s;
        s.ReadAttributes(c.attr, &memo);
        EXPECT_TRUE(c.check(memo));
        // The streamed part is evaluated on failure alone, when the list has at least one entry,
        // so indexing it here is valid.
        EXPECT_TRUE(s.Errors().empty()) << s.Errors()[0];
    }
}

// Decimal texts read exactly as a full conversion reads them, whatever
// their length, sign and separator.
TEST_F(XmlSerializerTest, FloatsReadAsAFullConversionReadsThem) {
    // Hand-picked edges: signed zero, 15 against 16 digits, many decimals, leading zeros and
    // exponents. A quick path for short numbers and a full conversion have to agree on both sides
    // of such limits.
    std::vector<std::string> texts = {"0", "-0", "7", "-12", "18,8976", "18.8976", "0,1", "-0,3", "439,65337",
                                      "123456789012345", "1234567890123456", "0,000000000000001",
                                      "99999999999999,9", "3,14159265358979", "1e5", "2,5E-3", "000012,50"};
    // A fixed start value gives the same 2000 numbers on each run, so a failure can be repeated.
    // The multiplication wraps around, which is well defined for unsigned integers.
    uint64_t seed = 7;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves at most 44 bits, which a double holds exactly, and the divisor is a
        // power of two from 1 to 2^39. The value itself is therefore exact, and rounding can come
        // only from the text.
        const double v = static_cast<double>(seed >> 20) / static_cast<double>(1ULL << (seed % 40));
        texts.push_back(FloatToStr(i % 2 ? v : -v));
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The reference conversion expects a point as separator, so it gets a changed copy while
        // the reader gets the text as it stands.
        std::string dotted = text;
        for (char& c : dotted)
            if (c == ',') c = '.';
        const double expected = std::strtod(dotted.c_str(), nullptr);
        TTestMemo memo;
        TfrxXMLSerializer s;
        s.ReadAttributes("Width=\"" + text + "\"", &memo);
        const double got = static_cast<double>(memo.Width());
        // Comparing the bytes is stricter than comparing values: it tells -0 from 0, which are
        // equal as numbers, and it allows no rounding difference in the last bit.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " " << expected;
    }
}

// Attributes in any order and spelling find their properties.
TEST_F(XmlSerializerTest, AttributesInAnyOrderFindTheirProperties) {
    TTestMemo memo;
    TfrxXMLSerializer s;
    // Left and HAlign occur twice, the second time with another value and HAlign in another
    // spelling. The later one wins, so Left ends at 9 and HAlign at haCenter.
    s.ReadAttributes("Height=\"4\" Width=\"3\" top=\"2\" Left=\"1\" Frame.Typ=\"5\" Font.Style=\"1\" "
                     "HAlign=\"haRight\" DataField=\"a\" HALIGN=\"haCenter\" Left=\"9\"",
                     &memo);
    EXPECT_EQ(memo.Left(), 9);
    EXPECT_EQ(memo.Top(), 2);
    EXPECT_EQ(memo.Width(), 3);
    EXPECT_EQ(memo.Height(), 4);
    EXPECT_EQ(memo.Frame.Typ, 5);
    EXPECT_EQ(memo.Font.Style, 1);
    EXPECT_EQ(memo.HAlign, haCenter);
    EXPECT_EQ(memo.DataField, "a");
    EXPECT_TRUE(s.Errors().empty());
}

// One reader, many objects whose attributes change order, come and go,
// fail, and alternate with another class of the same names: each object
// gets exactly its own values.
TEST_F(XmlSerializerTest, AttributeOrderChangingFromObjectToObjectReadsEachAsWritten) {
    // The Errors field is the number of new entries the row adds on the first pass. A member whose
    // attribute is missing from the row must show its default, such as 0 or an empty string.
    struct TCase {
        const char* Attrs;
        double Left, Width;
        int FrameTyp, FontStyle;
        THAlign HAlign;
        const char* DataField;
        size_t Errors;
    };
    const TCase cases[] = {
        {"Left=\"1\" Width=\"2\" DataField=\"a\" Frame.Typ=\"3\"", 1, 2, 3, 0, haLeft, "a", 0},
        {"Left=\"4\" Width=\"5\" DataField=\"b\" Frame.Typ=\"6\"", 4, 5, 6, 0, haLeft, "b", 0},
        {"Left=\"7\" Width=\"8\" DataField=\"c\" Font.Style=\"1\" Frame.Typ=\"9\" HAlign=\"haRight\"", 7, 8, 9, 1,
         haRight, "c", 0},
        {"Width=\"10\" Left=\"11\" Frame.Typ=\"12\"", 11, 10, 12, 0, haLeft, "", 0},
        {"Left=\"13\" Width=\"x\" DataField=\"d\" Frame.Typ=\"14\"", 13, 0, 14, 0, haLeft, "d", 1},
        {"Left=\"15\" HAlign=\"haCenter\" Width=\"16\"", 15, 16, 0, 0, haCenter, "", 0},
        {"Left=\"17\" Width=\"18\" DataField=\"e\" Frame.Typ=\"19\"", 17, 18, 19, 0, haLeft, "e", 0},
    };
    // One serializer serves all rows and both passes, so an order of attributes remembered from
    // one object is met by an object with another order.
    TfrxXMLSerializer s;
    // The second pass meets the same rows after the reader has seen all of them, so the first row
    // now follows the last and not a fresh start.
    for (int pass = 0; pass < 2; ++pass)
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Attrs);
            TTestBand band;
            // A band has Left and Width as well, but it is another class. Reading it between the
            // memos would show up anything that is remembered by attribute name and not by class.
            s.ReadAttributes("Left=\"100\" Width=\"200\" Tag=\"3\"", &band);
            EXPECT_EQ(band.Left(), 100);
            EXPECT_EQ(band.Width(), 200);
            // Counted after the band has been read, so that the difference below belongs to the
            // memo alone.
            const size_t before = s.Errors().size();
            TTestMemo memo;
            s.ReadAttributes(c.Attrs, &memo);
            EXPECT_EQ(memo.Left(), c.Left);
            // The row with Width "x" expects 0, the value of a new memo. A failing value must not
            // leave behind the width of the object read before.
            EXPECT_EQ(memo.Width(), c.Width);
            EXPECT_EQ(memo.Frame.Typ, c.FrameTyp);
            EXPECT_EQ(memo.Font.Style, c.FontStyle);
            EXPECT_EQ(memo.HAlign, c.HAlign);
            EXPECT_EQ(memo.DataField, c.DataField);
            // An error already listed is not listed again.
            if (pass == 0) {
                EXPECT_EQ(s.Errors().size(), before + c.Errors);
            }
        }
}

// Value names read one object after another through one reader: repeated,
// changed, refused, numbered, escaped and in other letter case.
TEST_F(XmlSerializerTest, EnumerationNamesReadTheSameFromObjectToObject) {
    struct TCase {
        const char* Value;
        THAlign Expected;
        bool Error;
    };
    // Each repeat after a different value has a purpose: haRight comes back after a refused name
    // and after a number. "ha&#82;ight" spells its R as character 82, so it must be unescaped
    // before it is compared. Refused values expect haLeft, the default of the new memo.
    const TCase cases[] = {
        {"haRight", haRight, false},  {"haRight", haRight, false},    {"haMiddle", haLeft, true},
        {"haRight", haRight, false},  {"2", haCenter, false},         {"haRight", haRight, false},
        {"HACENTER", haCenter, false}, {"ha&#82;ight", haRight, false}, {"", haLeft, true},
        {"haMiddle", haLeft, true},   {"haBlock", haBlock, false},
    };
    TfrxXMLSerializer s;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        TTestMemo memo;
        s.SetOldFormat(true);
        const size_t before = s.Errors().size();
        s.ReadAttributes(std::string("Left=\"1\" HAlign=\"") + c.Value + "\" Width=\"2\"", &memo);
        EXPECT_EQ(memo.HAlign, c.Expected);
        // Width comes after the enumeration in the text, so this shows that a refused value does
        // not stop the attributes behind it.
        EXPECT_EQ(memo.Width(), 2);
        // Equal messages are listed once. The first haMiddle finds an empty list and adds an
        // entry, the empty value adds a second, and the later haMiddle finds two entries and adds
        // none, so that row is left out of the count.
        if (!c.Error) {
            EXPECT_EQ(s.Errors().size(), before);
        } else if (std::string(c.Value) != "haMiddle" || before == 0) {
            EXPECT_EQ(s.Errors().size(), before + 1);
        }
    }
}

TEST_F(XmlSerializerTest, FailingAttributesAreReportedOnceAndTheRestIsRead) {
    TTestMemo memo;
    // Starts from a value that is not the default, so that "unchanged" can be told from "reset to
    // haLeft".
    memo.HAlign = haRight;
    TfrxXMLSerializer s;
    s.ReadAttributes(
        "Width=\"abc\" HAlign=\"haMiddle\" Tag=\"x\" Height=\"7\" Width=\"abc\" Font.Style=\"99999999999\" "
        "HAlign=\"9\" Left=\"2\"",
        &memo);
    EXPECT_EQ(memo.Height(), 7);
    EXPECT_EQ(memo.Left(), 2);
    EXPECT_EQ(memo.HAlign, haRight);  // neither a value nor a name: unchanged
    // The list is in sorted order and not in the order of the attributes: "abc" is met first but
    // stands second. Width fails twice with the same text and gives one entry. 99999999999 fails
    // because it does not fit a 32-bit integer.
    EXPECT_EQ(s.Errors(), (std::vector<AnsiString>{
                              "'99999999999' is not a valid integer value",
                              "'abc' is not a valid floating point value",
                              "'x' is not a valid integer value",
                              "Invalid value 9 of property HAlign",
                              "Invalid value haMiddle of property HAlign",
                          }));
}

TEST_F(XmlSerializerTest, StringsAreRawInTheOldFormatAndUtf8InTheNew) {
    // The same bytes are read under both headers. Each pair is one Cyrillic letter in UTF-8, so
    // the two ways of reading give two bytes or one.
    const std::string body =
        "<TTestReport ScriptText.Text=\"\xD0\x90\">"
        "<TTestMemo Name=\"M\" DataField=\"\xD0\x91\" Text=\"\xD0\x92\"/></TTestReport>";
    auto oldReport = Load(Doc(body));
    auto* m = dynamic_cast<TTestMemo*>(oldReport->FindObject("M"));
    ASSERT_NE(m, nullptr);
    // Text() ends each line with CR LF, which is why a break follows although the attribute has
    // none.
    EXPECT_EQ(oldReport->ScriptText.Text(), "\xD0\x90\r\n");
    EXPECT_EQ(m->DataField, "\xD0\x91");
    EXPECT_EQ(m->Memo.Get(0), u"В");  // memo text is UTF-8 in both

    auto newReport = Load(Doc(body, kNewHeader));
    m = dynamic_cast<TTestMemo*>(newReport->FindObject("M"));
    ASSERT_NE(m, nullptr);
    // Here the two bytes D0 90 have been decoded and then stored as the single byte C0 of code
    // page 1251, the form in which 8-bit strings are kept.
    EXPECT_EQ(newReport->ScriptText.Text(), "\xC0\r\n");
    EXPECT_EQ(m->DataField, "\xC1");
    EXPECT_EQ(m->Memo.Get(0), u"В");
}

TEST_F(XmlSerializerTest, CyrillicMemoRoundTripsWithTwoEncodingsInOneFile) {
    TTestReport report;
    auto* page = Add<TTestPage>(&report, "Page1");
    auto* memo = Add<TTestMemo>(page, "Memo1");
    memo->DataField = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in 1251
    memo->Memo.SetText(u"Привет\r\nмир");
    const std::string xml = Save(&report);
    // In one saved file the field stands in code page 1251 and the lines in UTF-8, so the document
    // as a whole is not valid in either encoding and has to be handled as bytes.
    EXPECT_NE(xml.find("DataField=\"\xCF\xF0\xE8\xE2\xE5\xF2\""), std::string::npos);
    EXPECT_NE(xml.find("Text=\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82&#13;&#10;"), std::string::npos);

    std::vector<AnsiString> errors;
    auto back = Load(xml, &errors);
    EXPECT_TRUE(errors.empty());
    // The lookup uses lower case on purpose, since names are found whatever their letter case.
    auto* m = dynamic_cast<TTestMemo*>(back->FindObject("memo1"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->DataField, memo->DataField);
    EXPECT_EQ(m->Memo, memo->Memo);
    // Saving the copy again has to give the same bytes, which covers the attributes that are not
    // compared one by one above.
    EXPECT_EQ(Save(back.get()), xml);
}

TEST_F(XmlSerializerTest, MemoTextDecodesAsUnescapingThenDecodingTheBytes) {
    // Covers broken entities, invalid or cut-off UTF-8, the kinds of line break and control
    // characters. With 15 plain characters before a two-byte letter, that letter lies across the
    // 16th byte. Its literal is split there, because the digits that follow would otherwise be
    // read as part of the hex escape.
    const std::string cases[] = {
        "",
        "plain",
        "\xD0\x9F\xD1\x80\xD0\xB8&#13;&#10;\xD0\xBC\xD0\xB8\xD1\x80",
        "[Dset.&#34;name&#34;] &#60;b&#62; &quot;q&quot; &amp; &lt;&gt;",
        "&", "a&", "&#", "&#;", "&#x41;", "&#X41;", "&#65", "&#65;&#66;", "&#321;", "&#0000000065;", "&#+65;", "&# 65;", "&#999999999;", "&unknown;", "&&amp;",
        "\xF0\x9F\x98\x80 four bytes",
        "\xC3", "\xC3(", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80\xBF", "\xFF\xFE",
        "\xE2\x80\xA8 separator", "cr\rlf\ncrlf\r\n", "&#13;&#10;", "a&#10;", "0123456789\nabcdef0123456789",
        "0123456789abcdef\r", "\x01\x0B\x0C\x0E tabs\tand controls 0123456789",
        // Runs of plain text longer than a block, ending at and off its edges.
        "0123456789abcdef", "0123456789abcdef&amp;", "0123456789abcde\xD0\x9F" "0123456789abcdef0",
        "a long run of plain text &#34;quoted&#34; then \xD0\x9F\xD1\x80 and a tail of plain text again",
        // Entities standing for bytes above 127, alone or inside a sequence.
        "&#208;&#159;", "\xD0&#159;", "\xD0&amp;", "&#200;",
    };
    for (const std::string& c : cases) {
        WideString expected;
        try {
            // The plain two-step way is the reference: first the entities become bytes, then the
            // bytes become characters. The order matters, as "&#208;&#159;" makes one letter only
            // when both bytes exist before decoding.
            expected = Utf8ToWide(UnescapeAttr(c));
        } catch (const Exception&) {
            // An entity that is no number: the attribute fails, the lines stay.
            WideString got;
            // The direct decoder must fail on the same inputs as the reference, so that neither
            // accepts a text which the other refuses.
            EXPECT_THROW(frxDecodeMemoText(c, got), Exception) << Hex(c);
            TTestMemo memo;
            memo.Memo.SetText(u"kept");
            TfrxXMLSerializer s;
            s.ReadAttributes("Text=\"" + c + "\"", &memo);
            EXPECT_EQ(memo.Memo.Text(), u"kept\r\n");
            EXPECT_EQ(s.Errors().size(), 1u);
            continue;
        }
        // Starts with some text, so that a decoder which appended to the result or left it
        // untouched would be noticed.
        WideString got = u"old";
        bool breaks = false;
        // A false result means that the decoder did not take the text, and then its output is not
        // examined. The reads through the serializer below still have to give the right lines in
        // that case.
        if (frxDecodeMemoText(c, got, &breaks)) {
            EXPECT_EQ(got, expected) << Hex(c);
            // The flag must say exactly whether the result holds a CR, an LF or U+2028, the
            // characters at which the text is split into lines.
            EXPECT_EQ(breaks, expected.find_first_of(u"\r\n\u2028") != WideString::npos) << Hex(c);
        }

        TTestMemo memo;
        TfrxXMLSerializer s;
        s.ReadAttributes("Text=\"" + c + "\"", &memo);
        TWideStrings lines;
        lines.SetText(expected);
        EXPECT_EQ(memo.Memo, lines) << Hex(c);
        // The short name goes into the same memo, so this also shows that reading replaces the
        // lines and does not add to them.
        s.ReadAttributes("u=\"" + c + "\"", &memo);
        EXPECT_EQ(memo.Memo, lines) << Hex(c);
    }
}

TEST_F(XmlSerializerTest, FloatsReadWithEitherSeparator) {
    struct Case {
        const char* Text;
        double Value;  // NaN: the attribute fails and Left stays 7
    };
    // NaN serves as a mark, as no row expects it as a number. It is not equal even to itself, so
    // the loop has to ask isnan.
    const double kFails = std::nan("");
    const Case cases[] = {
        {"18,8976", 18.8976}, {"-0,5", -0.5}, {"70", 70}, {"0", 0}, {"-12.25", -12.25}, {"0,1", 0.1},
        {"123456789012345", 123456789012345.0}, {"1234567890123456", 1234567890123456.0},
        {"0,0000000000000001", 1e-16}, {"12345678901234567890", 12345678901234567890.0}, {" 5", 5},
        {"5,", 5}, {",5", 0.5}, {"-", kFails}, {"1,2,3", kFails}, {"1e3", 1000}, {"--1", kFails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TTestMemo memo;
        // No row expects 7, so finding it afterwards proves that the failed attribute left the
        // member alone.
        memo.SetLeft(7);
        TfrxXMLSerializer s;
        s.ReadAttributes(std::string("Left=\"") + c.Text + "\"", &memo);
        if (std::isnan(c.Value)) {
            EXPECT_EQ(memo.Left(), 7);
            EXPECT_EQ(s.Errors().size(), 1u);
        } else {
            EXPECT_EQ(static_cast<double>(memo.Left()), c.Value);
            EXPECT_TRUE(s.Errors().empty());
        }
    }
}

TEST_F(XmlSerializerTest, FullTreeRoundTrips) {
    TTestReport report;
    report.ScriptText.SetText("a\r\nb");
    auto* ds = Add<TTestDataSet>(&report, "DS1");
    auto item = std::make_unique<TTestDataSetItem>();
    item->DataSet = ds;
    item->DataSetName = "Клиенты";
    // The report takes over the item here, and the local pointer is empty afterwards. Variables
    // and styles are handed over in the same way.
    report.Datasets.push_back(std::move(item));
    auto var = std::make_unique<TTestVariable>();
    var->Name = "Var1";
    var->Value = Variant(AnsiString("'x'"));
    report.Variables.push_back(std::move(var));
    auto style = std::make_unique<TTestStyleItem>();
    style->Name = "Title";
    style->Font.Style = 1;
    report.Styles.push_back(std::move(style));
    auto* page = Add<TTestPage>(&report, "Page1");
    page->HGuides.SetText("10\r\n20");
    auto* band = Add<TTestBand>(page, "Band1");
    band->DataSet = ds;
    // Sizes with several decimals, so that a loss of digits on the way through text would change
    // the second save.
    band->SetBounds(0, 18.89765, 718.1107, 22.67718);
    auto* memo = Add<TTestMemo>(band, "Memo1");
    memo->HAlign = haBlock;
    memo->Frame.Typ = 15;
    memo->DataSet = ds;
    memo->Memo.SetText(u"[Dset.\"Name\"] & <b>");
    const std::string xml = Save(&report);

    std::vector<AnsiString> errors;
    auto back = Load(xml, &errors);
    EXPECT_TRUE(errors.empty()) << errors[0];
    // Equality of the two documents covers the whole tree. The checks after it look at what equal
    // text alone would not explain, such as which objects the references point to.
    EXPECT_EQ(Save(back.get()), xml);
    // Looked up in the loaded report, because the references there must lead to its own data set
    // and not to the one in the source report.
    auto* bds = back->FindObject("DS1");
    ASSERT_EQ(back->Datasets.size(), 1u);
    EXPECT_EQ(back->Datasets[0]->DataSet, bds);  // a reference inside PropData
    EXPECT_EQ(back->Datasets[0]->DataSetName, "Клиенты");
    EXPECT_EQ(back->Variables[0]->Value.AsString(), "'x'");
    EXPECT_EQ(back->Styles[0]->Font.Style, 1);
    EXPECT_EQ(dynamic_cast<TTestBand*>(back->FindObject("Band1"))->DataSet, bds);
    // The data set and the page are both direct children of the report, in the order in which they
    // were added, so the page is at index 1.
    EXPECT_EQ(back->Children().size(), 2u);
    EXPECT_EQ(back->Children()[1]->Children()[0]->Children()[0]->Name(), "Memo1");
}

TEST_F(XmlSerializerTest, UnknownClassesAreSkippedWithTheirChildrenAndReported) {
    std::vector<AnsiString> errors;
    auto report = Load(Doc(
        "<TTestReport><TfrxNoSuchDataset Name=\"D\"><TTestMemo Name=\"Inner\"/></TfrxNoSuchDataset>"
        "<TTestPage Name=\"P\"><TfrxNoSuchDataset Name=\"E\"/><TTestObject Name=\"Abstract\"/>"
        "<TTestMemo Name=\"M\"/></TTestPage></TTestReport>"),
        &errors);
    // The unknown class occurs twice but is listed once. TTestObject gives the same message, so a
    // class that cannot be created is treated like one that cannot be found.
    EXPECT_EQ(errors, (std::vector<AnsiString>{"Cannot find class TfrxNoSuchDataset", "Cannot find class TTestObject"}));
    // The child of a skipped element must not move up to the next parent, even though its own
    // class is known.
    EXPECT_EQ(report->FindObject("Inner"), nullptr);
    ASSERT_NE(report->FindObject("M"), nullptr);
    EXPECT_EQ(report->FindObject("M")->Parent(), report->FindObject("P"));
}

TEST_F(XmlSerializerTest, ReferencesResolveAfterTheWholeTree) {
    auto report = Load(Doc(
        "<TTestReport Name=\"Other\"><TTestPage Name=\"P\">"
        "<TTestBand Name=\"B\" DataSet=\"Later\"/><TTestBand Name=\"C\" DataSet=\"Nowhere\"/>"
        "<TTestBand Name=\"D\" DataSet=\"P\"/></TTestPage>"
        "<TTestDataSet Name=\"Later\"/></TTestReport>"));
    EXPECT_EQ(report->Name(), "Report");  // the root's Name is not read
    // When B is read, the data set it names does not exist yet, as it comes later in the document.
    // A reference therefore has to wait by name until the tree is complete.
    auto* b = dynamic_cast<TTestBand*>(report->FindObject("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->DataSet, report->FindObject("Later"));
    // A name that nobody has leaves the reference empty, and the rest of the document is still
    // read.
    EXPECT_EQ(dynamic_cast<TTestBand*>(report->FindObject("C"))->DataSet, nullptr);
    EXPECT_EQ(dynamic_cast<TTestBand*>(report->FindObject("D"))->DataSet, nullptr);  // a page is no data set
}

TEST_F(XmlSerializerTest, LoadingFlagsAndEndOfLoading) {
    auto report = Load(Doc("<TTestReport><TTestPage Name=\"P\"><TTestMemo Name=\"M\"/></TTestPage></TTestReport>"));
    auto* m = dynamic_cast<TTestMemo*>(report->FindObject("M"));
    auto* p = dynamic_cast<TTestPage*>(report->FindObject("P"));
    // The root belongs to the caller, so the serializer does not tell it that loading has ended.
    // The page and the memo, which it created, are told exactly once.
    EXPECT_EQ(report->LoadedCalls, 0);
    EXPECT_EQ(p->LoadedCalls, 1);
    EXPECT_EQ(m->LoadedCalls, 1);
    // The loading flag is already down when an object is told, so its own code can then behave as
    // it does for a finished object.
    EXPECT_FALSE(m->WasLoadingInLoaded);
    EXPECT_FALSE(report->IsLoading() || p->IsLoading() || m->IsLoading());
}

TEST_F(XmlSerializerTest, ObjectsFreedWhileOthersCompleteThemselvesAreNotCalled) {
    auto report = Load(Doc("<TTestReport><TTestPage Name=\"P\"><TTestSweeper Name=\"S\"/>"
                           "<TTestMemo Name=\"Victim\"><TTestMemo Name=\"Child\"/></TTestMemo>"
                           "<TTestMemo Name=\"After\"/></TTestPage></TTestReport>"));
    // Both objects stand in the document but are gone after loading. The reader may therefore not
    // hold plain pointers for its final calls without noticing that an object has been freed, be
    // it directly or along with its parent.
    EXPECT_EQ(report->FindObject("Victim"), nullptr);
    EXPECT_EQ(report->FindObject("Child"), nullptr);
    auto* after = dynamic_cast<TTestMemo*>(report->FindObject("After"));
    ASSERT_NE(after, nullptr);
    // The object after the freed ones still gets its call, and gets it once, so the shorter list
    // must not make the reader skip or repeat an entry.
    EXPECT_EQ(after->LoadedCalls, 1);
    EXPECT_EQ(dynamic_cast<TTestSweeper*>(report->FindObject("S"))->LoadedCalls, 1);
}

TEST_F(XmlSerializerTest, ExistingObjectsAreFoundByNameAndInheritedOnesNeedOne) {
    TTestReport report;
    auto* page = Add<TTestPage>(&report, "Page1");
    auto* memo = Add<TTestMemo>(page, "Memo1");
    memo->SetIsInherited(true);
    // The document is parsed apart from the serializer, which gets the finished root item and
    // needs no stream.
    TfrxXMLDocument doc;
    TMemoryStream in(Doc("<TTestReport><TTestPage Name=\"Page1\" Left=\"5\"><inherited Name=\"Memo1\" Top=\"3\"/>"
                         "<inherited Name=\"Gone\"><TTestMemo Name=\"Lost\"/></inherited></TTestPage></TTestReport>"));
    doc.LoadFromStream(in);
    TfrxXMLSerializer s;
    s.ReadTree(&report, doc.Root());
    EXPECT_TRUE(s.Errors().empty());
    // The page in the document has the name of the existing one, so that one is updated and no
    // second page is made. "Gone" has no object to refer to and is skipped with its child, and
    // this counts as no error.
    EXPECT_EQ(report.Children().size(), 1u);
    EXPECT_EQ(page->Left(), 5);
    EXPECT_EQ(memo->Top(), 3);
    EXPECT_EQ(page->Children().size(), 1u);
    EXPECT_EQ(report.FindObject("Lost"), nullptr);
}

TEST_F(XmlSerializerTest, DuplicateNamesAreRefused) {
    std::vector<AnsiString> errors;
    auto report = Load(Doc("<TTestReport><TTestPage Name=\"P\"><TTestMemo Name=\"A\"/>"
                           "<TTestMemo Name=\"B\" Name=\"A\"/></TTestPage></TTestReport>"),
                       &errors);
    // The second memo first becomes B and then asks for A, which its neighbour has. That fails
    // like any other attribute: one entry in the list, and the object stays in the page.
    EXPECT_EQ(errors, std::vector<AnsiString>{"Duplicate name"});
    EXPECT_EQ(report->FindObject("P")->Children().size(), 2u);
}

TEST_F(XmlSerializerTest, NamesReadInPlaceKeepTheNamingRules) {
    // A name taken by an object of the report that another component owns,
    // a name that is no identifier, and one that differs only in case from
    // an object read before (which is then read again).
    struct Case {
        const char* Memo;
        std::vector<AnsiString> Errors;
        const char* Name;  // of the page's last child
        size_t Children;
    };
    // The page holds Held and Memo1 before the row's own element is read, so 3 children mean that
    // a new object was added and 2 that an existing one was reused. A refused name leaves the
    // object in place, nameless, and its Left is still read.
    const Case cases[] = {
        {"<TTestMemo Name=\"Held\" Left=\"5\"/>", {"Duplicate name"}, "", 3},
        {"<TTestMemo Name=\"1st\" Left=\"5\"/>", {"'1st' is not a valid component name"}, "", 3},
        {"<TTestMemo Name=\"memo1\" Left=\"5\"/>", {}, "Memo1", 2},
        {"<TTestMemo Name=\"Memo2\" Left=\"5\"/>", {}, "Memo2", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Memo);
        TTestReport report;
        report.SetName("Report");
        auto* page = Add<TTestPage>(&report, "P");
        // Declared after the report and so destroyed before it: this frees the band it owns, which
        // then leaves the report's page while that page still exists.
        TTestPage loose;
        // The band is owned by the loose page but hangs in the report's page. Its name thus counts
        // among the report's objects although the report does not own it.
        Add<TTestBand>(&loose, "Held")->SetParent(page);
        TMemoryStream ms(Doc(std::string("<TTestReport><TTestPage Name=\"P\"><TTestMemo Name=\"Memo1\"/>") + c.Memo +
                             "</TTestPage></TTestReport>"));
        TfrxXMLSerializer s(&ms);
        s.ReadTree(&report);
        EXPECT_EQ(s.Errors(), c.Errors);
        ASSERT_EQ(page->Children().size(), c.Children);
        EXPECT_EQ(page->Children().back()->Name(), c.Name);
        EXPECT_EQ(page->Children().back()->Left(), 5);
        EXPECT_EQ(report.FindObject("Held")->Owner(), &loose);
        // Finding each named child by its own name shows that the lookup matches the tree after a
        // refused or repeated name. Children whose name was refused are nameless and are passed
        // over.
        for (TfrxComponent* o : page->Children()) {
            if (!o->Name().empty()) {
                EXPECT_EQ(report.FindObject(o->Name()), o);
            }
        }
    }
}

TEST_F(XmlSerializerTest, ANameThatAComponentOfTheOwnerHoldsIsNotTakenTwice) {
    // The owner holds a component that is no report object: the reader
    // finds no object of the name, yet placing one with it is refused.
    TTestReport report;
    auto* page = Add<TTestPage>(&report, "P");
    TComponent::Create<TComponent>(&report)->SetName("Plain");
    TMemoryStream ms(Doc("<TTestReport><TTestPage Name=\"P\"><TTestMemo Name=\"Plain\"/>"
                         "<TTestMemo Name=\"Other\"/></TTestPage></TTestReport>"));
    TfrxXMLSerializer s(&ms);
    // Unlike a clash with a report object, which ends up in the error list, this one leaves
    // ReadTree as an exception.
    EXPECT_THROW(s.ReadTree(&report), EComponentError);
    int named = 0;
    // Counts the holders of the name among the components the report owns, without regard to
    // letter case. It must still be the one component from above.
    for (int i = 0; i < report.ComponentCount(); ++i) named += SameText(report.Components(i)->Name(), "Plain");
    EXPECT_EQ(named, 1);
    // The object that could not be placed must not stay behind in the page, and "Other" is not
    // reached because the exception ends the reading.
    EXPECT_TRUE(page->Children().empty());
}

TEST_F(XmlSerializerTest, BrokenXmlRaises) {
    TTestReport report;
    TMemoryStream ms(Doc("<TTestReport><TTestPage></TTestReport>"));
    TfrxXMLSerializer s(&ms);
    // The page is closed by the report's end tag. Such a document raises an exception and does not
    // become an entry in the error list.
    EXPECT_THROW(s.ReadTree(&report), TfrxInvalidXMLException);
}

TEST_F(XmlSerializerTest, PropDataCollectionsInBothForms) {
    // Hex in either case; reading stops at the first non-digit, an odd final
    // digit is ignored.
    TMemoryStream bin;
    TBinaryWriter w(bin);
    w.WriteStr("Variables");
    // A collection may begin with this mark in place of a plain list start; both forms are
    // accepted. The first list end below closes the item, the second the collection.
    w.WriteCollectionBegin();
    w.WriteListBegin();
    w.WriteStr("Name");
    w.WriteString("V1");
    w.WriteStr("Value");
    w.WriteString("1");
    w.WriteListEnd();
    w.WriteListEnd();
    const std::string hex = Hex(bin.Data());
    TTestReport report;
    TfrxXMLSerializer s;
    // The added "0" makes the number of digits odd. Half a byte is no data, so the result must be
    // the same as without it.
    s.ReadAttributes("PropData=\"" + hex + "0\"", &report);
    ASSERT_EQ(report.Variables.size(), 1u);
    EXPECT_EQ(report.Variables[0]->Name, "V1");
    EXPECT_EQ(report.Variables[0]->Value.AsString(), "1");

    // A property that fails ends the data silently; later attributes still count.
    TTestReport other;
    // The tag stands between two damaged pieces of data, so it shows that neither of them ends the
    // reading of the attributes around it.
    s.ReadAttributes("PropData=\"0444617461017A\" Tag=\"2\" PropData=\"zz\"", &other);
    EXPECT_EQ(other.Tag, 2);
    EXPECT_TRUE(s.Errors().empty());

    TComponent plain;
    s.ReadAttributes("PropData=\"044C6566740305000354 6F70\"", &plain);  // Top's value cut off by a space
    // What was complete before the blank has been applied, so Left is 5, while Top keeps its 0.
    EXPECT_EQ(plain.DesignLeft, 5);
    EXPECT_EQ(plain.DesignTop, 0);
}

TEST_F(XmlSerializerTest, CollectionReadAgainDropsTheOldItemsReferences) {
    // The first Datasets is replaced by the second; its pending reference
    // must not be resolved into the freed item. The last one lacks its list
    // ends: it stops after its item.
    std::vector<AnsiString> errors;
    // Ninety digits are 45 whole bytes, so the cut takes away the end of the data without
    // splitting a byte.
    auto report = Load(Doc("<TTestReport PropData=\"" + DatasetsPropData({" DataSet=\"DS\" DataSetName=\"a\""}) +
                           "\" PropData=\"" + DatasetsPropData({" DataSet=\"DS\" DataSetName=\"b\""}) +
                           "\" PropData=\"" + DatasetsPropData({" DataSet=\"DS\" DataSetName=\"c\""}).substr(0, 90) +
                           "\"><TTestDataSet Name=\"DS\"/></TTestReport>"),
                       &errors);
    EXPECT_TRUE(errors.empty());
    // Three collections were read and one item remains, so each reading replaces the contents. The
    // names a, b and c tell which of them is left.
    ASSERT_EQ(report->Datasets.size(), 1u);
    EXPECT_EQ(report->Datasets[0]->DataSetName, "c");
    EXPECT_EQ(report->Datasets[0]->DataSet, report->FindObject("DS"));
}

TEST_F(XmlSerializerTest, ComponentTextRoundTrip) {
    TTestReport report;
    Add<TTestDataSet>(&report, "DS");
    TfrxXMLSerializer s;
    // The text is written and read without a surrounding tree, so the owner in which names are
    // looked up has to be given by hand.
    s.SetOwner(&report);
    TTestMemo src;
    src.SetBounds(1, 2, 3, 4);
    src.HAlign = haRight;
    src.Memo.SetText(u"Итого");
    const AnsiString text = s.WriteComponentText(&src);
    // Searching backwards from position 0 can only match at the start, so this tests that the text
    // begins with the class name.
    EXPECT_EQ(text.rfind("TTestMemo ", 0), 0u);
    // The reference is added to the text by hand. It has to be resolved before the call returns,
    // because no tree follows whose end could do it.
    auto* copy = dynamic_cast<TTestMemo*>(s.ReadComponentText(&report, text + " DataSet=\"DS\""));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), &report);
    EXPECT_EQ(copy->HAlign, haRight);
    EXPECT_EQ(copy->Memo, src.Memo);
    EXPECT_EQ(copy->DataSet, report.FindObject("DS"));
    EXPECT_EQ(copy->LoadedCalls, 1);
    EXPECT_NE(s.WriteComponentText(copy).find(" DataSet=\"DS\""), std::string::npos);
    copy->DataSet = nullptr;
    // With the added reference removed, the copy must give the original text again, so nothing
    // else was changed or lost on the way.
    EXPECT_EQ(s.WriteComponentText(copy), text);

    EXPECT_EQ(s.ReadComponentText(&report, ""), nullptr);
    EXPECT_EQ(s.ReadComponentText(&report, "TNoSuch Left=\"1\""), nullptr);
    // An empty text gives null without a message, whereas an unknown class gives null and one
    // entry. The single entry shows that the two cases are kept apart.
    EXPECT_EQ(s.Errors(), std::vector<AnsiString>{"Cannot find class TNoSuch"});
}

TEST_F(XmlSerializerTest, CompactDifferenceFormReadsBack) {
    TTestReport report;
    auto* band = Add<TTestBand>(&report, "Band1");
    auto* source = Add<TTestMemo>(band, "Memo1");
    source->SetBounds(10, 20, 100, 18);
    source->Memo.SetText(u"[Value]");
    TTestMemo printed;
    // Left differs by 0.00001, too little to count, and the width is equal, so neither appears in
    // the difference.
    printed.SetBounds(10.00001, 40, 100, 36.5);
    printed.HAlign = haCenter;
    printed.Memo.SetText(u"Сумма\r\n12");
    printed.SetVisible(false);
    const AnsiString diff = printed.Diff(source);
    // In this form bounds and lines use one-letter names, and the truth value and the enumeration
    // are numbers: haCenter is written as 2. The reader accepts these as well as the long forms.
    EXPECT_EQ(diff, " t=\"40\" h=\"36,5\" Visible=\"0\" HAlign=\"2\" u=\"\xD0\xA1\xD1\x83\xD0\xBC\xD0\xBC\xD0\xB0&#13;&#10;12\"");

    TTestBand copyOfBand;
    EXPECT_EQ(copyOfBand.Diff(&copyOfBand), " t=\"0\"");  // bands always carry their top
    // Width is now 5 against 100 in the source, yet it is left out, since an object that finds its
    // own width does not carry it in the difference.
    printed.AutoWidth = true;
    printed.SetWidth(5);
    EXPECT_EQ(printed.Diff(source).find(" w="), std::string::npos);

    TTestMemo rebuilt;
    // The difference leaves out left and width because they match the source, so the rebuilt memo
    // has to start from the source's bounds to be complete.
    rebuilt.SetBounds(10, 20, 100, 18);
    TfrxXMLSerializer s;
    s.ReadAttributes(diff, &rebuilt);
    EXPECT_EQ(rebuilt.Top(), 40);
    EXPECT_EQ(rebuilt.Height(), 36.5);
    EXPECT_EQ(rebuilt.HAlign, haCenter);
    EXPECT_FALSE(rebuilt.Visible());
    EXPECT_EQ(rebuilt.Memo, printed.Memo);
    EXPECT_TRUE(s.Errors().empty());
}

// --- The component tree the serializer builds ---

TEST_F(XmlSerializerTest, ChildrenAreOwnedByTheirReportOrElseByTheirParent) {
    TTestReport report;
    auto* page = Add<TTestPage>(&report, "Page1");
    auto* memo = Add<TTestMemo>(page, "Memo1");
    EXPECT_EQ(memo->Parent(), page);
    // Owner and parent differ: the parent gives the place in the tree, the owner frees the object.
    // Inside a report the report owns objects at all depths.
    EXPECT_EQ(memo->Owner(), &report);
    EXPECT_EQ(memo->Report(), &report);
    EXPECT_EQ(report.FindObject("MEMO1"), memo);
    EXPECT_EQ(report.AllObjects(), (std::vector<TfrxComponent*>{page, memo}));
    EXPECT_THROW(page->SetName("memo1"), EComponentError);  // "Duplicate name"
    memo->SetName("MEMO1");                                  // same name: nothing happens
    EXPECT_EQ(memo->Name(), "Memo1");
    // The memo lies inside the page, so making it the page's parent would close a circle. This is
    // refused.
    EXPECT_THROW(page->SetParent(memo), EComponentError);

    auto loose = std::make_unique<TTestPage>();
    auto* band = Add<TTestBand>(loose.get(), "Band1");
    EXPECT_EQ(band->Owner(), loose.get());
    EXPECT_EQ(band->Report(), nullptr);
    // A new parent does not mean a new owner: the band now shows in the report's page but still
    // belongs to the loose one.
    band->SetParent(page);
    EXPECT_EQ(page->Children().back(), band);
    loose.reset();  // frees the band it owns, which leaves the page
    EXPECT_EQ(page->Children(), std::vector<TfrxComponent*>{memo});

    memo->SetIsInherited(true);
    // Gives the inherited memo a child and the page a second, ordinary child. Clear must remove
    // both and keep the inherited memo itself.
    Add<TTestMemo>(memo, "Inner");
    Add<TTestMemo>(page, "Memo2");
    page->Clear();
    EXPECT_EQ(page->Children(), std::vector<TfrxComponent*>{memo});  // inherited ones are cleared instead
    EXPECT_TRUE(memo->Children().empty());
    EXPECT_THROW(memo->SetName("Other"), EComponentError);
}

TEST_F(XmlSerializerTest, DeepTreesNeitherReadNorFreeRecursively) {
    // Deep enough that one nested call per level could use up the stack, while a loop with its own
    // list needs just memory.
    constexpr int kDepth = 50000;
    std::string xml = kHeader;
    xml += "<TTestReport>";
    // The bands are never closed. The document simply ends, and that is accepted, unlike an end
    // tag with the wrong name.
    for (int i = 0; i < kDepth; ++i) xml += "<TTestBand>";
    auto report = Load(xml);
    int depth = 0;
    // Walks down the first children in a loop, so the test itself does not recurse either. The
    // report is the start and is not counted, which leaves exactly the bands.
    for (TfrxComponent* c = report.get(); !c->Children().empty(); c = c->Children()[0]) ++depth;
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(report->AllObjects().size(), static_cast<size_t>(kDepth));
    TfrxXMLItem item;
    TfrxXMLSerializer s;
    s.WriteTree(report.get(), true, false, &item);
    depth = 0;
    for (TfrxXMLItem* i = &item; i->Count() > 0; i = i->Items(0)) ++depth;
    EXPECT_EQ(depth, kDepth);
    // Frees the tree here, as a step of the test, because destroying it must get by without
    // recursion as well.
    report.reset();
}

TEST_F(XmlSerializerTest, ReportsFindTheirObjectsByNameAfterEveryChange) {
    TTestReport a, b;
    auto* page = Add<TTestPage>(&a, "Page1");
    auto* band = Add<TTestBand>(page, "Band1");
    auto* memo = Add<TTestMemo>(band, "Memo1");
    EXPECT_EQ(a.FindObject("memo1"), memo);  // the first lookup indexes the report
    memo->SetName("Total");
    EXPECT_EQ(a.FindObject("Memo1"), nullptr);
    EXPECT_EQ(a.FindObject("TOTAL"), memo);
    auto* page2 = Add<TTestPage>(&b, "Page2");
    // Both reports have now been searched once, so the move below has to correct two existing
    // indexes and not just one.
    EXPECT_EQ(b.FindObject("Page2"), page2);
    // Moving the band takes its memo along. The new name Total must go with it, and the old report
    // must forget both.
    band->SetParent(page2);  // the band and its memo change reports
    EXPECT_EQ(a.FindObject("Band1"), nullptr);
    EXPECT_EQ(a.FindObject("Total"), nullptr);
    EXPECT_EQ(b.FindObject("Band1"), band);
    EXPECT_EQ(b.FindObject("Total"), memo);
    EXPECT_EQ(memo->Report(), &b);
    EXPECT_THROW(Add<TTestMemo>(page2, "Total"), EComponentError);
    // Freeing the band frees the memo inside it too, and neither may be found afterwards, as the
    // lookup would return a dead object.
    band->Free();
    EXPECT_EQ(b.FindObject("Total"), nullptr);
    EXPECT_EQ(b.FindObject("Band1"), nullptr);
}

TEST_F(XmlSerializerTest, ReferencesToComponentsOfOtherOwners) {
    TComponent form;
    form.SetName("Form1");
    // The report itself has an owner here, so "the same owner" can be tested for a data set that
    // stands beside the report and not in it.
    auto* report = TComponent::Create<TTestReport>(&form);
    auto* near = TComponent::Create<TTestDataSet>(&form);
    near->SetName("Near");
    TComponent module;
    module.SetName("Module1");
    auto* far = TComponent::Create<TTestDataSet>(&module);
    far->SetName("Far");
    TComponent unnamed;
    auto* loose = TComponent::Create<TTestDataSet>(&unnamed);
    loose->SetName("Loose");
    TComponent nested;
    auto* inner = TComponent::Create<TComponent>(&nested);
    auto* deep = TComponent::Create<TTestDataSet>(inner);
    deep->SetName("Deep");

    TTestMemo memo;
    TfrxXMLSerializer s;
    s.SetOwner(report);
    struct Case { TTestDataSet* ref; const char* text; };
    // A data set with the report's owner is written by its name alone, one in another named owner
    // with that owner's name in front. An owner without a name adds nothing. For the last one the
    // unnamed owner is itself owned by another component, and no reference is written at all.
    const Case cases[] = {{near, " DataSet=\"Near\""}, {far, " DataSet=\"Module1.Far\""},
                         {loose, " DataSet=\"Loose\""}, {deep, ""}};
    for (const auto& c : cases) {
        memo.DataSet = c.ref;
        const std::string text = s.WriteAttributes(&memo);
        const size_t at = text.find(" DataSet=");
        // Cuts the one attribute out of the text. The part up to the opening quote is 10
        // characters long, so the search for the closing quote starts at the value. For Near at
        // position 0 that quote is at 14, which gives 15 characters.
        EXPECT_EQ(at == std::string::npos ? std::string() : text.substr(at, text.find('"', at + 10) - at + 1), c.text);
    }

    // Answers for the full dotted name alone and gives null otherwise, so a plain name has to be
    // found without its help.
    s.OnFindGlobalComponent = [&](std::string_view name) -> TComponent* {
        return name == "Module1.Far" ? far : nullptr;
    };
    TTestMemo back;
    s.ReadAttributes("DataSet=\"Module1.Far\"", &back);
    // Reading attributes directly has no end of a tree at which references would be settled, so
    // the caller has to ask for it.
    s.ResolveReferences();
    EXPECT_EQ(back.DataSet, far);
    s.ReadAttributes("DataSet=\"Near\"", &back);  // a component of the report's own owner
    s.ResolveReferences();
    EXPECT_EQ(back.DataSet, near);
}

}  // namespace
