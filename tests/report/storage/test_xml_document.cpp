/*
 * Exercises the XML storage from the escaping of single attribute values up to whole documents
 * saved to disk. An item keeps its attributes as one escaped text, which Prop and SetProp search
 * and edit, and the reader and writer carry that text between stream and tree. The tests load
 * bytes into a TfrxXMLDocument and compare the tree through Describe, or save a tree, compare the
 * bytes and often load them again. Reading is lenient unless SetStrict is on, so several tests pin
 * down exactly which odd input is accepted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/exception.h"
#include "platform/format_settings.h"
#include "platform/stream.h"
#include "report/storage/xml_document.h"
#include "tests/report/storage/xml_test_support.h"

namespace {

using xmltest::Describe;
using xmltest::kHeader;
using xmltest::Save;

// The stream is gone when this returns, which works because loading from a stream by reference
// reads the whole tree at once.
void Load(TfrxXMLDocument& doc, const std::string& bytes) {
    TMemoryStream s(bytes);
    doc.LoadFromStream(s);
}

// The six are the double quote, the ampersand, both angle brackets, CR and LF; apostrophes, tabs
// and bytes above 0x7F pass unchanged. A complete quot reference is the one sequence taken as
// already escaped and turns into reference 34. Other references get their ampersand escaped again,
// so escaping a value twice does not give the same text as escaping it once.
TEST(XmlEscape, ReplacesExactlySixCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a\"b", "a&#34;b"},
        {"&", "&#38;"},
        {"<>", "&#60;&#62;"},
        {"\r\n", "&#13;&#10;"},
        {"'\t\xC0\xFF", "'\t\xC0\xFF"},
        {"&quot;", "&#34;"},
        {"&quot", "&#38;quot"},
        {"x&quot;&amp;", "x&#34;&#38;amp;"},
        {"&#38;", "&#38;#38;"},
        {"a long value with \"quotes\" & <tags> that runs past thirty-two\r\n",
         "a long value with &#34;quotes&#34; &#38; &#60;tags&#62; that runs past thirty-two&#13;&#10;"},
    };
    for (const auto& [raw, escaped] : cases) EXPECT_EQ(EscapeAttr(raw), escaped) << raw;
}

// A number is cut to its low byte: 1040 is 0x410 and gives 0x10, 256 gives a zero byte. Text is
// decoded in one pass, so an escaped ampersand followed by "lt;" does not go on to become a
// bracket. Sequences without a semicolon, hexadecimal ones and unknown names stay as they are,
// while a finished decimal reference with bad, missing or too many digits throws.
TEST(XmlEscape, UnescapeReadsDecimalAndFourNamedReferences) {
    const std::pair<std::string, std::string> cases[] = {
        {"&#1040;", "\x10"},
        {"&#65;&#10;", "A\n"},
        {"&#256;", std::string("\0", 1)},
        {"&quot;&amp;&lt;&gt;", "\"&<>"},
        {"&apos;&nbsp;", "&apos;&nbsp;"},
        {"&#x41;", "&#x41;"},
        {"a&", "a&"},
        {"&#65", "&#65"},
        {"&#", "&#"},
        {"&amp;lt;", "&lt;"},
        {"&&#38;", "&&"},
        {"&AMP;", "&AMP;"},
    };
    for (const auto& [escaped, raw] : cases) EXPECT_EQ(UnescapeAttr(escaped), raw) << escaped;
    EXPECT_THROW(UnescapeAttr("&#12a;"), EConvertError);
    EXPECT_THROW(UnescapeAttr("x&#;"), EConvertError);
    EXPECT_THROW(UnescapeAttr("&#99999999999;"), EConvertError);
}

TEST(XmlEscape, ValuesSurviveAnAttributeRoundTrip) {
    const std::string value = "say \"hi\" & <bye>\r\nline 2 'x' \xC0";
    TfrxXMLDocument doc;
    doc.Root()->SetName("r");
    doc.Root()->SetProp("v", value);
    // The one value here that does not survive: escaping takes the six characters for an escaped
    // quote, so reading gives back a plain quote.
    doc.Root()->SetProp("q", "&quot;");
    TfrxXMLDocument back;
    Load(back, Save(doc));
    EXPECT_EQ(back.Root()->Prop("v"), value);
    EXPECT_EQ(back.Root()->Prop("q"), "\"");  // the six characters came back as one quote
}

TEST(XmlEscape, VariantToAttr) {
    // FormatSettings returns the settings shared by the whole process, so they are saved here and
    // put back at the end; otherwise later tests would format numbers and dates with these
    // separators.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ShortDateFormat = "dd.mm.yyyy";
    FormatSettings().DateSeparator = '.';
    // Numbers and dates follow the current settings, hence the decimal commas. The sum 0.1 + 0.2
    // is not exactly 0.3 in binary, yet comes out rounded as "0,3", and the half day added to the
    // date, noon, leaves no trace in the text.
    const std::pair<Variant, std::string> cases[] = {
        {Variant(int32_t(-42)), "-42"},
        {Variant(int64_t(1) << 40), "1099511627776"},
        {Variant(true), "1"},
        {Variant(false), "0"},
        {Variant(1.5), "1,5"},
        {Variant(0.1 + 0.2), "0,3"},
        {Variant(Currency::FromDouble(2.25)), "2,25"},
        {Variant::FromDate(EncodeDate(2024, 3, 5) + 0.5), "05.03.2024"},
        {Variant(AnsiString("a<\"b\">")), "a&#60;&#34;b&#34;&#62;"},
        {Variant(WideString(u"x&y")), "x&#38;y"},
        {Variant(), ""},
        {Variant::Null(), ""},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(VariantToAttr(v), text);
    FormatSettings() = saved;
}

TEST(XmlItem, PropFindsWholeAttributeNamesIgnoringCase) {
    TfrxXMLItem item;
    // FileName stands first so that a plain substring search for Name would stop at the wrong
    // attribute and return "f".
    item.SetText("FileName=\"f\" Name=\"n&#34;\" x=\"\" open=\"no end");
    EXPECT_EQ(item.Prop("Name"), "n\"");
    EXPECT_EQ(item.Prop("NAME"), "n\"");
    EXPECT_EQ(item.Prop("filename"), "f");
    EXPECT_EQ(item.Prop("ame"), "");
    EXPECT_EQ(item.Prop("x"), "");
    // Prop gives an empty string both for an empty value and for a missing name; HasProp tells the
    // two apart.
    EXPECT_TRUE(item.HasProp("x"));
    EXPECT_FALSE(item.HasProp("y"));
    // A value without a closing quote runs to the end of the text.
    EXPECT_EQ(item.Prop("open"), "no end");
    item.SetText("\xCF\xF0\xE8\xEC\xE5\xF0=\"1\"");  // a Cyrillic name in 1251
    // Asked for with a small first letter: EF against CF in the stored name. Case is ignored by
    // the rules of code page 1251, not just for ASCII letters.
    EXPECT_EQ(item.Prop("\xEF\xF0\xE8\xEC\xE5\xF0"), "1");
}

TEST(XmlItem, SetPropReplacesInPlaceOrAppends) {
    TfrxXMLItem item;
    item.SetProp("a", "1");
    EXPECT_EQ(item.Text(), "a=\"1\"");
    item.SetProp("b", "<2>");
    EXPECT_EQ(item.Text(), "a=\"1\" b=\"&#60;2&#62;\"");
    // Finds the attribute stored as "a" and replaces its value, keeping the stored spelling of the
    // name, so no second attribute appears.
    item.SetProp("A", "x y");
    item.SetProp("a", "z");
    EXPECT_EQ(item.Text(), "a=\"z\" b=\"&#60;2&#62;\"");
    // A text that already ends in a space gets no second one before the appended attribute.
    item.SetText("a=\"1\" ");
    item.SetProp("c", "3");
    EXPECT_EQ(item.Text(), "a=\"1\" c=\"3\"");
    item.SetText(" a=\"1\"");
    item.SetProp("a", "2");
    EXPECT_EQ(item.Text(), " a=\"2\"");
}

// Names and texts short enough to sit in the item and longer ones in its
// arena or on the heap, set once, changed, grown, shrunk, and set from the
// item's own text, on items made by code (in arenas) and on free ones.
TEST(XmlItem, TextsOfEveryLengthSurviveChanges) {
    TfrxXMLItem root;
    for (int arena = 0; arena < 2; ++arena) {
        for (size_t n : {0u, 1u, 14u, 15u, 16u, 40u, 300u}) {
            std::unique_ptr<TfrxXMLItem> own;
            // A free item belongs to own and dies with this pass of the loop; one made by Add
            // belongs to root, which is why own stays empty then.
            TfrxXMLItem* item = arena ? root.Add() : (own = std::make_unique<TfrxXMLItem>()).get();
            const std::string name(n, 'n'), text = "v=\"" + std::string(n, 'x') + "\"";
            item->SetName(name);
            item->SetText(text);
            EXPECT_EQ(item->Name(), name);
            EXPECT_EQ(item->Text(), text);
            item->SetProp("w", std::string(n, 'y'));
            EXPECT_EQ(item->Prop("v"), std::string(n, 'x'));
            EXPECT_EQ(item->Prop("w"), std::string(n, 'y'));
            item->SetProp("v", "1");
            EXPECT_EQ(item->Text(), "v=\"1\" w=\"" + std::string(n, 'y') + "\"");
            // The view points into the item's own storage, so SetText must not overwrite or free
            // the old text before it has taken the new one from it. The five characters kept are
            // the whole first attribute.
            item->SetText(item->TextView().substr(0, 5));  // from its own text
            EXPECT_EQ(item->Text(), "v=\"1\"");
            item->SetName(item->NameView().substr(n / 2));
            // For n = 15 the cut is at 7 and 8 characters remain, which is 15 - 15 / 2.
            EXPECT_EQ(item->Name(), std::string(n - n / 2, 'n'));
            item->SetText("");
            EXPECT_EQ(item->Text(), "");
            item->SetContent(std::string(n, 'c'));
            EXPECT_EQ(item->Content(), std::string(n, 'c'));
        }
    }
    // One item for each of the seven lengths, from the arena pass alone; the free items never
    // joined root.
    EXPECT_EQ(root.Count(), 7);
}

TEST(XmlItem, ChildrenListOwnershipAndLookup) {
    TfrxXMLItem root;
    TfrxXMLItem* a = root.Add();
    a->SetName("Alpha");
    TfrxXMLItem* b = root.Add();
    b->SetName("\xC1\xE5\xF2\xE0");  // Cyrillic in 1251
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(a->Parent(), &root);
    EXPECT_EQ(root.Find("ALPHA"), 0);
    EXPECT_EQ(root.Find("\xE1\xE5\xF2\xE0"), 1);
    EXPECT_EQ(root.Find("Alph"), -1);
    EXPECT_EQ(root.FindItem("alpha"), a);
    // Unlike Find, which answers -1, FindItem appends a new item with the given name when none
    // matches.
    TfrxXMLItem* c = root.FindItem("Gamma");
    EXPECT_EQ(root.Count(), 3);
    EXPECT_EQ(c->Name(), "Gamma");
    EXPECT_EQ(root.IndexOf(c), 2);

    // Adding moves an item out of its previous parent.
    a->AddItem(c);
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(c->Parent(), a);
    root.InsertItem(0, c);
    EXPECT_EQ(Describe(&root), "(Gamma,Alpha,\xC1\xE5\xF2\xE0)");
    // The index counts positions after the item has left its old place. c stands first of three,
    // so two remain and 2 means the end; counted before the removal, it would have landed at 1.
    root.InsertItem(2, c);
    EXPECT_EQ(root.IndexOf(c), 2);
    // The argument is itself a fourth child. Once it is taken out three are left, so 3 would be
    // the last valid position and 4 is refused.
    EXPECT_THROW(root.InsertItem(4, root.Add()), EOutOfRange);
    EXPECT_THROW(root.Items(5), EOutOfRange);
    // root is the parent of c, so accepting this would close the tree into a loop.
    EXPECT_THROW(c->AddItem(&root), EOutOfRange);

    delete b;  // leaves its parent's list
    EXPECT_EQ(root.Find("\xC1\xE5\xF2\xE0"), -1);
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
    EXPECT_TRUE(root.InMemory());
    // Clearing an ordinary item leaves it loaded and empty. Clearing a swappable one marks it as
    // not in memory, meaning its children are still to be read back.
    root.SetSwappable(true);
    root.Clear();
    EXPECT_FALSE(root.InMemory());
}

struct ReadCase {
    const char* body;  // after the header
    const char* tree;  // nullptr: "Invalid file format"
};

TEST(XmlReader, ReadsElementsAndRefusesBadSyntax) {
    // Several results follow from rules that are easy to miss. Only a space separates the name
    // from the attributes, so with a tab the whole tag text becomes the name. End names match
    // ignoring case, elements still open at the end of the data are closed silently, and reading
    // stops once the root is closed. Three dashes before a bracket do not end a comment. The
    // ld="0" marker is removed only where a space precedes it inside the attribute text, so a
    // marker standing first after a single space stays.
    const ReadCase cases[] = {
        {"<a x=\"1\"><b/><c y=\"2\"/></a>", "a{x=\"1\"}(b,c{y=\"2\"})"},
        {"<a/>", "a"},
        {"<a x=\"1\"/>", "a{x=\"1\"}"},
        {"<a x=\"1\" />", "a{x=\"1\" }"},
        {"<a />", "a"},
        {"<a/ x=\"1\">", "a{x=\"1\"}"},
        {"<a><b></a>", nullptr},
        {"<a></b>", nullptr},
        {"<a><b>", "a(b)"},
        {"<a><b><c/>", "a(b(c))"},
        {"<A><b/></a>", "A(b)"},
        {"<a></a junk>", "a"},
        {"<a><!-- c --><b/><!----></a>", "a(b)"},
        {"<a><!-- x ---><b/>--></a>", "a"},
        {"<a><!-- <not a tag> --></a>", "a"},
        {"<a><!-- never closed", "a"},
        {"<a>text<b/> more\r\n\t</a>", "a(b)"},
        {"\r\n  <a>\r\n    <b/>\r\n  </a>\r\n", "a(b)"},
        {"<a x=\"1\"<b/>", nullptr},
        {"<a x=\"1", nullptr},
        {"<a\tx=\"1\"/>", "a\tx=\"1\""},
        {"<a x=\"1\"  >", "a{x=\"1\" }"},
        {"<a x=\"1\" ld=\"0\"><b/></a>", "a{x=\"1\"}(b)"},
        {"<a x=\"1\" LD=\"0\" y=\"2\"/>", "a{x=\"1\" y=\"2\"}"},
        {"<a ld=\"0\"/>", "a{ld=\"0\"}"},
        {"<a/><b/>", "a"},
        // Empty attribute texts next to comments and unrecognised references.
        {"<a><!-- x ---><b/>--><c/ y=\"1\"><d z=\"&#x41;&#65\"></d></a>", "a(c{y=\"1\"},d{z=\"&#x41;&#65\"})"},
        {"", ""},
    };
    for (const ReadCase& c : cases) {
        TfrxXMLDocument doc;
        if (!c.tree) {
            try {
                Load(doc, kHeader + c.body);
                ADD_FAILURE() << "accepted: " << c.body;
            } catch (const TfrxInvalidXMLException& e) {
                EXPECT_EQ(e.Message(), "Invalid file format");
            }
            continue;
        }
        Load(doc, kHeader + c.body);
        EXPECT_EQ(Describe(doc.Root()), c.tree) << c.body;
    }
}

TEST(XmlReader, HeaderVerdict) {
    const std::pair<const char*, bool> cases[] = {
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", true},
        {"<?xml version='1.0'?>", true},
        {"<?xml version=\"1.0\" standalone=\"no\"?>", false},
        {"<?xml version=\"1.1\"?>", false},
        {"<?xml?>", false},
        {"<!-- first --><?xml version=\"1.0\"?>", true},
    };
    // The flag is first set to the opposite of the expected verdict, so the check fails if loading
    // leaves it untouched. Headers with either verdict load normally; the verdict describes the
    // header and does not refuse it.
    for (const auto& [header, old] : cases) {
        TfrxXMLDocument doc;
        doc.SetLegacyHeader(!old);
        Load(doc, std::string(header) + "<a/>");
        EXPECT_EQ(doc.LegacyHeader(), old) << header;
        EXPECT_EQ(doc.Root()->Name(), "a");
    }
    // No header, no data, blanks alone, a misspelt name and a header that never ends are all
    // refused.
    for (const char* bad : {"<a/>", "", "  ", "<?xm version=\"1.0\"?><a/>", "<?xml version=\"1.0\""}) {
        TfrxXMLDocument doc;
        EXPECT_THROW(Load(doc, bad), TfrxInvalidXMLException) << bad;
    }
}

// Tags and comments that cross the reader's block boundaries.
TEST(XmlReader, TagsSpanningBlocks) {
    const std::string big(200000, 'v');
    TfrxXMLDocument doc;
    Load(doc, kHeader + "<r><a v=\"" + big + "\"/><!--" + big + "--><b/></r>");
    EXPECT_EQ(doc.Root()->Items(0)->Prop("v"), big);
    EXPECT_EQ(Describe(doc.Root()->Items(1)), "b");
    // The header, the three characters of the root tag and the spaces add up to pad bytes, so the
    // comment starts exactly at offset pad. Moving it from 65520 to 65544 slides the tags one byte
    // at a time over offset 65536. The document is reused, so each load also has to replace the
    // previous tree.
    for (size_t pad = 65520; pad < 65545; ++pad) {
        std::string body = kHeader + "<r>" + std::string(pad - kHeader.size() - 3, ' ') +
                           "<!-- c --><a x=\"1\"/><b y=\"2\"></b></r>";
        Load(doc, body);
        EXPECT_EQ(Describe(doc.Root()), "r(a{x=\"1\"},b{y=\"2\"})") << pad;
    }
}

TEST(XmlReader, ErrorLeavesWhatWasRead) {
    TfrxXMLDocument doc;
    // The end tag names r while b is still open. What was read before the error stays in the
    // document, so a caller that catches the exception is left with a partial tree.
    EXPECT_THROW(Load(doc, kHeader + "<r><a/><b><c/></r>"), TfrxInvalidXMLException);
    EXPECT_EQ(Describe(doc.Root()), "r(a,b(c))");
}

TEST(XmlReader, LeavesStreamAfterLastConsumedCharacter) {
    TMemoryStream s(kHeader + "<a><b/></a>tail");
    TfrxXMLItem item;
    {
        TfrxXMLReader reader(s);
        reader.ReadHeader();
        EXPECT_TRUE(reader.ReadRootItem(&item));
    }
    // Three, four and four characters make the 11 of the element. The position is checked after
    // the reader is gone, and "tail" must still be unread.
    EXPECT_EQ(s.Position(), static_cast<int64_t>(kHeader.size() + 11));
    EXPECT_EQ(Describe(&item), "a(b)");
}

void ExpectInvalid(TfrxXMLDocument& doc, const std::string& bytes) {
    try {
        Load(doc, bytes);
        ADD_FAILURE() << "accepted: " << bytes;
    } catch (const TfrxInvalidXMLException& e) {
        EXPECT_EQ(e.Message(), "Invalid file format");
    }
}

TEST(XmlReader, RefusesAttributeValuesLeftOpenAndStrayEndTags) {
    // A closing bracket ends a tag even between quotes, so a value holding a raw one leaves its
    // quote open and is refused; EscapeAttr replaces such brackets for that reason. The last three
    // bodies begin with an end tag, or with a tag that has a space for a name, when nothing is
    // open to be closed.
    for (const char* body : {"<a x=\"1>", "<a x=\"1><b/></a>", "<r><a x=\"a>b\"/></r>", "<r><a y=\"\" x=\"/></r>",
                             "</a>", "< x>", "</a><a/>"}) {
        TfrxXMLDocument doc;
        ExpectInvalid(doc, kHeader + body);
    }
    TfrxXMLDocument doc;
    ExpectInvalid(doc, "<?xml version=\"1.0?><a/>");
    // Quotes inside comments do not count.
    Load(doc, kHeader + "<a><!-- \" --><b x=\"1\"/></a>");
    EXPECT_EQ(Describe(doc.Root()), "a(b{x=\"1\"})");
}

TEST(XmlReader, StrictLoadsRefuseOpenElementsAndNulBytes) {
    // Bodies with a zero byte are built with an explicit length, since a C string would stop at
    // that byte. Strict loading still accepts an empty body.
    const std::pair<std::string, bool> cases[] = {
        {"<a><b/></a>", true},
        {"", true},
        {"<a><b>", false},
        {"<a><b/>", false},
        {"<a><!-- never closed", false},
        {std::string("<a x=\"\0\"/>", 10), false},
        {std::string("<a>\0<b/></a>", 12), false},
        {std::string("<a><!--\0--></a>", 15), false},
    };
    for (const auto& [body, ok] : cases) {
        TfrxXMLDocument doc;
        doc.SetStrict(true);
        if (ok)
            EXPECT_NO_THROW(Load(doc, kHeader + body)) << body;
        else
            ExpectInvalid(doc, kHeader + body);
        // The same bytes must pass without strict loading, which shows that the refusal comes from
        // the strict checks and not from the syntax.
        TfrxXMLDocument tolerant;
        EXPECT_NO_THROW(Load(tolerant, kHeader + body)) << body;
    }
}

// Documents the reader accepts are written so that they read back the same,
// attribute texts ending in spaces and markers that uncover others included.
TEST(XmlWriter, AcceptedDocumentsReadBackToTheSameTree) {
    // The reader drops one space in front of a plain closing bracket but none in front of a slash:
    // three spaces after x come back as two in the first case and as three in the third. Removing
    // one marker can also uncover another: q ld ld="0"="0" turns into q ld="0" and then into q.
    const std::pair<const char*, const char*> cases[] = {
        {"<a x   ><b/></a>", "a{x  }(b)"},
        {"<a x=\"1\" ><b/></a>", "a{x=\"1\"}(b)"},
        {"<a x   />", "a{x   }"},
        {"<r><a x/ ld=\"0\"/><b/></r>", "r(a{x/},b)"},
        {"<a q ld ld=\"0\"=\"0\"><b/></a>", "a{q}(b)"},
        {"<a x=\"1\" ld=\"0\" ld=\"0\"/>", "a{x=\"1\"}"},
        {"<a/ x//>", "a{x//}"},
        {"<r><b// y=\"1\"/><c//></r>", "r(b/{y=\"1\"/},c/)"},
        {"<r><b// y  ></r>", "r(b/{y })"},
        {"<6\" x=\"1\"><d/>", "6\"{x=\"1\"}(d)"},
        {"<a><b>", "a(b)"},
        {"", ""},
    };
    for (const auto& [body, tree] : cases) {
        TfrxXMLDocument doc;
        Load(doc, kHeader + body);
        EXPECT_EQ(Describe(doc.Root()), tree) << body;
        for (bool indented : {false, true}) {
            doc.SetIndented(indented);
            TfrxXMLDocument back;
            // Strict, so the output must also close the elements that the input left open.
            back.SetStrict(true);
            ASSERT_NO_THROW(Load(back, Save(doc))) << Save(doc);
            EXPECT_EQ(Describe(back.Root()), tree) << body << (indented ? " indented" : "");
        }
    }
    TfrxXMLDocument empty;
    // A root without a name writes nothing after the header.
    EXPECT_EQ(Save(empty), kHeader);
}

TEST(XmlWriter, IndentationStopsGrowingAt256Levels) {
    TfrxXMLDocument doc;
    doc.Root()->SetName("e");
    TfrxXMLItem* item = doc.Root();
    for (int i = 0; i < 300; ++i) {
        item = item->Add();
        item->SetName("e");
    }
    doc.SetIndented(true);
    const std::string text = Save(doc);
    // Two spaces a level make 510 at level 255. The next check finds no run of 513, so the
    // indentation is held at 512, or 256 levels, although the elements go on to level 300.
    EXPECT_NE(text.find("\r\n" + std::string(510, ' ') + "<e>\r\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(513, ' ')), std::string::npos);
    TfrxXMLDocument back;
    Load(back, text);
    int depth = 0;
    for (TfrxXMLItem* i = back.Root(); i->Count(); i = i->Items(0)) ++depth;
    EXPECT_EQ(depth, 300);
}

TfrxXMLDocument& SampleDocument(TfrxXMLDocument& doc) {
    TfrxXMLItem* r = doc.Root();
    r->SetName("TfrxReport");
    r->SetProp("Version", "1");
    TfrxXMLItem* page = r->Add();
    page->SetName("TfrxReportPage");
    // The text starts with its own space, and the writer then adds none: the output has a single
    // space after the element name.
    page->SetText(" Name=\"Page1\"");
    TfrxXMLItem* memo = page->Add();
    memo->SetName("TfrxMemoView");
    memo->SetProp("Text", "a\"b");
    page->Add()->SetName("Empty");
    TfrxXMLItem* content = r->Add();
    content->SetName("Note");
    // Content is written as it stands, without escaping, so it is up to the caller that the result
    // can be read back.
    content->SetContent("raw & <text>");
    TfrxXMLItem* swap = r->Add();
    swap->SetName("Page");
    swap->SetSwappable(true);
    return doc;
}

TEST(XmlWriter, ExactOutputCompactAndIndented) {
    TfrxXMLDocument doc;
    SampleDocument(doc);
    // The marker of Page follows two spaces: one ends the name, the other belongs to the marker,
    // which is not recognised without it.
    EXPECT_EQ(Save(doc),
              kHeader +
                  "<TfrxReport Version=\"1\"><TfrxReportPage Name=\"Page1\"><TfrxMemoView Text=\"a&#34;b\"/>"
                  "<Empty/></TfrxReportPage><Note>raw & <text></Note><Page  ld=\"0\"/></TfrxReport>");
    doc.SetIndented(true);
    EXPECT_EQ(Save(doc), kHeader +
                             "\r\n<TfrxReport Version=\"1\">\r\n"
                             "  <TfrxReportPage Name=\"Page1\">\r\n"
                             "    <TfrxMemoView Text=\"a&#34;b\"/>\r\n"
                             "    <Empty/>\r\n"
                             "  </TfrxReportPage>\r\n"
                             "  <Note>raw & <text></Note>\r\n"
                             "  <Page  ld=\"0\"/>\r\n"
                             "</TfrxReport>\r\n");
}

TEST(XmlWriter, WrittenDocumentReadsBack) {
    TfrxXMLDocument doc;
    SampleDocument(doc);
    doc.Root()->Items(1)->SetContent("");  // the reader never fills Content
    // A load from a stream by reference removes the marker without making the item swappable, so
    // with it the second save would differ from the first.
    doc.Root()->Items(2)->SetSwappable(false);
    for (bool indented : {false, true}) {
        doc.SetIndented(indented);
        TfrxXMLDocument back;
        back.SetIndented(indented);
        Load(back, Save(doc));
        EXPECT_EQ(Describe(back.Root()),
                  "TfrxReport{Version=\"1\"}(TfrxReportPage{Name=\"Page1\"}(TfrxMemoView{Text=\"a&#34;b\"},Empty),Note,Page)");
        EXPECT_EQ(Save(back), Save(doc));
    }
}

TEST(XmlDocument, FilesSaveAndLoad) {
    std::string dir = testing::TempDir();
    std::string path = dir + "/qrep_xml_doc_a.xml";
    TfrxXMLDocument doc;
    SampleDocument(doc).Root()->Items(1)->SetContent("");
    doc.SetIndented(true);
    doc.SaveToFile(path);
    TfrxXMLDocument back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Root()->Items(0)->Items(0)->Prop("Text"), "a\"b");
    back.SetIndented(true);
    // Page was saved with a marker. LoadFromFile loads partially and keeps the item swappable, so
    // the marker is written again and the bytes agree.
    EXPECT_EQ(Save(back), Save(doc));
    EXPECT_THROW(back.LoadFromFile(dir + "/qrep_xml_missing.xml"), EFOpenError);
    std::remove(path.c_str());
}

}  // namespace
