#include "script/lib/lib_mask.h"

#include <vector>

namespace lib {
namespace {

struct MaskItem {
    bool Input;    // takes a character of the value
    char Literal;  // the character shown otherwise
};

bool IsInputChar(char c) {
    switch (c) {
    case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#': return true;
    default: return false;
    }
}

// The mask proper ends at the first unquoted ';'; after it come the
// save-literals flag and the blank character.
struct Mask {
    std::vector<MaskItem> Items;
    bool Reverse = false;
    bool SaveLiterals = true;

    Mask(std::string_view m, const TFormatSettings& fs) {
        size_t i = 0;
        for (; i < m.size(); ++i) {
            const char c = m[i];
            if (c == ';') break;
            if (c == '\\' && i + 1 < m.size()) {
                Items.push_back({false, m[++i]});
            } else if (c == '!') {
                Reverse = true;
            } else if (c == '>' || c == '<') {
                if (c == '<' && i + 1 < m.size() && m[i + 1] == '>') ++i;
            } else if (IsInputChar(c)) {
                Items.push_back({true, ' '});
            } else if (c == ':') {
                Items.push_back({false, fs.TimeSeparator});
            } else if (c == '/') {
                Items.push_back({false, fs.DateSeparator});
            } else if (c == '_') {
                Items.push_back({false, ' '});
            } else {
                Items.push_back({false, c});
            }
        }
        if (i < m.size()) {
            const std::string_view rest = m.substr(i + 1);
            SaveLiterals = rest.empty() || rest[0] != '0';
        }
    }
};

}  // namespace

AnsiString FormatMaskText(std::string_view editMask, std::string_view value, const TFormatSettings& fs) {
    const Mask mask(editMask, fs);
    const auto& items = mask.Items;
    if (items.empty()) return AnsiString(value);
    AnsiString out;
    out.reserve(items.size() + value.size());
    if (mask.SaveLiterals) {
        // The value holds the literals in place: it is padded to the mask.
        // Where it lacks a literal it does not fit, and the rest is blank.
        size_t v = 0;
        for (const MaskItem& item : items) {
            if (!item.Input) {
                out += item.Literal;
                if (v < value.size()) {
                    if (value[v] == item.Literal) ++v;
                    else v = value.size();
                }
            } else {
                out += v < value.size() ? value[v++] : ' ';
            }
        }
        return out;
    }
    if (!mask.Reverse) {
        size_t v = 0;
        for (const MaskItem& item : items) {
            if (!item.Input) out += item.Literal;
            else out += v < value.size() ? value[v++] : ' ';
        }
        out.append(value.substr(v));
        return out;
    }
    // Filled from the end: missing characters become leading blanks.
    size_t v = value.size();
    for (size_t k = items.size(); k-- > 0;) {
        const MaskItem& item = items[k];
        if (!item.Input) out += item.Literal;
        else out += v > 0 ? value[--v] : ' ';
    }
    // Characters beyond the mask's places stay in front.
    AnsiString result(value.substr(0, v));
    result.append(out.rbegin(), out.rend());
    return result;
}

}  // namespace lib
