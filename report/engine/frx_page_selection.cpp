/*
 * Splits the text at commas and turns each part into one number or a counted range.
 */
#include "report/engine/frx_page_selection.h"

#include <algorithm>
#include <string>

#include "platform/number_format.h"
#include "platform/strings.h"

std::vector<int> frxParsePageNumbers(std::string_view Text, int PageCount) {
    std::string s;
    for (char c : Text)
        if (c != ' ') s += c;
    std::vector<int> list;
    if (s.empty()) return list;
    if (s.back() == '-') s += IntToStr(PageCount);
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(',', start);
        if (end == std::string::npos) end = s.size();
        const std::string_view item = std::string_view(s).substr(start, end - start);
        // The search skips the first character, so a leading minus is read as a sign and not as a
        // range.
        const size_t dash = item.find('-', 1);
        if (dash == std::string_view::npos) {
            list.push_back(StrToInt(item));
        } else {
            // With 10 pages "8-9999" gives 8, 9 and 10, while "12-15" gives just 12, since the
            // limit is never below a.
            const int a = StrToInt(item.substr(0, dash)), b = StrToInt(item.substr(dash + 1));
            // A range far past any report is cut at the page count.
            for (int64_t n = a; n <= b && n <= std::max(PageCount, a); ++n) list.push_back(static_cast<int>(n));
        }
        start = end + 1;
    }
    return list;
}
