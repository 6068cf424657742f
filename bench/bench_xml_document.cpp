// Reading, writing and attribute lookups of an XML document shaped like a
// large prepared report: 200,000 elements of 6 to 12 attributes (~50 MB).
#include <malloc.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/bench_data.h"
#include "platform/stream.h"
#include "report/storage/xml_document.h"

namespace {

std::string MakeDocument(int elements) {
    // The fixed seed gives the same document on every run of one build, so figures from separate
    // runs can be compared.
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Character references are written out here because SetText is given the attributes as
    // finished XML text. The ten entries match the index range 0 to 9 used below.
    const char* words[] = {"Итого", "amount", "Customer", "&#13;&#10;", "&#34;quoted&#34;", "12,50",
                           "Arial", "Total &#38; tax", "Москва", "page"};
    // Adds whole words until the text has at least n bytes, so it can run past n by part of a
    // word. Cutting it to length could split a reference or a multi-byte letter.
    auto text = [&](int n) {
        std::string s;
        while (static_cast<int>(s.size()) < n) {
            if (!s.empty()) s += ' ';
            s += words[pick(0, 9)];
        }
        return s;
    };
    TfrxXMLDocument doc;
    doc.SetIndented(true);
    TfrxXMLItem* root = doc.Root();
    root->SetName("preparedreport");
    root->SetText("Version=\"6.0\"");
    // A page and its 99 children make 100 elements.
    const int perPage = 99;
    TfrxXMLItem* page = nullptr;
    // Starts at 1 because the root is an element too, and each turn adds exactly one, either a
    // page or a child. For 200000 that gives 2000 pages and 197999 children, the last page having
    // 98.
    for (int i = 1; i < elements; ++i) {
        if (!page || page->Count() == perPage) {
            page = root->Add();
            page->SetName("TfrxReportPage");
            page->SetText("Name=\"Page" + std::to_string(i) + "\" PaperWidth=\"210\" PaperHeight=\"297\" "
                          "LeftMargin=\"10\" TopMargin=\"10\" Orientation=\"poPortrait\"");
            continue;
        }
        TfrxXMLItem* memo = page->Add();
        // Zero is one of four values, so about a quarter of the children are lines.
        memo->SetName(pick(0, 3) ? "TfrxMemoView" : "TfrxLineView");
        std::string t = "Name=\"Memo" + std::to_string(i) + "\" Left=\"" + std::to_string(pick(0, 700)) +
                        "\" Top=\"" + std::to_string(pick(0, 1000)) + ",5\" Width=\"" + std::to_string(pick(10, 300)) +
                        "\" Height=\"18,89765\" Font.Name=\"Arial\"";
        // Takes this many names from the front of the list, so an element never repeats an
        // attribute. The upper bound of 6 equals the length of the list.
        int extra = pick(0, 6);
        const char* names[] = {"Font.Height", "Font.Style", "Frame.Typ", "HAlign", "VAlign", "DisplayFormat.Kind"};
        for (int k = 0; k < extra; ++k) t += std::string(" ") + names[k] + "=\"" + std::to_string(pick(0, 20)) + "\"";
        t += " Text=\"" + text(pick(40, 200)) + "\"";
        memo->SetText(t);
    }
    TMemoryStream out;
    doc.SaveToStream(out);
    return out.Data();
}

// The same count sixteen bytes at a time: what memory bandwidth allows.
size_t CountVectorised(const std::string& s) {
    size_t n = 0, i = 0;
#ifdef __SSE2__
    // The comparison sets every matching byte to all ones, the mask keeps one bit per byte and the
    // population count adds them up. With '<' at bytes 0 and 5 the mask is 0x21, which counts as
    // 2.
    const __m128i lt = _mm_set1_epi8('<');
    for (; i + 16 <= s.size(); i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        n += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lt)))));
    }
#endif
    // Continues where the blocks stopped: for 35 bytes it counts the last 3. Without SSE2, i is
    // still 0 and this loop counts the whole text.
    for (; i < s.size(); ++i) n += s[i] == '<';
    return n;
}

// Counts the given item as well as everything below it, so the result for the root can be compared
// directly with the requested number of elements.
int CountElements(const TfrxXMLItem* root) {
    int n = 1;
    for (int i = 0; i < root->Count(); ++i) n += CountElements(root->Items(i));
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int elements = argc > 1 ? std::atoi(argv[1]) : 200000;
    std::string file = MakeDocument(elements);
    std::printf("document: %d elements, %.1f MB\n", elements, file.size() / 1e6);

    // Baseline: one pass over the same bytes that counts '<'.
    volatile size_t sink = 0;
    // The result goes to a volatile variable, so the compiler can't leave out a loop whose count
    // is otherwise unused.
    double pass = Best(7, [&] {
        size_t n = 0;
        for (char c : file) n += c == '<';
        sink = n;
    });
    double vpass = Best(7, [&] { sink = CountVectorised(file); });
    std::printf("%-44s %10.2f ms  (%.2f GB/s)\n", "baseline: count '<' byte by byte", pass * 1e3,
                file.size() / pass / 1e9);
    std::printf("%-44s %10.2f ms  (%.2f GB/s)\n", "second baseline: the count, vectorised", vpass * 1e3,
                file.size() / vpass / 1e9);

    // Each load into a fresh document; freeing is not timed.
    double read = 1e100;
    for (int run = 0; run < 5; ++run) {
        TfrxXMLDocument doc;
        read = std::min(read, Seconds([&] {
            TBufferStream s(file.data(), static_cast<int64_t>(file.size()));
            doc.LoadFromStream(s);
        }));
    }

    TfrxXMLDocument doc;
    // Taken after the empty document is constructed, so the difference covers what loading adds.
    // The stream is gone by the second reading because its block has ended.
    size_t heapBefore = mallinfo2().uordblks;
    {
        TBufferStream s(file.data(), static_cast<int64_t>(file.size()));
        doc.LoadFromStream(s);
    }
    size_t heapAfter = mallinfo2().uordblks;
    if (CountElements(doc.Root()) != elements) std::printf("READ %d ELEMENTS\n", CountElements(doc.Root()));

    // The file was written with indentation, so the loaded document needs the same setting for the
    // comparison of the texts to match.
    doc.SetIndented(true);
    TMemoryStream out;
    // Room for the whole output is set aside before the timing, with some to spare.
    out.Data().reserve(file.size() + 4096);
    double write = Best(5, [&] {
        // Emptied before each save, so the stream ends up holding one copy for the comparison
        // below.
        out.Clear();
        doc.SaveToStream(out);
    });
    if (out.Data() != file) std::printf("WRITTEN TEXT DIFFERS FROM THE FILE\n");

    double readProps = 1e100;
    size_t found = 0;
    for (int run = 0; run < 3; ++run) {
        TfrxXMLDocument d;
        readProps = std::min(readProps, Seconds([&] {
            TBufferStream s(file.data(), static_cast<int64_t>(file.size()));
            d.LoadFromStream(s);
            // Reset in each run, so the total covers a single walk over the tree.
            found = 0;
            TfrxXMLItem* root = d.Root();
            for (int p = 0; p < root->Count(); ++p) {
                TfrxXMLItem* page = root->Items(p);
                found += page->Prop("Name").size();
                for (int i = 0; i < page->Count(); ++i) {
                    TfrxXMLItem* item = page->Items(i);
                    // Adding up the lengths makes use of every looked-up value. Pages are asked
                    // for their name alone, their children for three attributes.
                    found += item->Prop("Name").size() + item->Prop("Top").size() + item->Prop("Text").size();
                }
            }
        }));
    }
    sink = found;

    std::printf("%-44s %10.2f ms\n", "read into a tree", read * 1e3);
    std::printf("%-44s %10.2f ms\n", "write (indented)", write * 1e3);
    std::printf("%-44s %10.2f ms\n", "read + Prop of three attributes per element", readProps * 1e3);
    PrintRatio("read vs count pass", read, pass, 6);
    PrintRatio("write vs count pass", write, pass, 4);
    std::printf("%-44s %10.4f s  baseline %10.4f s  ratio %6.2f\n", "read + 3 Prop lookups vs count pass", readProps,
                pass, readProps / pass);
    std::printf("%-44s %10.4f s  baseline %10.4f s  ratio %6.2f\n", "read vs vectorised count", read, vpass,
                read / vpass);
    std::printf("%-44s %10.4f s  baseline %10.4f s  ratio %6.2f\n", "write vs vectorised count", write, vpass,
                write / vpass);
    // The subtraction is done on unsigned values before the conversion, so it relies on the heap
    // having grown during the load.
    double mem = static_cast<double>(heapAfter - heapBefore);
    std::printf("%-44s %10.1f MB  file %10.1f MB  ratio %6.2f\n", "tree memory vs file size", mem / 1e6,
                file.size() / 1e6, mem / file.size());
    return 0;
}
