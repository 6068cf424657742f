// Bookmarks and links added to a finished PDF file, which Qt's PDF writer
// cannot make, through qpdf's object API.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TStream;

// A place in the file: a 0-based page and a height in points from the top
// of the page.
struct TPdfDestination {
    int Page = -1;
    double Top = 0;
};

struct TPdfBookmark {
    std::string Title;  // UTF-8
    TPdfDestination Dest;
    std::vector<TPdfBookmark> Children;
};

// A rectangle of a page, in points from the page's top-left corner, that
// opens URI or, without one, goes to Dest.
struct TPdfLink {
    int Page = 0;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::string URI;  // 7-bit ASCII
    TPdfDestination Dest;
};

// Pdf with the bookmarks (shown open when the file opens) and links, into
// Out. The file comes out the same for the same input: no dates, an
// identifier made from the contents. EWriteError and Exception.
void AddPdfNavigation(std::string_view Pdf, const std::vector<TPdfBookmark>& Bookmarks,
                      const std::vector<TPdfLink>& Links, TStream& Out);
// The same for the PDF file PdfFile, read as needed rather than whole.
void AddPdfNavigationToFile(const std::string& PdfFile, const std::vector<TPdfBookmark>& Bookmarks,
                            const std::vector<TPdfLink>& Links, TStream& Out);

// Text as a URI may carry it: UTF-8 bytes outside printable ASCII, and
// spaces, percent-encoded.
std::string PdfURIText(std::string_view Utf8);
