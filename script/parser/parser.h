// TfsParser: the tokenizer of the script engine. The grammar of a language
// configures it (comments, quotes, keywords...); the grammar matcher asks it
// for one token of a given kind at a time. Positions are 1-based; a failed
// read leaves the position where it was.
#pragma once

#include <string_view>
#include <vector>

#include "platform/strings.h"

class TfsParser {
public:
    TfsParser();

    // The settings of a new tokenizer; CaseSensitive is left as it is.
    void ResetDefaults();

    // Settings. Block comments are an opening and a closing delimiter.
    AnsiString CommentLine1 = "//", CommentLine2;
    AnsiString CommentBlock1Open = "{", CommentBlock1Close = "}";
    AnsiString CommentBlock2Open = "(*", CommentBlock2Close = "*)";
    AnsiString StringQuotes = "'";  // only the first character counts
    AnsiString HexSequence = "$";
    AnsiString SkipChar;            // line continuation; empty: none
    bool SkipEOL = true;            // line ends are blanks
    bool SpecStrChar = false;       // backslash escapes, no quote doubling
    bool CaseSensitive = false;
    bool IdentChars[256] = {};

    // "open,close" as the grammar writes it.
    static void SplitCommentBlock(std::string_view text, AnsiString& open, AnsiString& close);
    void SetIdentChars(std::string_view chars);
    void AddKeyword(std::string_view word);
    void ClearKeywords();
    bool IsKeyword(std::string_view word) const;
    int KeywordCount() const { return static_cast<int>(FKeywords.size()); }

    // The text; a NUL follows it in memory.
    void SetText(std::string_view text);
    std::string_view Text() const { return {FText.data(), static_cast<size_t>(FSize)}; }
    int Size() const { return FSize; }
    int Position() const { return FPos + 1; }
    void SetPosition(int position) { FPos = position < 1 ? 0 : (position > FSize + 1 ? FSize : position - 1); }
    int LastPosition() const { return FLastPos + 1; }
    const std::vector<int>& LineStarts() const { return FLineStarts; }

    void SkipBlanks();
    bool ReadLineEnd();
    AnsiString ReadIdentifier();
    AnsiString ReadWord();
    AnsiString ReadSymbol();
    AnsiString ReadNumber();
    AnsiString ReadQuoted();
    // Call right after the opening "<": the text up to the matching closing
    // bracket, on which the position is left.
    AnsiString ReadBracketed();

    // "line:column" of the current position, or of any position.
    AnsiString LineColumn() const { return LineColumnAt(FPos + 1); }
    AnsiString LineColumnAt(int position) const;
    void AppendLineColumn(AnsiString& out, int position) const;
    // Where the blanks at a position end, without moving (1-based).
    int BlanksEndAt(int position) const { return BlanksEnd(position - 1) + 1; }
    // -1 when line is not between 1 and the number of lines.
    int LineColumnToPosition(int column, int line) const;

    // The matcher's fast path: the same reads without building strings.
    // Each works from the current position and, on success, moves past the
    // token; on failure the position is unchanged. Blanks are skipped
    // through a one-entry cache (the matcher skips from the same place often).
    void SkipBlanksCached();
    // The first character after the blanks (NUL at the end), not moving.
    unsigned char PeekNonBlank() {
        if (FPos != FSkipFrom) {
            FSkipFrom = FPos;
            FSkipTo = BlanksEnd(FPos);
        }
        return static_cast<unsigned char>(FText[static_cast<size_t>(FSkipTo)]);
    }
    bool ScanWord(std::string_view& word);     // after SkipBlanksCached
    bool ScanIdentifier(std::string_view& word);  // a word that is not a keyword
    bool ScanNumber(AnsiString& token);        // after SkipBlanksCached
    bool ScanQuoted(AnsiString& token);        // after SkipBlanksCached
    bool ScanSymbol(char& c);                  // no blanks skipped
    void ScanBracketed(std::string_view& text);
    bool ScanLineEnd();                        // after SkipBlanksCached
    // Lower-case mapping of the code page, as keywords and grammar texts compare.
    const unsigned char* LowerTable() const { return FLower; }

    // Forgets the fast path's cached scans (after changing settings).
    void ClearCache();

    // The first block comment that the text ends inside, and the first
    // string that a line end cuts, that a read has met (1-based); 0 when none.
    int OpenCommentPosition() const { return FOpenComment + 1; }
    int OpenStringPosition() const { return FOpenString + 1; }

private:
    int BlanksEnd(int i) const;
    int QuotedEnd(int i, AnsiString& body) const;
    int BracketEnd(int i) const;
    int ScanDigits(int i, bool hex) const;  // index after the digits
    int NumberEnd(int i) const;             // 0-based end, or -1
    bool StartsWith(int i, const AnsiString& s) const;

    AnsiString FText;  // with one NUL appended
    int FSize = 0;
    int FPos = 0;      // 0-based internally
    int FLastPos = 0;
    std::vector<int> FLineStarts{0};
    std::vector<AnsiString> FKeywords;  // lower case, sorted
    std::vector<AnsiString> FKeywordsExact;
    size_t FMaxKeyword = 0;
    unsigned char FLower[256];
    int FSkipFrom = -1, FSkipTo = -1;
    int FQuotedFrom = -1, FQuotedTo = -1;
    AnsiString FQuotedToken;
    int FBracketFrom = -1, FBracketTo = -1;
    int FWordFrom = -1, FWordTo = -1, FWordKeyword = -1;  // -1: not looked up
    mutable size_t FLineHint = 0;
    mutable int FOpenComment = -1;
    mutable int FOpenString = -1;
};
