// TfsScript: a script program. So far it holds what the front end reads and
// writes: the source, its language, the unit hooks and the compile result.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/strings.h"

class TfsScript;

// Supplies the source of a used unit (Sender, UnitName, var UnitText).
using TfsGetUnitEvent = std::function<void(TfsScript* sender, const AnsiString& unitName, AnsiString& unitText)>;

// Source lines. The text is every line followed by CR LF, whatever line ends
// the text that was set had (CR LF, lone CR or lone LF).
class TfsLines {
public:
    TfsLines() = default;
    TfsLines(std::string_view text) { SetText(text); }  // NOLINT: assigned from text
    TfsLines& operator=(std::string_view text) { SetText(text); return *this; }
    TfsLines& operator=(const AnsiString& text) { SetText(text); return *this; }
    TfsLines& operator=(const char* text) { SetText(text); return *this; }

    int Count() const { return static_cast<int>(FLines.size()); }
    const AnsiString& operator[](int i) const { return FLines[static_cast<size_t>(i)]; }
    void Add(const AnsiString& line) { FLines.push_back(line); }
    void Clear() { FLines.clear(); }
    AnsiString Text() const;
    void SetText(std::string_view text);

private:
    std::vector<AnsiString> FLines;
};

class TfsScript : public TComponent {
public:
    TfsScript() = default;
    const char* ClassName() const override { return "TfsScript"; }

    TfsLines Lines;
    AnsiString SyntaxType = "RiroreVazuru";
    TfsGetUnitEvent OnGetUnit;
    // Folders searched for used units; the empty folder is the current one.
    std::vector<AnsiString> IncludePaths{""};
    // Characters 128 to 255 are identifier characters too.
    bool ExtendedIdentChars = false;

    // Result of the last compilation; the position is "line:column".
    AnsiString ErrorMessage;
    AnsiString ErrorPosition;
    AnsiString ErrorUnitName;
};
