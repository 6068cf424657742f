// Rules of the template storage checked one by one: attribute lookup and
// placement in an item's text, the header verdict, and how the serializer
// treats the top element of a document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "report/storage/xml_document.h"
#include "report/storage/xml_serializer.h"
#include "tests/report/storage/xml_test_support.h"
#include "tests/support/locale_guard.h"
#include "tests/support/report_model/report_model.h"

namespace {

using namespace testmodel;
using xmltest::kHeader;

// An attribute is found only as " Name=\"" in the text with a space put in front.
TEST(XmlStorageAudit, AttributeLookupNeedsTheWholeNameEqualsAndQuote) {
    struct Case {
        const char* text;
        const char* name;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"a=\"1\"", "a", true, "1"},
        {" a=\"1\"", "A", true, "1"},
        {"a =\"1\"", "a", false, ""},
        {"a= \"1\"", "a", false, ""},
        {"xa=\"1\"", "a", false, ""},
        {"x=\"1\"\ta=\"2\"", "a", false, ""},
        {"x=\"1\" a=\"&#60;&lt;\"", "a", true, "<<"},
        {"x=\"a=&#34;\" a=\"2\"", "a", true, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TfrxXMLItem item;
        item.SetText(c.text);
        EXPECT_EQ(item.HasProp(c.name), c.found);
        EXPECT_EQ(item.Prop(c.name), c.value);
    }
}

// A replaced attribute keeps its place; a space goes in front only where
// the character before the insertion place is not one.
TEST(XmlStorageAudit, SetPropPlacesTheAttribute) {
    const struct {
        const char* before;
        const char* name;
        const char* value;
        const char* after;
    } cases[] = {
        {"", "a", "1", "a=\"1\""},
        // Without a space in front, y="2" is no attribute y: a new one follows.
        {"x=\"1\"y=\"2\"", "y", "3", "x=\"1\"y=\"2\" y=\"3\""},
        {"y=\"2\" x=\"1\"", "Y", "\"", "Y=\"&#34;\" x=\"1\""},
        {"x=\"1\"", "z", "a\r\nb", "x=\"1\" z=\"a&#13;&#10;b\""},
        {"x=\"1\" ", "z", "", "x=\"1\" z=\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        TfrxXMLItem item;
        item.SetText(c.before);
        item.SetProp(c.name, c.value);
        EXPECT_EQ(item.Text(), c.after);
    }
}

// The version is the three characters after "version=" and its quote.
TEST(XmlStorageAudit, HeaderVersionIsThreeCharacters) {
    const std::pair<const char*, bool> cases[] = {
        {"<?xml version=\"1.05\"?>", true},
        {"<?xml encoding=\"utf-8\" version=\"1.0\"?>", true},
        {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>", false},
        {"<?xmlx version=\"1.0\"?>", true},
    };
    for (const auto& [header, legacy] : cases) {
        SCOPED_TRACE(header);
        TfrxXMLDocument doc;
        doc.SetLegacyHeader(!legacy);
        TMemoryStream s(std::string(header) + "<a/>");
        doc.LoadFromStream(s);
        EXPECT_EQ(doc.LegacyHeader(), legacy);
    }
}

class XmlStorageAuditTree : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestClasses(); }
    TLocaleGuard FLocale;

    static std::unique_ptr<TTestReport> Load(const std::string& body, std::vector<AnsiString>& errors) {
        auto report = std::make_unique<TTestReport>();
        report->SetName("Report");
        TMemoryStream ms(kHeader + body);
        TfrxXMLSerializer s(&ms);
        report->Serializer = &s;
        s.ReadTree(report.get());
        report->Serializer = nullptr;
        errors = s.Errors();
        return report;
    }
};

// The top element goes to the root whatever its registered class, but a
// class that is not registered is reported and nothing of it is read.
TEST_F(XmlStorageAuditTree, TopElementMustNameARegisteredClass) {
    const struct {
        const char* body;
        int tag;
        bool page;
        const char* error;
    } cases[] = {
        {"<TTestReport Tag=\"5\"><TTestPage Name=\"P\"/></TTestReport>", 5, true, nullptr},
        {"<TTestMemo Tag=\"5\"><TTestPage Name=\"P\"/></TTestMemo>", 5, true, nullptr},
        {"<inherited Tag=\"5\"><TTestPage Name=\"P\"/></inherited>", 5, true, nullptr},
        {"<TNoSuchReport Tag=\"5\"><TTestPage Name=\"P\"/></TNoSuchReport>", 0, false,
         "Cannot find class TNoSuchReport"},
        {"<preparedreport><TTestPage Name=\"P\"/></preparedreport>", 0, false, "Cannot find class preparedreport"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::vector<AnsiString> errors;
        auto report = Load(c.body, errors);
        EXPECT_EQ(report->Tag, c.tag);
        EXPECT_EQ(report->FindObject("P") != nullptr, c.page);
        if (c.error)
            EXPECT_EQ(errors, std::vector<AnsiString>{c.error});
        else
            EXPECT_TRUE(errors.empty()) << errors[0];
    }
}

// Which attributes the format decides: a wide string list's text is widened
// from the code page and a variant keeps its bytes in either format; the
// one-letter names act on the object itself only.
TEST_F(XmlStorageAuditTree, AttributeKindsReadTheSameInBothFormats) {
    for (bool old : {true, false}) {
        SCOPED_TRACE(old ? "old format" : "new format");
        TTestMemo memo;
        TfrxXMLSerializer s;
        s.SetOldFormat(old);
        s.ReadAttributes("Memo.Text=\"\xC0&#13;&#10;b\" Value=\"\xD0\x91\" Font.l=\"5\" Font.Size=\"12\"", &memo);
        ASSERT_EQ(memo.Memo.Count(), 2);
        EXPECT_EQ(memo.Memo.Get(0), u"\u0410");
        EXPECT_EQ(memo.Memo.Get(1), u"b");
        EXPECT_EQ(memo.Value, Variant(AnsiString("\xD0\x91")));
        EXPECT_EQ(memo.Left(), 0);
        EXPECT_EQ(memo.Font.Size, 12);
        EXPECT_TRUE(s.Errors().empty());
    }
}

// Floats in every form the general conversion gives, exponents included,
// read back to the value written (to its fifteen digits).
TEST_F(XmlStorageAuditTree, FloatsInExponentFormReadBack) {
    for (double v : {1e20, 1.5e-7, -2.5e300, 123456789012345678.0, 0.000123, 1e15, 4.9e-324}) {
        TTestMemo memo;
        memo.SetWidth(v);
        TfrxXMLSerializer s;
        const std::string text = s.WriteAttributes(&memo);
        const size_t at = text.find(" Width=\"");
        ASSERT_NE(at, std::string::npos);
        const std::string written = text.substr(at + 8, text.find('"', at + 8) - at - 8);
        SCOPED_TRACE(written);
        EXPECT_EQ(written, FloatToStr(v));
        TTestMemo back;
        s.ReadAttributes(text, &back);
        EXPECT_TRUE(s.Errors().empty()) << s.Errors()[0];
        EXPECT_EQ(FloatToStr(static_cast<double>(back.Width())), written);
    }
}

}  // namespace
