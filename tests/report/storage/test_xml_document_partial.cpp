// Partial loading, reloading, swapping out, the swap file, deep trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/stream.h"
#include "report/storage/xml_document.h"
#include "tests/report/storage/xml_test_support.h"
#include "xml/xml_reader.h"

namespace {

using xmltest::Describe;
using xmltest::kHeader;
using xmltest::Save;

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The document takes over the stream, because items left unloaded are read from it later.
void LoadPartial(TfrxXMLDocument& doc, const std::string& bytes) {
    doc.LoadFromStream(std::make_unique<TMemoryStream>(bytes), true);
}

// In p the attribute is followed by one space and the marker. The element q has no attributes, so
// it needs two spaces for its marker to be recognised.
const std::string kPages = "<r><p x=\"1\" ld=\"0\"><m a=\"&#60;\"/><n><o/></n></p><q  ld=\"0\"/></r>";

TEST(XmlPartial, MarkedItemsWaitOnTheStream) {
    TfrxXMLDocument doc;
    LoadPartial(doc, kHeader + kPages);
    TfrxXMLItem* p = doc.Root()->Items(0);
    // The attributes of a marked item are read at once; its children are passed over until
    // ReloadItem.
    EXPECT_EQ(Describe(doc.Root()), "r(p{x=\"1\"},q)");
    EXPECT_TRUE(p->Swappable());
    EXPECT_FALSE(p->InMemory());
    // The position is that of the item's own start tag, right after the three characters of the
    // root tag, so a reload reads the start tag again before the children.
    EXPECT_EQ(p->StreamPos(), static_cast<int64_t>(kHeader.size() + 3));

    p->SetProp("x", "2");  // the text in memory wins over the file's
    doc.ReloadItem(p);
    EXPECT_TRUE(p->InMemory());
    EXPECT_TRUE(p->Swappable());
    EXPECT_EQ(Describe(p), "p{x=\"2\"}(m{a=\"&#60;\"},n(o))");
    doc.ReloadItem(p);  // already in memory: nothing changes
    EXPECT_EQ(p->Count(), 2);

    // Clear puts a swappable item back into the unloaded state, and its position still allows
    // another reload.
    p->Clear();
    EXPECT_FALSE(p->InMemory());
    doc.ReloadItem(p);
    EXPECT_EQ(p->Count(), 2);
}

TEST(XmlPartial, WithoutPartialLoadingMarkersAreOnlyRemoved) {
    TfrxXMLDocument doc;
    TMemoryStream s(kHeader + kPages);
    // The caller keeps this stream, so nothing can be left for later: the children are read now
    // and the item does not become swappable.
    doc.LoadFromStream(s);
    EXPECT_EQ(Describe(doc.Root()), "r(p{x=\"1\"}(m{a=\"&#60;\"},n(o)),q)");
    EXPECT_FALSE(doc.Root()->Items(0)->Swappable());
    EXPECT_TRUE(doc.Root()->Items(0)->InMemory());
}

TEST(XmlPartial, SavingReadsUnloadedItemsBackAndLeavesThemUnloaded) {
    TfrxXMLDocument doc;
    LoadPartial(doc, kHeader + kPages);
    // Saving has to fetch the children of p from the stream to write them, then drops them again,
    // so a save does not leave the whole document in memory.
    EXPECT_EQ(Save(doc), kHeader + kPages);
    EXPECT_EQ(doc.Root()->Items(0)->Count(), 0);
    EXPECT_FALSE(doc.Root()->Items(0)->InMemory());
}

// The children of a marked element are checked though never kept.
TEST(XmlPartial, SyntaxInsideMarkedItemsIsStillChecked) {
    TfrxXMLDocument doc;
    EXPECT_THROW(LoadPartial(doc, kHeader + "<r><p  ld=\"0\"><a></b></p></r>"), TfrxInvalidXMLException);
    // Running out of data inside a marked element closes what is open, as in a full lenient read,
    // while a wrong end tag throws already during the load.
    LoadPartial(doc, kHeader + "<r><p  ld=\"0\"><a><b>");
    EXPECT_EQ(Describe(doc.Root()), "r(p)");
}

// A stream the reader cannot read in place: it takes the block path.
class TPieceStream : public TStream {
public:
    explicit TPieceStream(std::string Data) : FData(std::move(Data)) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        // After a seek beyond the end the remainder is negative, and the test below turns it into
        // a read of 0 bytes, the end of the stream.
        const int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(FData.size()) - FPos);
        if (n <= 0) return 0;
        std::memcpy(Buffer, FData.data() + FPos, static_cast<size_t>(n));
        FPos += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        FPos = Origin == TSeekOrigin::soBeginning ? Offset
               : Origin == TSeekOrigin::soCurrent ? FPos + Offset
                                                   : static_cast<int64_t>(FData.size()) + Offset;
        return FPos;
    }

private:
    std::string FData;
    int64_t FPos = 0;
};

// Bytes read in place that come a few at a time, as from a file another
// thread is still reading: each wait gives Step more.
class TTrickleStream : public TStream, public TXMLArrivingBytes {
public:
    TTrickleStream(std::string Data, size_t Step) : FData(std::move(Data)), FStep(Step) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(FData.size()) - FPos);
        if (n <= 0) return 0;
        std::memcpy(Buffer, FData.data() + FPos, static_cast<size_t>(n));
        FPos += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        FPos = Origin == TSeekOrigin::soBeginning ? Offset
               : Origin == TSeekOrigin::soCurrent ? FPos + Offset
                                                   : static_cast<int64_t>(FData.size()) + Offset;
        return FPos;
    }
    // The pointer covers all the data from the start; Arrived alone says how much of it may be
    // looked at so far.
    const char* ArrivingMemory() const override { return FData.data(); }
    // Returns the new total and not the increase: with Step 64 and 100 bytes in all, the answers
    // are 64, then 100, then 100 again.
    size_t Arrived(size_t Have) override { return std::min(FData.size(), Have + FStep); }

private:
    std::string FData;
    size_t FStep;
    int64_t FPos = 0;
};

// Describe of the whole tree after every marked item is read back, or
// "invalid" when the load refused it (what was skipped is checked then).
std::string ReadMarked(std::unique_ptr<TStream> Stream, size_t DepthLimit) {
    TfrxXMLDocument doc;
    doc.SetSkipDepthLimit(DepthLimit);
    try {
        doc.LoadFromStream(std::move(Stream), true);
    } catch (const TfrxInvalidXMLException&) {
        return "invalid";
    }
    // Walks the tree with its own stack, so deep documents do not use up the call stack. An item
    // is reloaded before its children are pushed, since a marked item has none until then.
    try {
        std::vector<TfrxXMLItem*> stack{doc.Root()};
        while (!stack.empty()) {
            TfrxXMLItem* it = stack.back();
            stack.pop_back();
            doc.ReloadItem(it);
            for (int i = 0; i < it->Count(); ++i) stack.push_back(it->Items(i));
        }
    } catch (const TfrxInvalidXMLException&) {
        // A text of its own, so that bytes which skipping let through but reading refused cannot
        // be mistaken for an ordinary refusal.
        return "accepted, then invalid when read back";
    }
    return Describe(doc.Root());
}

// ReadMarked of bytes read in place, with each scan level this processor
// has, from the plain byte loop up, whole and while they arrive: all give
// the same result, returned.
std::string ReadInPlace(const std::string& Bytes, size_t DepthLimit) {
    std::string first;
    for (TXMLScan scan : {TXMLScan::Scalar, TXMLScan::SSE2, TXMLScan::AVX2, TXMLScan::AVX512}) {
        // The levels are listed in rising order, so everything after the first one above the best
        // is out of reach too.
        if (scan > XMLBestScan()) break;
        // The scan level is shared by the whole process. The checks in this loop do not end the
        // function, so the line after the loop puts the best level back even when results differ.
        SetXMLScan(scan);
        const std::string got = ReadMarked(std::make_unique<TMemoryStream>(Bytes), DepthLimit);
        if (scan == TXMLScan::Scalar) first = got;
        else EXPECT_EQ(got, first) << "scan level " << static_cast<int>(scan);
        // Steps shorter than a tag, than a block, and across blocks.
        for (size_t step : {1, 5, 64, 129})
            EXPECT_EQ(ReadMarked(std::make_unique<TTrickleStream>(Bytes, step), DepthLimit), first)
                << "scan level " << static_cast<int>(scan) << ", arriving " << step << " at a time";
    }
    SetXMLScan(XMLBestScan());
    return first;
}

// Marked elements are skipped in place (memory) or block by block (other
// streams): both accept and refuse the same bytes as a full read does.
TEST(XmlPartial, SkippingChecksWhatReadingChecks) {
    const std::string pad(100, 'x');  // tags across 64-byte blocks
    const std::string cyrUpper = "\xC0\xC1", cyrLower = "\xE0\xE1";  // in code page 1251
    // Some bodies rely on lenient rules. A tag that starts with a space closes the innermost open
    // element without its name being compared, so in the case with a pad attribute b ends up
    // beside a and not inside it. An exclamation mark without two dashes is an ordinary part of a
    // name, and a stray quote in a name is kept.
    struct Case {
        std::string Body;  // inside <r><p ld="0">...</p></r>
        std::string Want;  // the tree of a full read, or "invalid"
    } cases[] = {
        {"<a x=\"1\"/><b><c/></b>", "r(p(a{x=\"1\"},b(c)))"},
        {"<a x=\"" + pad + "\"/><b y=\"" + pad + "\"><c/></b>", "r(p(a{x=\"" + pad + "\"},b{y=\"" + pad + "\"}(c)))"},
        {"<!-- <a> \" --><a/><!-- x --->--><b/>", "r(p(a,b))"},
        {"text > more<a/> > <b/>", "r(p(a,b))"},
        {"<A></a><B ></b >", "r(p(A,B))"},
        {"<" + cyrUpper + "></" + cyrLower + ">", "r(p(" + cyrUpper + "))"},
        {"<a/ ><b x=\"1\" /><c/>", "r(p(a,b{x=\"1\" },c))"},
        {"<a x=\"1\"/ ld=\"0\"><b/>", "r(p(a{x=\"1\"},b))"},
        {"<a\"b/><c x=\"2\"/>", "r(p(a\"b,c{x=\"2\"}))"},
        {"<a><b>< ></a>", "r(p(a(b)))"},
        {"<a>< x/><b/>", "r(p(a,b))"},
        {"<a x=\"" + pad + "\">< x/><b/>", "r(p(a{x=\"" + pad + "\"},b))"},
        {"<a></a/>", "invalid"},
        {"<a><!x/></a>", "r(p(a(!x)))"},
        {"<a x=\"1/>", "invalid"},
        {"<a x=\"1\"<b/>", "invalid"},
        {"<a></b>", "invalid"},
        {"<a><b></a></b>", "invalid"},
        {"<a x=\"" + pad + "<\"/>", "invalid"},
    };
    for (const Case& c : cases) {
        const std::string doc = kHeader + "<r><p  ld=\"0\">" + c.Body + "</p></r>";
        {
            // Checks the expected text itself first: a full read drops the marker and keeps the
            // children, so it shows what the skipping loads must agree with.
            TfrxXMLDocument full;
            TMemoryStream s(doc);
            std::string got;
            try {
                full.LoadFromStream(s);
                got = Describe(full.Root());
            } catch (const TfrxInvalidXMLException&) {
                got = "invalid";
            }
            EXPECT_EQ(got, c.Want) << c.Body;
        }
        // SIZE_MAX takes the depth limit out of play; this test is about syntax.
        EXPECT_EQ(ReadInPlace(doc, SIZE_MAX), c.Want) << c.Body;
        EXPECT_EQ(ReadMarked(std::make_unique<TPieceStream>(doc), SIZE_MAX), c.Want) << c.Body;
    }
    // The data ending inside the marked element closes it; inside a tag it fails.
    for (const std::string& cut : {std::string("<a><b/>"), std::string("<a><b x=\"1\"")}) {
        const std::string doc = kHeader + "<r><p  ld=\"0\">" + cut;
        // The first piece stops after a finished tag and the second in the middle of one.
        const std::string want = cut.back() == '>' ? "r(p(a(b)))" : "invalid";
        EXPECT_EQ(ReadInPlace(doc, SIZE_MAX), want) << cut;
        EXPECT_EQ(ReadMarked(std::make_unique<TPieceStream>(doc), SIZE_MAX), want) << cut;
    }
}

// Elements of the shapes prepared pages and templates have, with what may
// stand between tags.
void Generate(std::mt19937& Rng, int Depth, std::string& Out) {
    static const char* const names[] = {"b1", "m1", "m22", "Ab", "TfrxMemoView"};
    static const char* const values[] = {"0", "Row 7", "a/b", "x=\"", "", " ", "&#34;q&#34;", "1,5"};
    static const char* const between[] = {"", "", "", " ", "\r\n  ", "text > t", "<!-- c <x> \" -- -->"};
    const int children = static_cast<int>(Rng() % 6);
    for (int i = 0; i < children; ++i) {
        Out += between[Rng() % 7];
        const std::string name = names[Rng() % 5];
        Out += "<" + name;
        for (int a = static_cast<int>(Rng() % 3); a > 0; --a) {
            const std::string v = values[Rng() % 8];
            // The value holding a raw quote would make the document invalid, so that attribute is
            // left out.
            if (v.find('"') == std::string::npos) Out += std::string(" x") + char('a' + a) + "=\"" + v + "\"";
        }
        // Markers also land inside the marked element of the test, so a reload can bring in items
        // that are themselves unloaded.
        if (Rng() % 8 == 0) Out += "  ld=\"0\"";
        // At depth 0 elements are written empty, which bounds the recursion.
        if (Depth == 0 || Rng() % 3 == 0) {
            Out += Rng() % 4 ? "/>" : " />";
            continue;
        }
        Out += Rng() % 5 ? ">" : " >";
        Generate(Rng, Depth - 1, Out);
        std::string end = name;
        // Flipping bit 0x20 changes the case of the first letter, b1 to B1 or Ab to ab. End names
        // are matched ignoring case, so the document stays valid.
        if (Rng() % 4 == 0) end[0] = static_cast<char>(end[0] ^ 0x20);
        Out += "</" + end + (Rng() % 6 ? ">" : " >");
    }
}

TEST(XmlPartial, ScanLevelsAreThoseTheProcessorHas) {
    SetXMLScan(TXMLScan::AVX512);
    // Asking for more than the processor offers settles on the best level it has and does not
    // fail.
    EXPECT_EQ(XMLScan(), XMLBestScan());
    SetXMLScan(TXMLScan::Scalar);
    EXPECT_EQ(XMLScan(), TXMLScan::Scalar);
    SetXMLScan(XMLBestScan());
#if defined(__x86_64__)
    // SSE2 is part of the x86-64 base instruction set, so it can be expected on such processors.
    EXPECT_GE(XMLBestScan(), TXMLScan::SSE2);
#endif
}

// Documents of many blocks, whole and with one byte added or taken away.
TEST(XmlPartial, SkippingAgreesWithReadingOnGeneratedDocuments) {
    // A fixed seed makes a failing round fail again with the same document.
    std::mt19937 rng(20261218);
    for (int round = 0; round < 400; ++round) {
        std::string body;
        while (body.size() < 3000) Generate(rng, 4, body);
        // Odd rounds damage the body by one byte: two times in three a character that matters to
        // the syntax is inserted, otherwise a byte is removed. The result may still be valid, so
        // the expected answer is taken from a full read and not assumed to be a refusal.
        if (round % 2) {
            const size_t at = rng() % body.size();
            static const char extra[] = "<>\"/ -!";
            if (rng() % 3) body.insert(at, 1, extra[rng() % 7]);
            else body.erase(at, 1);
        }
        // The element q after the marked one shows whether reading goes on at the right place once
        // the skipping ends.
        const std::string doc = kHeader + "<r><p  ld=\"0\">" + body + "</p><q/></r>";
        TfrxXMLDocument full;
        TMemoryStream s(doc);
        std::string want;
        try {
            full.LoadFromStream(s);
            want = Describe(full.Root());
        } catch (const TfrxInvalidXMLException&) {
            want = "invalid";
        }
        ASSERT_EQ(ReadInPlace(doc, SIZE_MAX), want) << doc;
        ASSERT_EQ(ReadMarked(std::make_unique<TPieceStream>(doc), SIZE_MAX), want) << doc;
    }
}

TEST(XmlPartial, SkippedElementsNestNoDeeperThanTheLimit) {
    const std::string two = kHeader + "<r><p  ld=\"0\"><a><b/></a></p></r>";
    const std::string three = kHeader + "<r><p  ld=\"0\"><a><b><c/></b></a></p></r>";
    for (int inPlace = 0; inPlace < 2; ++inPlace) {
        auto read = [&](const std::string& s, size_t limit) {
            return inPlace ? ReadInPlace(s, limit) : ReadMarked(std::make_unique<TPieceStream>(s), limit);
        };
        // The limit counts levels below the marked element: a and b make two, and c would be a
        // third. The root and p do not count.
        EXPECT_EQ(read(two, 2), "r(p(a(b)))");
        EXPECT_EQ(read(three, 2), "invalid");
        EXPECT_EQ(read(three, 3), "r(p(a(b(c))))");
    }
}

// Long runs of children at every level, so that whole blocks are checked at once.
TEST(XmlPartial, DepthLimitHoldsAcrossLongBlocks) {
    std::string run;
    // Twenty empty siblings make the text between two changes of depth much longer than a 64-byte
    // block.
    for (int i = 0; i < 20; ++i) run += "<m1 u=\"Row " + std::to_string(i) + "\"/>";
    for (int depth = 1; depth <= 4; ++depth) {
        std::string body, want = "r(p(";
        for (int d = 0; d < depth; ++d) body += "<b1 t=\"" + std::to_string(d) + "\">" + run;
        // Each level has a run after its start tag and another before its end tag, so the depth is
        // tested on the way down and on the way up.
        for (int d = 0; d < depth; ++d) body += run + "</b1>";
        const std::string doc = kHeader + "<r><p  ld=\"0\">" + body + "</p></r>";
        for (int inPlace = 0; inPlace < 2; ++inPlace) {
            auto read = [&](size_t limit) {
                return inPlace ? ReadInPlace(doc, limit) : ReadMarked(std::make_unique<TPieceStream>(doc), limit);
            };
            // The runs sit one level below the deepest element.
            EXPECT_EQ(read(static_cast<size_t>(depth)), "invalid") << depth;
            EXPECT_NE(read(static_cast<size_t>(depth + 1)), "invalid") << depth;
        }
    }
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
    // No file is created until something is really swapped out.
    EXPECT_TRUE(doc.TempFileName().empty());

    page->SetSwappable(true);
    other->SetSwappable(true);
    doc.SwapOutItem(page);
    doc.SwapOutItem(other);
    EXPECT_FALSE(page->InMemory());
    EXPECT_EQ(page->Count(), 0);
    // The second item was written behind the first, so both copies are in the file at the same
    // time.
    EXPECT_EQ(other->StreamPos() > page->StreamPos(), true);
    const std::string temp = doc.TempFileName();
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(Exists(temp));

    // Reloaded in the opposite order to the swapping: each item goes by its own position, not by
    // where the last read ended.
    doc.ReloadItem(other);
    EXPECT_EQ(Describe(other), "page(b)");
    doc.ReloadItem(page);
    EXPECT_EQ(Describe(page), "page{n=\"1\"}(a,t{t=\"x&#13;&#10;y\"})");
    EXPECT_EQ(page->Items(1)->Prop("t"), "x\r\ny");

    // Swapped out again after a change, the newer copy is the one read back.
    page->Items(0)->SetName("changed");
    doc.SwapOutItem(page);
    // Saving reads the page back from the temporary file for the output and leaves it unloaded, as
    // the check two lines down confirms.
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
        // The earlier item went away with the tree that the load replaced, so the pointer has to
        // be set again before use.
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
    // A folder is taken with or without a trailing slash. A missing folder or an empty setting
    // does not stop the swapping; the file is then created somewhere else.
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
    // From here on p has its copy in the temporary file while q is still waiting in the loaded
    // stream. Each must be read from its own source, since a position in one means nothing in the
    // other.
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
    // The inner item goes out first, so its leaf exists only in the temporary file when the outer
    // one is written. Writing the outer item has to fetch the leaf from there, or it would be
    // lost.
    doc.SwapOutItem(inner);
    doc.SwapOutItem(outer);
    doc.ReloadItem(outer);
    ASSERT_EQ(outer->Count(), 1);
    // The inner item is looked up again because swapping out its parent removed the old object. It
    // comes back with its leaf, without a reload of its own.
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
    // The unloaded items still have their data in this file, so writing over it would destroy what
    // the save needs to read. Clear drops those items and releases the file.
    EXPECT_THROW(doc.SaveToFile(path), EFCreateError);
    doc.SaveToFile(copy);
    EXPECT_EQ(ReadFileBytes(copy), kHeader + kPages);
    doc.Clear();
    doc.SaveToFile(path);  // no longer held
    std::remove(path.c_str());
    std::remove(copy.c_str());
}

// Builds depth levels of one element, the root included. The root text is put directly behind the
// name, so it has to bring its own leading spaces.
std::string Nested(int depth, bool closed, const char* rootText = "") {
    std::string s = kHeader + "<a" + rootText + ">";
    for (int i = 1; i < depth; ++i) s += "<a>";
    if (closed)
        for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

int Depth(const TfrxXMLItem* item) {
    // Counts the item itself and follows first children, which is enough where each level has one
    // child. A loop and not recursion, because the chains below are 200000 long.
    int d = 1;
    while (item->Count()) {
        item = item->Items(0);
        ++d;
    }
    return d;
}

// One call per level could run out of stack at this depth, so loading, saving, skipping,
// reloading, swapping and clearing are each tried on the long chain.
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
    // Compared as a plain condition so that a failure does not print two strings of more than a
    // megabyte.
    EXPECT_TRUE(Save(doc) == written);

    TMemoryStream open(Nested(depth, false));
    doc.LoadFromStream(open);
    EXPECT_EQ(Depth(doc.Root()), depth);

    // The wrong end tag comes after all the levels were opened, so the error arises with the whole
    // chain in place. The next load has to replace that leftover tree.
    TMemoryStream bad(Nested(depth, false) + "</b>");
    EXPECT_THROW(doc.LoadFromStream(bad), TfrxInvalidXMLException);

    // Under a marked root the levels are only checked.
    LoadPartial(doc, Nested(depth, true, "  ld=\"0\""));
    EXPECT_EQ(doc.Root()->Count(), 0);
    doc.ReloadItem(doc.Root());
    EXPECT_EQ(Depth(doc.Root()), depth);

    // Marks the innermost item, so the copy swapped out below has a marker at its very bottom; the
    // depth after the reload must not change because of it.
    TfrxXMLItem* item = doc.Root();
    while (item->Count()) item = item->Items(0);
    item->SetSwappable(true);
    doc.SwapOutItem(doc.Root()->Items(0)->Items(0));  // not swappable: nothing
    doc.Root()->Items(0)->SetSwappable(true);
    // Swapping out removes everything below this item, so the pointer to the innermost one must
    // not be used afterwards.
    doc.SwapOutItem(doc.Root()->Items(0));
    doc.ReloadItem(doc.Root()->Items(0));
    EXPECT_EQ(Depth(doc.Root()), depth);
    doc.Clear();
}

}  // namespace
