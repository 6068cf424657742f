// Page selection texts ("1,3-5", "3-"): the 1-based page numbers they name,
// in the order written, repetitions kept.
#pragma once

#include <string_view>
#include <vector>

// Spaces are ignored; a text ending in "-" runs to PageCount; "a-b" with
// a > b names nothing. A part that is no decimal integer raises
// EConvertError. An empty text gives an empty list (every page).
std::vector<int> frxParsePageNumbers(std::string_view Text, int PageCount);
