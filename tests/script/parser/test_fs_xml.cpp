/*
 * Checks the reading, writing, escaping and editing of item trees in a small XML dialect. Most
 * tests load text through Load, walk the items from Root() and write them out again with
 * SaveToString, comparing exact text or a second load of it. The reader wants a declaration before
 * the root element, and the writer puts one out itself, so saved text can be loaded as it is.
 * Malformed text has to raise TfsInvalidXMLException, while elements still open at the end of the
 * text are accepted.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "script/parser/fs_xml.h"

namespace {
// Gives the compact form only while Indented is false, which is how a new document starts. It does
// not reset the flag, so a test that has set it must clear it first.
std::string Compact(const TfsXMLDocument& doc) { return doc.SaveToString(); }

TfsXMLDocument Load(const std::string& text) {
    TfsXMLDocument d;
    d.LoadFromString(text);
    return d;
}

TEST(FsXml, EscapingKeepsAmpersandsAndRoundTrips) {
    // A plain "&" stays as it is, while "&quot;" is rewritten to the numeric form "&#34;".
    EXPECT_EQ(fsEscapeAttr("a\"b<c>d\r\n&e&quot;f"), "a&#34;b&#60;c&#62;d&#13;&#10;&e&#34;f");
    const std::string tricky = "q\"uo'te <tag> & amp\r\nline&#";
    EXPECT_EQ(fsUnescapeAttr(fsEscapeAttr(tricky)), tricky);
    // 1040 is 0x410, so its low byte is 0x10. Whatever is not a complete reference must come back
    // unchanged.
    const std::pair<const char*, const char*> unescape[] = {
        {"&#65;&#1040;", "A\x10"},   // low 8 bits of the code
        {"&quot;x", "\"x"},
        {"&amp;&lt;&gt;", "&amp;&lt;&gt;"},  // not references here
        {"&#65", "&#65"},            // no semicolon before the end
        {"&#6a;", "&#6a;"},
        {"&#;;", "&#;;"},
        {"&", "&"},
        {"&#1", "&#1"},
    };
    for (auto [in, out] : unescape) EXPECT_EQ(fsUnescapeAttr(in), out) << in;
}

TEST(FsXml, ReadsElementsAttributesAndEmptyForms) {
    TfsXMLDocument d = Load("<?xml version=\"1.0\"?>\r\n<root a=\"1\">text is ignored<b/><c x=\"&#34;y&quot;\"/>"
                            "<d x=\"1\" /><!-- a comment --><e><f></f></e></root>");
    TfsXMLItem* r = d.Root();
    EXPECT_EQ(r->Name(), "root");
    // Attribute names are looked up without regard to case: "A" finds a.
    EXPECT_EQ(r->Prop("A"), "1");
    ASSERT_EQ(r->Count(), 4);
    EXPECT_EQ(r->Items(0)->Name(), "b");
    EXPECT_EQ(r->Items(1)->Prop("x"), "\"y\"");
    // Text() is the raw attribute text, so the blank before "/>" is still there.
    EXPECT_EQ(r->Items(2)->Text(), "x=\"1\" ");
    EXPECT_EQ(r->Items(3)->Items(0)->Name(), "f");
    EXPECT_EQ(r->Items(3)->Items(0)->Parent(), r->Items(3));
    EXPECT_EQ(r->Items(3)->Items(0)->Root(), r);
}

TEST(FsXml, MalformedInputRaisesInvalidFileFormat) {
    const char* bad[] = {
        "<root/>",                                   // no declaration
        "<?xml?><a><b></a>",                         // mismatched end tag
        "<?xml?><a <b>",                             // "<" inside a tag
        "<?xml?><a",                                 // text ends inside a tag
    };
    for (const char* b : bad) {
        try {
            Load(b);
            ADD_FAILURE() << b;
        } catch (const TfsInvalidXMLException& e) {
            EXPECT_STREQ(e.what(), "Invalid file format");
        }
    }
    // Open elements at the end of the text close silently.
    TfsXMLDocument d = Load("<?xml ?><a><b>");
    EXPECT_EQ(d.Root()->Items(0)->Name(), "b");
    // A closing "-->" preceded by a third dash does not end the comment.
    d = Load("<?xml?><a><!-- x ---><c/> --><b/></a>");
    ASSERT_EQ(d.Root()->Count(), 1);
    EXPECT_EQ(d.Root()->Items(0)->Name(), "b");
}

TEST(FsXml, RefusesAttributeValuesLeftOpenAndStrayEndTags) {
    // In the first two the quote opened after x= is never closed. The third closes an element that
    // was never opened, and the last has a blank where the name should be.
    for (const char* bad : {"<?xml?><a x=\"1>", "<?xml?><a x=\"1><b/></a>", "<?xml?></a>", "<?xml?>< x>"}) {
        try {
            Load(bad);
            ADD_FAILURE() << bad;
        } catch (const TfsInvalidXMLException& e) {
            EXPECT_STREQ(e.what(), "Invalid file format");
        }
    }
    // A declaration alone is accepted and leaves a root with an empty name.
    EXPECT_EQ(Load("<?xml?>").Root()->Name(), "");
}

// What the reader accepts is written so that it reads back the same; the
// partial-loading marker is plain attribute text in this dialect.
TEST(FsXml, AcceptedDocumentsReadBackToTheSameTree) {
    const std::pair<const char*, const char*> cases[] = {
        {"<?xml?><a x   ><b/></a>", "x  "},
        {"<?xml?><a x=\"1\" ld=\"0\"><b/></a>", "x=\"1\" ld=\"0\""},
        {"<?xml?><a t=\"&amp;\"><b>", "t=\"&amp;\""},
    };
    for (auto [text, attrs] : cases) {
        TfsXMLDocument d = Load(text);
        EXPECT_EQ(d.Root()->Text(), attrs) << text;
        // Both layouts must read back alike: the blanks and line ends added by indentation may not
        // turn into items or attribute text. The third case leaves a and b open in the source, yet
        // is written with both closed.
        for (bool indented : {false, true}) {
            d.Indented = indented;
            TfsXMLDocument back = Load(d.SaveToString());
            EXPECT_EQ(back.Root()->Text(), attrs) << text;
            ASSERT_EQ(back.Root()->Count(), 1);
            EXPECT_EQ(back.Root()->Items(0)->Name(), "b");
        }
    }
    TfsXMLDocument empty;
    EXPECT_EQ(empty.SaveToString(), "<?xml version=\"1.0\"?>");
}

TEST(FsXml, IndentationStopsGrowingAt256Levels) {
    TfsXMLDocument d;
    d.Root()->SetName("e");
    TfsXMLItem* item = d.Root();
    for (int i = 0; i < 260; ++i) item = item->Add("e");
    d.Indented = true;
    const std::string text = d.SaveToString();
    // Each level adds two blanks, so 256 levels give 512. The innermost item is at level 260 and
    // would need 520, but has to stop at 512.
    EXPECT_NE(text.find("\r\n" + std::string(512, ' ') + "<e/>\r\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(513, ' ')), std::string::npos);
}

TEST(FsXml, WritesCompactAndIndented) {
    TfsXMLDocument d;
    d.Root()->SetName("program");
    TfsXMLItem* v = d.Root()->Add("var");
    v->SetProp("pos", "1:1");
    // The second argument of Add is ready attribute text, quotes included, unlike SetProp, which
    // takes a bare value and escapes it.
    v->Add("ident", "text=\"i\"");
    d.Root()->Add("types");
    EXPECT_EQ(Compact(d), "<?xml version=\"1.0\"?><program><var pos=\"1:1\"><ident text=\"i\"/></var><types/></program>");
    d.Indented = true;
    EXPECT_EQ(d.SaveToString(),
              "<?xml version=\"1.0\"?>\r\n<program>\r\n  <var pos=\"1:1\">\r\n    <ident text=\"i\"/>\r\n  </var>\r\n"
              "  <types/>\r\n</program>\r\n");
    TfsXMLDocument back = Load(d.SaveToString());
    // d is still set to indent here, so the flag is cleared to make both sides of the comparison
    // compact.
    d.Indented = false;
    EXPECT_EQ(Compact(back), Compact(d));
}

TEST(FsXml, ItemOperations) {
    TfsXMLItem root("r");
    TfsXMLItem* a = root.Add("a");
    TfsXMLItem* b = root.Add("b");
    EXPECT_EQ(root.Find("B"), 1);
    EXPECT_EQ(root.Find("z"), -1);
    // FindItem adds a missing item at the end instead of failing, so the count goes from 2 to 3.
    // Asking again as "Z" finds that same item.
    TfsXMLItem* z = root.FindItem("z");
    EXPECT_EQ(root.Count(), 3);
    EXPECT_EQ(root.FindItem("Z"), z);

    a->SetProp("k", "1");
    a->SetProp("m", "2");
    // Setting a name that differs only in case replaces the attribute where it stands and takes
    // the new spelling: k="1" becomes K with the escaped value, still ahead of m.
    a->SetProp("K", "<3>");
    EXPECT_EQ(a->Text(), "K=\"&#60;3&#62;\" m=\"2\"");
    EXPECT_TRUE(a->HasProp("m"));
    EXPECT_FALSE(a->HasProp("x"));
    EXPECT_EQ(a->Prop("x"), "");

    b->InsertItem(0, z);  // moves z from root into b
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(z->Parent(), b);
    // b is already a child of root, so this only changes the order from a, b to b, a.
    root.InsertItem(0, b);
    EXPECT_EQ(root.Items(0), b);

    TfsXMLItem copy;
    copy.Assign(root);
    EXPECT_EQ(copy.Name(), "r");
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(0)->Items(0)->Name(), "z");
    // Assign makes new items all the way down, so the copy must still be whole after root is
    // cleared.
    EXPECT_NE(copy.Items(0), b);
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
    EXPECT_EQ(copy.Items(1)->Prop("k"), "<3>");
}

TEST(FsXml, DeepTreesLoadWriteCopyAndFreeWithoutRecursion) {
    // At this depth a function calling itself once for each level could exhaust the stack. The
    // destructors at the end of the test are part of the check.
    const int depth = 200000;
    std::string text = "<?xml?>";
    for (int i = 0; i < depth; ++i) text += "<a>";
    TfsXMLDocument d = Load(text);
    TfsXMLItem copy;
    copy.Assign(*d.Root());
    std::string saved = d.SaveToString();
    // All but the innermost element are written as "<a>" and "</a>", 7 characters each; the
    // innermost is "<a/>" with 4.
    EXPECT_EQ(saved.size(), std::string("<?xml version=\"1.0\"?>").size() + (depth - 1) * 7 + 4);
}

TEST(FsXml, FilesAndStreams) {
    std::string path = (std::filesystem::temp_directory_path() / "qrep_fs_xml_test.xml").string();
    TfsXMLDocument d;
    d.Root()->SetName("x");
    d.Root()->Add("y")->SetProp("v", "a&b");
    d.SaveToFile(path);
    TfsXMLDocument back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Root()->Items(0)->Prop("v"), "a&b");
    // The file has to be gone before the next load, which expects opening it to fail.
    std::remove(path.c_str());
    EXPECT_THROW(back.LoadFromFile(path), EFOpenError);

    // The reader leaves a stream just after what it consumed.
    TMemoryStream m(std::string("<?xml?><a/>tail"));
    back.LoadFromStream(m);
    // "<?xml?>" has 7 characters and "<a/>" has 4, so the stream stands at 11, on the "t" of
    // "tail".
    EXPECT_EQ(m.Position(), 11);
}
}  // namespace
