// The script page of the designer: the report's script with syntax
// highlighting for its language, the language choice and a compile check
// that puts the cursor on the error.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QWidget>

#include <functional>
#include <memory>

#include "platform/strings.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TfsILParser;
class TfsScript;
class TfrxDesignerWindow;

// Keywords, strings, comments and numbers, with the rules of the language's
// own tokenizer settings.
class TfrxScriptHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TfrxScriptHighlighter(QTextDocument* Document);
    ~TfrxScriptHighlighter() override;
    void SetLanguage(const AnsiString& Language);
    bool IsKeyword(const QString& Word) const;

    QTextCharFormat KeywordFormat, StringFormat, CommentFormat, NumberFormat;

protected:
    void highlightBlock(const QString& Text) override;

private:
    std::unique_ptr<TfsScript> FScript;
    std::unique_ptr<TfsILParser> FParser;
    QString FLine1, FLine2, FOpen1, FClose1, FOpen2, FClose2;
    QChar FQuote;
    bool FBackslash = false;
};

class TfrxScriptEditor : public QWidget {
    Q_OBJECT
public:
    TfrxScriptEditor(TfrxDesignerWindow& Designer, QWidget* Parent = nullptr);
    ~TfrxScriptEditor() override;

    QPlainTextEdit* CodeE = nullptr;
    QComboBox* LanguageCB = nullptr;
    QPushButton* CheckB = nullptr;
    QLabel* ErrorL = nullptr;
    TfrxScriptHighlighter* Highlighter() const { return FHighlighter; }

    // The report's script and language into the editor (edits not yet
    // committed are dropped).
    void Load();
    // Reloads when the report's script is not what the editor shows and
    // the editor has no edits of its own.
    void Sync();
    // The editor's text into the report as one change; false when nothing
    // was edited.
    bool Commit();
    // Commits, then compiles the script with the report's objects declared;
    // on an error shows it with its line and column and puts the cursor
    // there. True when it compiles.
    bool Check();
    // Line and column of the last check's error; 0 when none.
    int ErrorLine() const { return FErrorLine; }
    int ErrorColumn() const { return FErrorColumn; }
    // Switches the report's language (one change); an empty template of the
    // old language is replaced by the new one's when the answer is yes.
    void SetLanguage(const AnsiString& Language);
    std::function<bool()> AskReplaceTemplate;

    // The empty script of a language.
    static QString EmptyScript(const AnsiString& Language);

private:
    // Edits not yet committed.
    bool Edited() const;
    TfrxDesignerWindow& FDesigner;
    TfrxScriptHighlighter* FHighlighter = nullptr;
    QString FShown;  // the text as last loaded or committed
    int FErrorLine = 0, FErrorColumn = 0;
    bool FLoading = false;
};

// Puts the script page into the designer's tabs, last, and keeps it there
// when the page tabs are made again.
void frxInstallScriptPage(TfrxDesignerWindow& Designer);
// The designer's script editor, if installed.
TfrxScriptEditor* frxScriptEditor(TfrxDesignerWindow& Designer);
