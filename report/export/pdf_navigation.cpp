/*
 * Rewrites a PDF through qpdf, adding an outline tree and link annotations on the way. Finish does
 * the work for both entry points, which differ only in whether the PDF comes from memory or from a
 * file. Places arrive in points measured down from a page's top and are turned into PDF
 * coordinates, which run upwards. Dates and metadata are removed, fonts get subset tags, and the
 * result goes straight to the output stream.
 */
#include "report/export/pdf_navigation.h"

// qpdf's newest pointer rules, without its transition warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

#include "platform/exception.h"
#include "platform/stream.h"

namespace {

class TStreamPipeline : public Pipeline {
public:
    // No next pipeline: this is the end of the chain, and what qpdf writes goes on to FOut at
    // once.
    explicit TStreamPipeline(TStream& Out) : Pipeline("PDF output", nullptr), FOut(Out) {}
    void write(unsigned char const* Data, size_t Len) override {
        FOut.WriteBuffer(Data, static_cast<int64_t>(Len));
    }
    // There is nothing buffered to flush, and closing the stream is left to its owner.
    void finish() override {}

private:
    TStream& FOut;
};

struct TPageBox {
    QPDFObjectHandle Object;
    double Left = 0, Top = 0;  // the media box's top-left corner
};

class TNavigation {
public:
    // Pages are kept in file order, so a destination's or link's page number is an index into
    // FPages. The corner is stored because a media box need not start at 0.
    explicit TNavigation(QPDF& Pdf) : FPdf(Pdf) {
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(Pdf).getAllPages()) {
            const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
            FPages.push_back({page.getObjectHandle(), box.llx, box.ury});
        }
    }
    bool Valid(const TPdfDestination& d) const { return d.Page >= 0 && d.Page < static_cast<int>(FPages.size()); }

    QPDFObjectHandle Destination(const TPdfDestination& d) const {
        const TPageBox& p = FPages[static_cast<size_t>(d.Page)];
        QPDFObjectHandle a = QPDFObjectHandle::newArray();
        a.appendItem(p.Object);
        a.appendItem(QPDFObjectHandle::newName("/XYZ"));
        // The nulls for left and zoom tell the reader to keep its present values; only the height
        // is set. With the page's top at 842 and d.Top at 100 the height is 742.
        a.appendItem(QPDFObjectHandle::newNull());
        a.appendItem(QPDFObjectHandle::newReal(p.Top - d.Top, 2));
        a.appendItem(QPDFObjectHandle::newNull());
        return a;
    }

    // The items under Parent; the number of items below it, all open.
    int AddBookmarks(QPDFObjectHandle Parent, const std::vector<TPdfBookmark>& Items, int Depth) {
        std::vector<QPDFObjectHandle> made;
        int total = 0;
        for (const TPdfBookmark& b : Items) {
            // An item without a valid page is skipped together with its children.
            if (!Valid(b.Dest)) continue;
            // Indirect, because parent, siblings and children point at each other and only
            // references can form such loops.
            QPDFObjectHandle o = FPdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            o.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(b.Title));
            o.replaceKey("/Parent", Parent);
            o.replaceKey("/Dest", Destination(b.Dest));
            // Outlines come from files: a nesting that deep is cut.
            const int below = Depth < 64 ? AddBookmarks(o, b.Children, Depth + 1) : 0;
            if (below > 0) o.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
            if (!made.empty()) {
                made.back().replaceKey("/Next", o);
                o.replaceKey("/Prev", made.back());
            }
            made.push_back(o);
            // The item itself and all below it: one with two childless children has a count of 2
            // and adds 3 to its parent's.
            total += 1 + below;
        }
        if (!made.empty()) {
            Parent.replaceKey("/First", made.front());
            Parent.replaceKey("/Last", made.back());
        }
        // 0 means Parent got no first and last item, and Finish then leaves the outline out of the
        // document.
        return total;
    }

    void AddLink(const TPdfLink& l) {
        if (l.Page < 0 || l.Page >= static_cast<int>(FPages.size())) return;
        // A URI takes precedence; the destination matters only when there is none.
        if (l.URI.empty() && !Valid(l.Dest)) return;
        const TPageBox& p = FPages[static_cast<size_t>(l.Page)];
        QPDFObjectHandle a = QPDFObjectHandle::newDictionary();
        a.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        a.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
        // The rectangle is given as left, bottom, right, top. With the page's top at 842, a link
        // from 100 to 120 points down spans 722 to 742.
        a.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                  p.Left + l.Left, p.Top - l.Bottom, p.Left + l.Right, p.Top - l.Top)));
        QPDFObjectHandle border = QPDFObjectHandle::newArray();
        // Three zeros mean no visible frame around the link.
        for (int i = 0; i < 3; ++i) border.appendItem(QPDFObjectHandle::newInteger(0));
        a.replaceKey("/Border", border);
        if (!l.URI.empty()) {
            QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
            action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
            action.replaceKey("/URI", QPDFObjectHandle::newString(l.URI));
            a.replaceKey("/A", action);
        } else {
            a.replaceKey("/Dest", Destination(l.Dest));
        }
        QPDFObjectHandle page = p.Object;
        // Annotations the page already has are kept; an array is made only where there is none.
        // getKey returns a handle to the same array, so appending changes the page itself.
        if (!page.getKey("/Annots").isArray()) page.replaceKey("/Annots", QPDFObjectHandle::newArray());
        page.getKey("/Annots").appendItem(FPdf.makeIndirectObject(a));
    }

private:
    QPDF& FPdf;
    std::vector<TPageBox> FPages;
};

// Qt embeds only the glyphs used but names the fonts as if whole; readers
// and checkers know a subset by a six-letter tag before its name.
void TagFontSubsets(QPDF& Pdf) {
    for (QPDFObjectHandle font : Pdf.getAllObjects()) {
        if (!font.isDictionary() || !font.getKey("/Type").isNameAndEquals("/Font")) continue;
        QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
        // Only fonts with an embedded TrueType program are tagged. A composite font has no
        // descriptor of its own and is handled below, through its descendant.
        if (!descriptor.isDictionary() || !descriptor.getKey("/FontFile2").isStream()) continue;
        std::string tag;
        // The object number in base 26, lowest digit first: 30 is 4 + 1 * 26 and gives "EBAAAA".
        // Different fonts thus get different tags, and the same file gets the same ones each time.
        for (int n = font.getObjectID(), i = 0; i < 6; ++i, n /= 26) tag += static_cast<char>('A' + n % 26);
        for (QPDFObjectHandle owner : {font, descriptor}) {
            const char* key = owner.isSameObjectAs(font) ? "/BaseFont" : "/FontName";
            const std::string name = owner.getKey(key).isName() ? owner.getKey(key).getName() : "";
            // Names come with their slash, so fewer than two characters means no name. One that
            // holds a plus counts as tagged already.
            if (name.size() < 2 || name.find('+') != std::string::npos) continue;
            const std::string tagged = "/" + tag + "+" + name.substr(1);
            owner.replaceKey(key, QPDFObjectHandle::newName(tagged));
            // The composite font above names its descendant's font.
            for (QPDFObjectHandle parent : Pdf.getAllObjects()) {
                if (!parent.isDictionary() || !parent.getKey("/DescendantFonts").isArray()) continue;
                QPDFObjectHandle kids = parent.getKey("/DescendantFonts");
                for (int k = 0; k < kids.getArrayNItems(); ++k)
                    if (kids.getArrayItem(k).isSameObjectAs(font) && parent.getKey("/BaseFont").isName() &&
                        parent.getKey("/BaseFont").getName() == name)
                        parent.replaceKey("/BaseFont", QPDFObjectHandle::newName(tagged));
            }
        }
    }
}

}  // namespace

namespace {

void Finish(QPDF& pdf, const std::vector<TPdfBookmark>& Bookmarks, const std::vector<TPdfLink>& Links,
            TStream& Out) {
    {
        TNavigation nav(pdf);
        QPDFObjectHandle root = pdf.getRoot();
        if (!Bookmarks.empty()) {
            QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
            // The tree is filled first and hooked to the document's root only if at least one item
            // was valid.
            const int count = nav.AddBookmarks(outlines, Bookmarks, 0);
            if (count > 0) {
                outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
                root.replaceKey("/Outlines", outlines);
                root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
            }
        }
        for (const TPdfLink& l : Links) nav.AddLink(l);
        // The dates would make every run's file differ.
        QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
        if (info.isDictionary()) {
            info.removeKey("/CreationDate");
            info.removeKey("/ModDate");
        }
        // An XMP metadata stream can carry dates as well, so it goes too.
        root.removeKey("/Metadata");
        TagFontSubsets(pdf);
        // Declared before the writer, which keeps a pointer to it.
        TStreamPipeline out(Out);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&out);
        // Makes the identifier from the contents instead of the time and file name, so that equal
        // input gives an equal file.
        writer.setDeterministicID(true);
        // Packs objects together into compressed streams, which makes the file smaller.
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
    }
}

}  // namespace

void AddPdfNavigation(std::string_view Pdf, const std::vector<TPdfBookmark>& Bookmarks,
                      const std::vector<TPdfLink>& Links, TStream& Out) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // qpdf reads from this memory without copying it, so Pdf has to stay valid until Finish
        // returns.
        pdf.processMemoryFile("PDF", Pdf.data(), Pdf.size());
        Finish(pdf, Bookmarks, Links, Out);
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw EWriteError(std::string("Cannot write the PDF file: ") + e.what());
    }
}

// PdfFile has to be complete on disk and stay there until this returns, as qpdf fetches objects
// from it while writing.
void AddPdfNavigationToFile(const std::string& PdfFile, const std::vector<TPdfBookmark>& Bookmarks,
                            const std::vector<TPdfLink>& Links, TStream& Out) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(PdfFile.c_str());
        Finish(pdf, Bookmarks, Links, Out);
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw EWriteError(std::string("Cannot write the PDF file: ") + e.what());
    }
}

std::string PdfURIText(std::string_view Utf8) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    // Unsigned, so that bytes from 0x80 up shift to a valid index into hex.
    for (unsigned char c : Utf8) {
        // Printable ASCII stays, the percent sign included, so text that is already escaped is not
        // escaped twice. A space becomes "%20", and "é", two bytes in UTF-8, becomes "%C3%A9".
        if (c > 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            s += '%';
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s;
}
