#include "script/runtime/script.h"

#include "platform/text_lines.h"

AnsiString TfsLines::Text() const {
    return JoinLines<char>(FLines, [](const AnsiString& l) -> const AnsiString& { return l; });
}

void TfsLines::SetText(std::string_view text) {
    FLines.clear();
    SplitLines(text, [this](std::string_view line) { FLines.emplace_back(line); });
}
