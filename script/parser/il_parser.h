// TfsILParser: the front end's first stage. It loads a language's grammar,
// sets up the tokenizer from it and matches the source against the grammar's
// rules, producing the intermediate document (root `program`, one element per
// construct, each with its source position, the grammar's `types` last).
//
// From a source to the intermediate document text, or to the error:
//
//   TfsScript script;
//   script.Lines = source;            // line ends become CR LF
//   script.SyntaxType = "JScript";
//   TfsILParser p(&script);
//   if (p.BuildIL())                  // loads SyntaxType unless LoadLanguage was called
//       text = p.ILText(true);        // indented; ILDocument() is the tree itself
//   else
//       script.ErrorMessage, script.ErrorPosition ("line:column"),
//       script.ErrorUnitName (set when the error is in a used unit)
//
// Syntax errors never raise; an unknown language, a rule missing from a
// grammar and a unit file that cannot be opened do.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/strings.h"
#include "script/parser/fs_xml.h"
#include "script/parser/parser.h"

class TfsScript;
struct TfsGrammar;
struct TfsILShared;

class TfsILParser {
public:
    explicit TfsILParser(TfsScript* script);
    ~TfsILParser();
    TfsILParser(const TfsILParser&) = delete;
    TfsILParser& operator=(const TfsILParser&) = delete;

    // Resets the tokenizer, takes the grammar of the language and applies
    // its settings and keywords.
    void LoadLanguage(const AnsiString& name);
    // True when the source matched with no error pending; sets the script's
    // ErrorMessage and ErrorPosition in every case.
    bool BuildIL(const AnsiString& source);
    bool BuildIL();  // the script's Lines

    TfsXMLDocument& ILDocument() { return FDocument; }
    const TfsXMLDocument& ILDocument() const { return FDocument; }
    AnsiString ILText(bool indented = false) const;

    TfsScript* Script() const { return FScript; }
    TfsParser& Parser() { return FParser; }
    const AnsiString& LanguageName() const { return FLanguageName; }
    // The loaded grammar document; empty before LoadLanguage.
    const TfsXMLDocument& Grammar() const;
    // "declarevars" of the grammar: False lets variables go undeclared.
    bool DeclareVars() const;
    // The start rule ends with a character of its own (the final "." of a
    // program): what follows it is not read. Otherwise text left after the
    // start rule is a syntax error.
    bool EndsItself() const;
    // The second stage: the intermediate document into program objects of
    // the script. A compile error sets the script's ErrorMessage,
    // ErrorPosition (of the element being compiled) and ErrorUnitName, and
    // gives false.
    bool BuildProgram();

    // Most grammar elements a match may nest; deeper input is the error
    // "Nesting too deep". A source construct nests some 10 elements, so this
    // allows a few hundred levels in about 1 MB of stack.
    static constexpr int kMaxDepth = 3000;
    // Grammar element matches of the last BuildIL, units included.
    int64_t Steps() const;

private:
    struct TMatch;
    friend struct TMatch;
    TfsILParser(TfsScript* script, std::shared_ptr<TfsILShared> shared, const AnsiString& unitName);

    TfsScript* FScript;
    TfsParser FParser;
    std::shared_ptr<const TfsGrammar> FGrammar;
    std::shared_ptr<TfsILShared> FShared;
    AnsiString FLanguageName;
    AnsiString FUnitName;
    bool FIsUnit = false;
    TfsXMLDocument FDocument;
};
