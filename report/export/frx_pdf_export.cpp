/*
 * Turns prepared pages into one PDF in two passes: the pages are drawn into a temporary file,
 * which is then copied to the output with its bookmarks, links and identifier. BeginFile comes
 * first, then AddPage for the listed pages in list order, then EndFile; the state between them
 * lives in one object that EndFile or DropFile destroys. Links are gathered as pages are drawn,
 * bookmarks at the end. The output stream is written to only in EndFile, so a stop or an error
 * while drawing leaves it untouched.
 */
#include "report/export/frx_pdf_export.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/file_io.h"
#include "platform/graphics/canvas.h"
#include "platform/number_format.h"
#include "platform/stream.h"
#include "report/engine/frx_preview_pages.h"
#include "report/export/pdf_deterministic.h"
#include "report/export/pdf_navigation.h"
#include "report/model/frx_report.h"
#include "report/storage/xml_swap_file.h"
#include "report/model/frx_page.h"
#include "report/model/frx_view.h"

namespace {

// Report units are 1/96 inch and PDF points 1/72 inch, so 96 units make 72 points.
constexpr double kPointsPerUnit = 72.0 / 96.0;

class TNavigationBuilder {
public:
    TNavigationBuilder(TfrxPreviewPages& Pages, const std::vector<int>& List) : FPages(Pages) {
        // emplace keeps the first entry, so a page listed twice is reached at its first place: for
        // the list 4, 2, 4 page 4 maps to 0.
        for (size_t i = 0; i < List.size(); ++i) FOutputOf.emplace(List[i], static_cast<int>(i));
    }
    std::vector<TPdfBookmark> Bookmarks;
    std::vector<TPdfLink> Links;

    // A store position (page, top in units below the top margin) in the file.
    TPdfDestination Destination(int Page, Extended Top) {
        auto it = FOutputOf.find(Page);
        if (it == FOutputOf.end()) return {};
        // With a top margin of 48 units and Top at 96 this gives (48 + 96) * 0.75 = 108 points
        // below the paper's upper edge.
        return {it->second, static_cast<double>((TopMargin(Page) + Top) * kPointsPerUnit)};
    }

    void AddOutline() {
        TfrxOutline& outline = *FPages.Outline();
        // The walk moves the outline's own cursor, so it starts from the root and puts the cursor
        // back there afterwards.
        outline.LevelRoot();
        AddOutlineLevel(outline, Bookmarks, 0);
        outline.LevelRoot();
    }

    // The views of the page just drawn that carry a URL.
    void AddLinks(int Index, int OutputPage) {
        TfrxReportPage* page = FPages.PageAt(Index);
        if (!page) return;
        // Index counts from 0, so with mirrored margins the second, fourth and later even pages
        // have left and right swapped.
        const bool mirror = page->MirrorMargins && Index % 2 == 1;
        const Extended left = (mirror ? page->RightMargin : page->LeftMargin) * fr01cm;
        const Extended top = page->TopMargin * fr01cm;
        // Pushed in reverse so that the stack gives the children back in their own order, a parent
        // before what it holds.
        std::vector<TfrxComponent*> stack(page->Children().rbegin(), page->Children().rend());
        while (!stack.empty()) {
            TfrxComponent* c = stack.back();
            stack.pop_back();
            // A hidden component takes its whole subtree with it; a view that is merely not
            // printable loses just its own link.
            if (!c->Visible()) continue;
            auto* v = dynamic_cast<TfrxView*>(c);
            if (v && !v->URL.empty() && v->Printable) {
                TPdfLink l;
                l.Page = OutputPage;
                l.Left = static_cast<double>((left + v->AbsLeft()) * kPointsPerUnit);
                l.Top = static_cast<double>((top + v->AbsTop()) * kPointsPerUnit);
                l.Right = l.Left + static_cast<double>(v->Width() * kPointsPerUnit);
                l.Bottom = l.Top + static_cast<double>(v->Height() * kPointsPerUnit);
                if (Target(v->URL, l)) Links.push_back(l);
            }
            stack.insert(stack.end(), c->Children().rbegin(), c->Children().rend());
        }
    }

private:
    // "@N" a page, "#name" an anchor, anything else a URI.
    bool Target(const AnsiString& URL, TPdfLink& l) {
        if (URL[0] == '@') {
            int32_t n = 0;
            if (!TryStrToInt(URL.substr(1), n)) return false;
            // A number past either end goes to the nearest page: "@99" in a report of 10 pages
            // means page 10.
            n = std::clamp(n, 1, std::max(1, FPages.Count()));
            // The negative margin cancels the one Destination adds, so the link leads to the very
            // top of the page.
            l.Dest = Destination(n - 1, -TopMargin(n - 1));
            return l.Dest.Page >= 0;
        }
        if (URL[0] == '#') {
            TfrxXMLItem* anchors = FPages.Document()->Root()->FindItem("anchors");
            // Searched from the end, so the last of several anchors with the same text wins.
            // Without an "anchors" item the loop does not start.
            for (int i = anchors ? anchors->Count() - 1 : -1; i >= 0; --i) {
                TfrxXMLItem* a = anchors->Items(i);
                if (!SameText(a->Prop("text"), URL.substr(1))) continue;
                int32_t page = 0, top = 0;
                if (!TryStrToInt(a->Prop("page"), page) || !TryStrToInt(a->Prop("top"), top)) return false;
                l.Dest = Destination(page, top);
                return l.Dest.Page >= 0;
            }
            return false;
        }
        l.URI = PdfURIText(AnsiToUtf8(URL));
        return true;
    }

    // Margins are remembered by page, as many links and bookmarks may ask for the same one. A page
    // number outside the report counts as having no margin.
    Extended TopMargin(int Page) {
        auto it = FTopMargin.find(Page);
        if (it != FTopMargin.end()) return it->second;
        TfrxReportPage* p = Page >= 0 && Page < FPages.Count() ? FPages.PageAt(Page) : nullptr;
        const Extended m = p ? p->TopMargin * fr01cm : 0;
        FTopMargin.emplace(Page, m);
        return m;
    }

    // Reads the level the outline's cursor stands on and goes down into each item in turn. An item
    // joins the list only after its children are filled in, because it is moved there.
    void AddOutlineLevel(TfrxOutline& outline, std::vector<TPdfBookmark>& into, int depth) {
        for (int i = 0; i < outline.Count(); ++i) {
            AnsiString text;
            int page = 0, top = 0;
            outline.GetItem(i, text, page, top);
            TPdfBookmark b{AnsiToUtf8(text), Destination(page, top), {}};
            TfrxXMLItem* saved = outline.CurItem();
            outline.LevelDown(i);
            // Files come from outside: a nesting that deep is cut, not followed.
            if (depth < 64) AddOutlineLevel(outline, b.Dest.Page >= 0 ? b.Children : into, depth + 1);
            outline.LevelUp();
            if (outline.CurItem() != saved) outline.LevelRoot();
            // An item on a page left out gives its place to its children.
            if (b.Dest.Page >= 0) into.push_back(std::move(b));
        }
    }

    TfrxPreviewPages& FPages;
    std::map<int, int> FOutputOf;  // store page: its first place in the file
    std::map<int, Extended> FTopMargin;
};

}  // namespace

struct TfrxPDFExport::TState {
    TState(TfrxPreviewPages& Pages, const std::vector<int>& List) : Nav(Pages, List) {}
    ~TState() {
        // The order matters: the document writes into Drawn, so it goes first, and the file is
        // closed before it is removed.
        Pdf.reset();
        Drawn.reset();
        if (!DrawnName.empty()) std::remove(DrawnName.c_str());
    }
    TNavigationBuilder Nav;
    std::string DrawnName;
    std::unique_ptr<TStream> Drawn;
    std::unique_ptr<TPdfDocument> Pdf;
    // Not owned; it has to live until EndFile has written to it.
    TStream* Out = nullptr;
    // Pages drawn so far, which is also the place in the file, from 0, of the page being drawn.
    int Output = 0;
};

TfrxPDFExport::TfrxPDFExport(TfrxPreviewPages& Pages) : TfrxCustomExport(Pages) {}
// Defined here, where TState is complete: unique_ptr cannot delete a type that is only declared.
TfrxPDFExport::~TfrxPDFExport() = default;

namespace {

std::pair<double, double> PaperOf(TfrxPreviewPages& Pages, int Index) {
    Extended w = 0, h = 0;
    if (!Pages.PaperSizeMM(Index, w, h) || w <= 0 || h <= 0)
        throw EfrxExportError("Page " + IntToStr(Index + 1) + " has no paper size");
    return {static_cast<double>(w), static_cast<double>(h)};
}

}  // namespace

void TfrxPDFExport::BeginFile(TStream& Out, const std::vector<int>& List) {
    if (List.empty()) throw EfrxExportError("The report has no pages");
    FState = std::make_unique<TState>(FPages, List);
    FState->Out = &Out;
    // Qt's file goes to a temporary file first, which qpdf then reads as it
    // needs: a long report is never held in memory as a whole file.
    FState->Drawn = CreateXMLSwapFile(FPages.Report() ? FPages.Report()->EngineOptions()->TempDir : std::string(),
                                      FState->DrawnName);
    // The document opens with its first page already there, so the first listed page's paper is
    // needed now, and AddPage starts a new page only from the second on.
    const auto [w0, h0] = PaperOf(FPages, List[0]);
    FState->Pdf = std::make_unique<TPdfDocument>(*FState->Drawn, w0, h0, Dpi);
    if (!Title.empty()) FState->Pdf->SetTitle(Title);
}

void TfrxPDFExport::AddPage(int Index) {
    if (!FState) throw EfrxExportError("The PDF file is not begun");
    if (FState->Output > 0) {
        const auto [w, h] = PaperOf(FPages, Index);
        FState->Pdf->NewPage(w, h);
    }
    const Extended scale = Dpi / 96.0L;
    FPages.DrawPageTo(Index, FState->Pdf->Canvas(), scale, scale, 0, 0, true);
    if (Links) FState->Nav.AddLinks(Index, FState->Output);
    ++FState->Output;
}

void TfrxPDFExport::EndFile() {
    if (!FState) return;
    // The temporary file has to be complete and closed before it is read back by name below.
    FState->Pdf->Finish();
    FState->Pdf.reset();
    FState->Drawn.reset();  // flushed and closed
    if (Outline) FState->Nav.AddOutline();
    // Without bookmarks and links Qt's file needs only a few bytes changed,
    // not the rewrite that would hold all of its objects at once.
    const bool plain = FState->Nav.Bookmarks.empty() && FState->Nav.Links.empty();
    // When CopyPdfDeterministic returns false it has written nothing yet, so the full rewrite can
    // still go to the same stream.
    if (!plain || !CopyPdfDeterministic(FState->DrawnName, *FState->Out))
        AddPdfNavigationToFile(FState->DrawnName, FState->Nav.Bookmarks, FState->Nav.Links, *FState->Out);
    FState.reset();
}

void TfrxPDFExport::DropFile() { FState.reset(); }

bool TfrxPDFExport::Export(const std::string& FileName) {
    TAtomicFileStream file(FileName);
    if (!Export(static_cast<TStream&>(file))) return false;
    // Reached only after a complete export; a stop or an exception leaves without it.
    file.Commit();
    return true;
}

bool TfrxPDFExport::Export(TStream& Out) {
    const std::vector<int> list = SelectedPages();
    BeginFile(Out, list);
    try {
        for (size_t i = 0; i < list.size(); ++i) {
            if (!Continue()) {
                DropFile();
                return false;
            }
            AddPage(list[i]);
            Progress(list[i], static_cast<int>(i) + 1, static_cast<int>(list.size()));
        }
        EndFile();
    } catch (...) {
        // Destroying the state also removes the temporary file.
        DropFile();
        throw;
    }
    return true;
}

// --- as an export filter ---

TfrxPDFExportFilter::TfrxPDFExportFilter(TfrxPreviewPages& Pages) : Export(Pages) {}
TfrxPDFExportFilter::~TfrxPDFExportFilter() = default;

bool TfrxPDFExportFilter::Start() {
    // BeginFile throws for an empty list; an empty selection is answered here with false, before a
    // file is created.
    if (Selection().empty()) return false;
    FFile = std::make_unique<TAtomicFileStream>(FileName);
    Export.BeginFile(*FFile, Selection());
    return true;
}

// The pages drawn are those given to the constructor, so the argument is not used.
void TfrxPDFExportFilter::DrawPage(TfrxPreviewPages&, int Index) { Export.AddPage(Index); }

void TfrxPDFExportFilter::Finish() {
    const bool stopped = Report() && Report()->Terminated;
    if (Failed() || stopped || !FFile) {
        // Nothing half-written: the temporary file goes with the stream.
        Export.DropFile();
        FFile.reset();
        return;
    }
    try {
        Export.EndFile();
        FFile->Commit();
    } catch (...) {
        Export.DropFile();
        FFile.reset();
        throw;
    }
    FFile.reset();
}
