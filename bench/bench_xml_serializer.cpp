// Reading and writing a large template through the serializer: pages of
// bands of memos with nested font and frame objects, about 20,000 objects.
// Figures are ratios to loading the same file as a bare XML document.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_data.h"
#include "platform/stream.h"
#include "report/storage/xml_document.h"
#include "report/storage/xml_serializer.h"
#include "tests/support/report_model/report_model.h"

namespace {

using namespace testmodel;

// Each page brings 1 + bands + bands * memos objects: with 25 bands of 40 memos that is 1026, or
// 20520 for the default 20 pages. One counter numbers all kinds, so no two of them share a name.
std::unique_ptr<TTestReport> MakeReport(int pages, int bandsPerPage, int memosPerBand) {
    auto report = std::make_unique<TTestReport>();
    report->SetName("Report");
    int n = 0;
    for (int p = 0; p < pages; ++p) {
        auto* page = TfrxComponent::Create<TTestPage>(report.get());
        page->SetName("Page" + std::to_string(++n));
        for (int b = 0; b < bandsPerPage; ++b) {
            auto* band = TfrxComponent::Create<TTestBand>(page);
            band->SetName("Band" + std::to_string(++n));
            band->SetTop(20.0 * b);
            band->SetHeight(18.89765);
            for (int m = 0; m < memosPerBand; ++m) {
                auto* memo = TfrxComponent::Create<TTestMemo>(band);
                memo->SetName("Memo" + std::to_string(++n));
                memo->SetLeft(75.59055 * m);
                memo->SetWidth(75.59055);
                memo->SetHeight(18.89765);
                memo->Font.Name = "Times New Roman";
                // Style and alignment both cycle through 0 to 3 with the memo's index, so
                // neighbouring memos differ and the pattern repeats every four.
                memo->Font.Style = static_cast<uint8_t>(m % 4);
                memo->Frame.Typ = 15;
                memo->HAlign = static_cast<THAlign>(m % 4);
                memo->DataField = "amount";
                // The quotes and the Cyrillic letters mean that the writer has to encode this text
                // and the reader has to restore it.
                memo->Memo.SetText(u"[Dset_orders.\"amount\"] руб.");
            }
        }
    }
    return report;
}

// Uses a new stream and serializer for each call and returns the text as a string of its own. The
// write figure includes all of this.
std::string Save(TfrxComponent* root) {
    TMemoryStream ms;
    TfrxXMLSerializer s(&ms);
    s.WriteTree(root);
    return ms.Data();
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 20;
    // Done once before the timings, so registering the classes isn't charged to a run.
    RegisterTestClasses();
    auto report = MakeReport(pages, 25, 40);
    const int objects = static_cast<int>(report->AllObjects().size());
    const std::string xml = Save(report.get());
    std::printf("template: %d objects, %.1f MB\n", objects, static_cast<double>(xml.size()) / 1e6);

    const int runs = 5;
    // Copies the text into a stream and parses it, the same input step as in the read below, so
    // the ratio shows what building the objects adds.
    const double load = Best(runs, [&] {
        TMemoryStream ms(xml);
        TfrxXMLDocument doc;
        doc.LoadFromStream(ms);
    });
    // Declared outside the lambda, so the tree from the last run is still there for the round-trip
    // check.
    std::unique_ptr<TTestReport> loaded;
    const double read = Best(runs, [&] {
        loaded.reset();  // freeing the previous tree is not part of the reading
        loaded = std::make_unique<TTestReport>();
        loaded->SetName("Report");
        TMemoryStream ms(xml);
        TfrxXMLSerializer s(&ms);
        s.ReadTree(loaded.get());
        // Reports the first error and carries on, so the times are printed even if the reading was
        // incomplete.
        if (!s.Errors().empty()) std::printf("error: %s\n", s.Errors()[0].c_str());
    });
    // Saving the tree again must give the same bytes, which would reveal a property lost or
    // changed by the reading.
    if (Save(loaded.get()) != xml) std::printf("warning: the tree read back saves differently\n");
    const double write = Best(runs, [&] { (void)Save(report.get()); });

    std::printf("XML document load                 %8.1f ms\n", load * 1e3);
    // Seconds are scaled to microseconds and shared among the objects: 51.3 ms for 20520 objects
    // is 2.5 us each.
    std::printf("ReadTree (with the XML load)      %8.1f ms  %6.2f us an object\n", read * 1e3, read * 1e6 / objects);
    std::printf("WriteTree                         %8.1f ms  %6.2f us an object\n", write * 1e3, write * 1e6 / objects);
    std::printf("ReadTree vs XML document load     ratio %6.2f\n", read / load);
    std::printf("WriteTree vs XML document load    ratio %6.2f\n", write / load);
    return 0;
}
