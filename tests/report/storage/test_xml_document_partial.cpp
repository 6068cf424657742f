// Partial loading, reloading, swapping out, the swap file, deep trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/exception.h"
#include "platform/stream.h"
#include "report/storage/xml_document.h"
#include "tests/report/storage/xml_test_support.h"

namespace {

using xmltest::Describe;
using xmltest::kHeader;
using xmltest::Save;

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void LoadPartial(TfrxXMLDocument& doc, const std::string& bytes) {
    doc.LoadFromStream(std::make_unique<TMemoryStream>(bytes), true);
}

const std::string kPages = "<r><p x=\"1\" ld=\"0\"><m a=\"&#60;\"/><n><o/></n></p><q  ld=\"0\"/></r>";

TEST(XmlPartial, MarkedItemsWaitOnTheStream) {
    TfrxXMLDocument doc;
    LoadPartial(doc, kHeader + kPages);
    TfrxXMLItem* p = doc.Root()->Items(0);
    EXPECT_EQ(Describe(doc.Root()), "r(p{x=\"1\"},q)");
    EXPECT_TRUE(p->Swappable());
    EXPECT_FALSE(p->InMemory());
    EXPECT_EQ(p->StreamPos(), static_cast<int64_t>(kHeader.size() + 3));

    p->SetProp("x", "2");  // the text in memory wins over the file's
    doc.ReloadItem(p);
    EXPECT_TRUE(p->InMemory());
    EXPECT_TRUE(p->Swappable());
    EXPECT_EQ(Describe(p), "p{x=\"2\"}(m{a=\"&#60;\"},n(o))");
    doc.ReloadItem(p);  // already in memory: nothing changes
    EXPECT_EQ(p->Count(), 2);

    p->Clear();
    EXPECT_FALSE(p->InMemory());
    doc.ReloadItem(p);
    EXPECT_EQ(p->Count(), 2);
}

TEST(XmlPartial, WithoutPartialLoadingMarkersAreOnlyRemoved) {
    TfrxXMLDocument doc;
    TMemoryStream s(kHeader + kPages);
    doc.LoadFromStream(s);
    EXPECT_EQ(Describe(doc.Root()), "r(p{x=\"1\"}(m{a=\"&#60;\"},n(o)),q)");
    EXPECT_FALSE(doc.Root()->Items(0)->Swappable());
    EXPECT_TRUE(doc.Root()->Items(0)->InMemory());
}

TEST(XmlPartial, SavingReadsUnloadedItemsBackAndLeavesThemUnloaded) {
    TfrxXMLDocument doc;
    LoadPartial(doc, kHeader + kPages);
    EXPECT_EQ(Save(doc), kHeader + kPages);
    EXPECT_EQ(doc.Root()->Items(0)->Count(), 0);
    EXPECT_FALSE(doc.Root()->Items(0)->InMemory());
}

// The children of a marked element are checked though never kept.
TEST(XmlPartial, SyntaxInsideMarkedItemsIsStillChecked) {
    TfrxXMLDocument doc;
    EXPECT_THROW(LoadPartial(doc, kHeader + "<r><p  ld=\"0\"><a></b></p></r>"), TfrxInvalidXMLException);
    LoadPartial(doc, kHeader + "<r><p  ld=\"0\"><a><b>");
    EXPECT_EQ(Describe(doc.Root()), "r(p)");
}

TEST(XmlSwap, SwapOutAndReloadThroughTheTempFile) {
    TfrxXMLDocument doc;
    doc.Root()->SetName("r");
    TfrxXMLItem* page = doc.Root()->Add();
    page->SetName("page");
    page->SetProp("n", "1");
    page->Add()->SetName("a");
    TfrxXMLItem* t = page->Add();
    t->SetName("t");
    t->SetProp("t", "x\r\ny");
    TfrxXMLItem* other = doc.Root()->Add();
    other->SetName("page");
    other->Add()->SetName("b");
    const std::string before = Save(doc);

    doc.SwapOutItem(page);  // not Swappable: stays
    EXPECT_TRUE(page->InMemory());
    EXPECT_TRUE(doc.TempFileName().empty());

    page->SetSwappable(true);
    other->SetSwappable(true);
    doc.SwapOutItem(page);
    doc.SwapOutItem(other);
    EXPECT_FALSE(page->InMemory());
    EXPECT_EQ(page->Count(), 0);
    EXPECT_EQ(other->StreamPos() > page->StreamPos(), true);
    const std::string temp = doc.TempFileName();
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(Exists(temp));

    doc.ReloadItem(other);
    EXPECT_EQ(Describe(other), "page(b)");
    doc.ReloadItem(page);
    EXPECT_EQ(Describe(page), "page{n=\"1\"}(a,t{t=\"x&#13;&#10;y\"})");
    EXPECT_EQ(page->Items(1)->Prop("t"), "x\r\ny");

    // Swapped out again after a change, the newer copy is the one read back.
    page->Items(0)->SetName("changed");
    doc.SwapOutItem(page);
    std::string saved = Save(doc);
    EXPECT_NE(saved.find("<changed/>"), std::string::npos);
    EXPECT_FALSE(page->InMemory());

    doc.Clear();
    EXPECT_FALSE(Exists(temp));
    EXPECT_TRUE(doc.TempFileName().empty());
    (void)before;
}

TEST(XmlSwap, TempFileGoesWithReloadAndDestruction) {
    std::string temp;
    {
        TfrxXMLDocument doc;
        TfrxXMLItem* a = doc.Root()->Add();
        a->SetSwappable(true);
        a->Add();
        doc.SwapOutItem(a);
        temp = doc.TempFileName();
        EXPECT_TRUE(Exists(temp));
        TMemoryStream s(kHeader + "<r/>");
        doc.LoadFromStream(s);
        EXPECT_FALSE(Exists(temp));
        a = doc.Root()->Add();
        a->SetSwappable(true);
        doc.SwapOutItem(a);
        temp = doc.TempFileName();
        EXPECT_TRUE(Exists(temp));
    }
    EXPECT_FALSE(Exists(temp));
}

TEST(XmlSwap, TempFileFolder) {
    std::string dir = testing::TempDir() + "qrep_xml_swap_dir";
    std::filesystem::create_directories(dir);
    for (const std::string& setting : {dir, dir + "/", dir + "/missing", std::string()}) {
        TfrxXMLDocument doc;
        doc.SetTempDir(setting);
        TfrxXMLItem* a = doc.Root()->Add();
        a->SetSwappable(true);
        doc.SwapOutItem(a);
        std::string parent = std::filesystem::path(doc.TempFileName()).parent_path().string();
        if (setting == dir || setting == dir + "/")
            EXPECT_EQ(parent, dir);
        else
            EXPECT_NE(parent, dir) << setting;
        EXPECT_TRUE(Exists(doc.TempFileName()));
    }
    std::filesystem::remove_all(dir);
}

// Items loaded partially and items swapped out come from different streams.
TEST(XmlSwap, SwapOutAfterPartialLoading) {
    TfrxXMLDocument doc;
    LoadPartial(doc, kHeader + kPages);
    TfrxXMLItem* p = doc.Root()->Items(0);
    TfrxXMLItem* q = doc.Root()->Items(1);
    doc.ReloadItem(p);
    p->Items(0)->SetProp("a", "new");
    doc.SwapOutItem(p);
    EXPECT_FALSE(doc.TempFileName().empty());
    doc.ReloadItem(q);
    EXPECT_TRUE(q->InMemory());
    doc.ReloadItem(p);
    EXPECT_EQ(Describe(p), "p{x=\"1\"}(m{a=\"new\"},n(o))");
    EXPECT_EQ(Save(doc), kHeader + "<r><p x=\"1\" ld=\"0\"><m a=\"new\"/><n><o/></n></p><q  ld=\"0\"/></r>");
}

// An unloaded item inside an item being swapped out goes along with it.
TEST(XmlSwap, NestedUnloadedItems) {
    TfrxXMLDocument doc;
    TfrxXMLItem* outer = doc.Root()->Add();
    outer->SetName("outer");
    outer->SetSwappable(true);
    TfrxXMLItem* inner = outer->Add();
    inner->SetName("inner");
    inner->SetSwappable(true);
    inner->Add()->SetName("leaf");
    doc.SwapOutItem(inner);
    doc.SwapOutItem(outer);
    doc.ReloadItem(outer);
    ASSERT_EQ(outer->Count(), 1);
    EXPECT_EQ(Describe(outer->Items(0)), "inner(leaf)");
}

TEST(XmlDocument, FileHeldOpenByPartialLoadingIsNotOverwritten) {
    std::string path = testing::TempDir() + "qrep_xml_partial.xml";
    std::string copy = testing::TempDir() + "qrep_xml_partial_copy.xml";
    {
        TFileStream f(path, fmCreate);
        f.WriteString(kHeader + kPages);
    }
    TfrxXMLDocument doc;
    doc.LoadFromFile(path);
    EXPECT_FALSE(doc.Root()->Items(0)->InMemory());
    EXPECT_THROW(doc.SaveToFile(path), EFCreateError);
    doc.SaveToFile(copy);
    EXPECT_EQ(ReadFileBytes(copy), kHeader + kPages);
    doc.Clear();
    doc.SaveToFile(path);  // no longer held
    std::remove(path.c_str());
    std::remove(copy.c_str());
}

std::string Nested(int depth, bool closed, const char* rootText = "") {
    std::string s = kHeader + "<a" + rootText + ">";
    for (int i = 1; i < depth; ++i) s += "<a>";
    if (closed)
        for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

int Depth(const TfrxXMLItem* item) {
    int d = 1;
    while (item->Count()) {
        item = item->Items(0);
        ++d;
    }
    return d;
}

TEST(XmlDeep, TwoHundredThousandLevels) {
    const int depth = 200000;
    const std::string text = Nested(depth, true);
    TfrxXMLDocument doc;
    TMemoryStream s(text);
    doc.LoadFromStream(s);
    EXPECT_EQ(Depth(doc.Root()), depth);
    std::string written = kHeader;  // the innermost comes out as an empty element
    for (int i = 1; i < depth; ++i) written += "<a>";
    written += "<a/>";
    for (int i = 1; i < depth; ++i) written += "</a>";
    EXPECT_TRUE(Save(doc) == written);

    TMemoryStream open(Nested(depth, false));
    doc.LoadFromStream(open);
    EXPECT_EQ(Depth(doc.Root()), depth);

    TMemoryStream bad(Nested(depth, false) + "</b>");
    EXPECT_THROW(doc.LoadFromStream(bad), TfrxInvalidXMLException);

    // Under a marked root the levels are only checked.
    LoadPartial(doc, Nested(depth, true, "  ld=\"0\""));
    EXPECT_EQ(doc.Root()->Count(), 0);
    doc.ReloadItem(doc.Root());
    EXPECT_EQ(Depth(doc.Root()), depth);

    TfrxXMLItem* item = doc.Root();
    while (item->Count()) item = item->Items(0);
    item->SetSwappable(true);
    doc.SwapOutItem(doc.Root()->Items(0)->Items(0));  // not swappable: nothing
    doc.Root()->Items(0)->SetSwappable(true);
    doc.SwapOutItem(doc.Root()->Items(0));
    doc.ReloadItem(doc.Root()->Items(0));
    EXPECT_EQ(Depth(doc.Root()), depth);
    doc.Clear();
}

}  // namespace
