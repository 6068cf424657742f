/*
 * Lets the report's script be edited in a tab of the designer, coloured by language and checked
 * for errors. Typed text stays in the editor's field until Commit writes it to the report; a page
 * object calls Commit when the tab is left, on a shortcut, on a popup and on closing. FShown holds
 * the text as last loaded or written, which tells unwritten typing from changes made to the report
 * elsewhere; Sync loads the latter only when there is none of the former. The page object also
 * puts the editor back into a tab after the designer has remade its tabs. Checking commits first,
 * then has the report's evaluator prepare the script, and puts the cursor at the error.
 */
#include "ui/designer/script_editor.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ansi_qstring.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_report.h"
#include "script/parser/il_parser.h"
#include "script/parser/language_registry.h"
#include "script/runtime/script.h"
#include "ui/designer/designer_editors.h"
#include "ui/designer/designer_window.h"

namespace {
const QString kCodeTab = QStringLiteral("Код");

// Drops line breaks as well as spaces, so SetLanguage can compare scripts by their other
// characters: "begin\n\nend." becomes "beginend.".
QString WithoutBlanks(const QString& s) {
    QString out;
    for (QChar c : s)
        if (!c.isSpace()) out += c;
    return out;
}

QString JoinLines(const std::vector<AnsiString>& Lines) {
    QStringList lines;
    for (const AnsiString& l : Lines) lines << AnsiToQString(l);
    return lines.join(QLatin1Char('\n'));
}

// The text as the report's line list keeps it.
QString Normal(const QString& Text) {
    // The text takes the same way through ANSI and the line list as a stored script, so what that
    // conversion alone alters does not count as a difference in Sync and Commit.
    TStringList lines;
    lines.SetText(QStringToAnsi(Text));
    return JoinLines(lines.Lines());
}

QString ScriptOf(TfrxReport& Report) {
    return JoinLines(Report.ScriptText()->Lines());
}

bool ParsePosition(const AnsiString& Position, int& Line, int& Column) {
    const QStringList parts = AnsiToQString(Position).split(QLatin1Char(':'));
    if (parts.size() != 2) return false;
    bool a = false, b = false;
    Line = parts[0].toInt(&a);
    Column = parts[1].toInt(&b);
    return a && b && Line > 0;
}
}  // namespace

// --- highlighter ---

TfrxScriptHighlighter::TfrxScriptHighlighter(QTextDocument* Document) : QSyntaxHighlighter(Document) {
    KeywordFormat.setFontWeight(QFont::Bold);
    KeywordFormat.setForeground(QColor(0x00, 0x00, 0x80));
    StringFormat.setForeground(QColor(0x00, 0x80, 0x00));
    CommentFormat.setForeground(QColor(0x80, 0x80, 0x80));
    CommentFormat.setFontItalic(true);
    NumberFormat.setForeground(QColor(0x80, 0x00, 0x80));
}

TfrxScriptHighlighter::~TfrxScriptHighlighter() = default;

// Takes comment marks, quote and escape rule from the language's parser. When loading fails
// FParser stays null and the marks empty, so only numbers are coloured.
void TfrxScriptHighlighter::SetLanguage(const AnsiString& Language) {
    FScript = std::make_unique<TfsScript>();
    FParser = std::make_unique<TfsILParser>(FScript.get());
    try {
        FParser->LoadLanguage(Language);
    } catch (const std::exception&) {
        // An unknown language: plain text.
        FParser.reset();
    }
    // Cleared before the parser is asked, or a language that fails to load would keep the marks of
    // the one before.
    FLine1 = FLine2 = FOpen1 = FClose1 = FOpen2 = FClose2 = QString();
    FQuote = QChar();
    FBackslash = false;
    if (FParser) {
        const TfsParser& p = FParser->Parser();
        FLine1 = AnsiToQString(p.CommentLine1);
        FLine2 = AnsiToQString(p.CommentLine2);
        FOpen1 = AnsiToQString(p.CommentBlock1Open);
        FClose1 = AnsiToQString(p.CommentBlock1Close);
        FOpen2 = AnsiToQString(p.CommentBlock2Open);
        FClose2 = AnsiToQString(p.CommentBlock2Close);
        // Only the first quote character starts a string here; with none FQuote stays null and the
        // string branch is skipped.
        if (!p.StringQuotes.empty()) FQuote = QChar::fromLatin1(p.StringQuotes[0]);
        FBackslash = p.SpecStrChar;
    }
    // The text has not changed but the rules have, so every block must be coloured again.
    rehighlight();
}

bool TfrxScriptHighlighter::IsKeyword(const QString& Word) const {
    return FParser && FParser->Parser().IsKeyword(QStringToAnsi(Word));
}

// Colours one line. The block state carries an open comment to the next line: 0 for none, 1 for
// the first kind of block comment, 2 for the second.
void TfrxScriptHighlighter::highlightBlock(const QString& Text) {
    const int n = static_cast<int>(Text.size());
    // The first line has no predecessor and Qt gives -1 for it, which counts as 0.
    int state = std::max(0, previousBlockState());
    int i = 0;
    // An empty token matches nowhere, so marks the language lacks need no test of their own. Near
    // the end of the line mid() returns less than the token, which then does not match.
    auto at = [&](int pos, const QString& token) {
        return !token.isEmpty() && Text.mid(pos, token.size()).compare(token, Qt::CaseInsensitive) == 0;
    };
    // Colours from i, not from the search start, so the opening mark is included. Returns the
    // position after the closing mark, or -1 when the comment runs on past the line.
    auto closeComment = [&](int from, const QString& close) {
        const int end = static_cast<int>(Text.indexOf(close, from));
        if (end < 0) {
            setFormat(i, n - i, CommentFormat);
            return -1;
        }
        const int stop = end + static_cast<int>(close.size());
        setFormat(i, stop - i, CommentFormat);
        return stop;
    };
    // The line starts inside a comment from above. i is still 0, so colouring starts at the first
    // character.
    if (state == 1 || state == 2) {
        const int stop = closeComment(0, state == 1 ? FClose1 : FClose2);
        if (stop < 0) {
            setCurrentBlockState(state);
            return;
        }
        i = stop;
        state = 0;
    }
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    while (i < n) {
        const QChar c = Text[i];
        // A word comment ("rem") only as a whole word.
        const bool line2 = at(i, FLine2) &&
                           (!FLine2[0].isLetter() || ((i == 0 || !isWordChar(Text[i - 1])) &&
                                                      (i + FLine2.size() >= n || !isWordChar(Text[i + FLine2.size()]))));
        // A line comment ends with its line: the break leads to state 0 below.
        if (at(i, FLine1) || line2) {
            setFormat(i, n - i, CommentFormat);
            break;
        }
        if (at(i, FOpen1) || at(i, FOpen2)) {
            const int which = at(i, FOpen1) ? 1 : 2;
            const QString& open = which == 1 ? FOpen1 : FOpen2;
            const int stop = closeComment(i + static_cast<int>(open.size()), which == 1 ? FClose1 : FClose2);
            if (stop < 0) {
                setCurrentBlockState(which);
                return;
            }
            i = stop;
            continue;
        }
        if (!FQuote.isNull() && c == FQuote) {
            // Finds the closing quote. Without backslash escapes a doubled quote belongs to the
            // string: in 'it''s' the pair at 3 and 4 is skipped and the string ends at 6. With
            // them, a backslash takes the next character along.
            int j = i + 1;
            while (j < n) {
                if (FBackslash && Text[j] == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (Text[j] == FQuote) {
                    if (!FBackslash && j + 1 < n && Text[j + 1] == FQuote) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // j is n for an unclosed string and n + 1 when a backslash ends the line, hence the
            // limit. No state is kept, so a string never runs into the next line.
            const int stop = std::min(n, j + 1);
            setFormat(i, stop - i, StringFormat);
            i = stop;
            continue;
        }
        if (c.isDigit() || (c == QLatin1Char('$') && i + 1 < n && Text[i + 1].isDigit())) {
            // Letters and dots are taken along, so "1.5e3" and "$1F" are each coloured as one
            // number.
            int j = i + 1;
            while (j < n && (Text[j].isLetterOrNumber() || Text[j] == QLatin1Char('.'))) ++j;
            setFormat(i, j - i, NumberFormat);
            i = j;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            while (j < n && isWordChar(Text[j])) ++j;
            // The word is passed over whole even when it is no keyword, so the "end" in "bend"
            // stays plain.
            if (IsKeyword(Text.mid(i, j - i))) setFormat(i, j - i, KeywordFormat);
            i = j;
            continue;
        }
        ++i;
    }
    // Must be set even for a plain line: a block keeps its old state, and the lines below would
    // stay coloured as a comment after its opening mark was deleted.
    setCurrentBlockState(0);
}

// --- editor ---

TfrxScriptEditor::TfrxScriptEditor(TfrxDesignerWindow& Designer, QWidget* Parent)
    : QWidget(Parent), FDesigner(Designer) {
    setObjectName(QStringLiteral("frxScriptEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Язык:"), this));
    LanguageCB = new QComboBox(this);
    LanguageCB->setObjectName(QStringLiteral("LanguageCB"));
    std::vector<AnsiString> languages;
    LanguageList(languages);
    for (const AnsiString& l : languages) LanguageCB->addItem(AnsiToQString(l));
    bar->addWidget(LanguageCB);
    CheckB = new QPushButton(QStringLiteral("Проверить"), this);
    CheckB->setObjectName(QStringLiteral("CheckB"));
    CheckB->setToolTip(QStringLiteral("Проверить код (Ctrl+F9)"));
    bar->addWidget(CheckB);
    ErrorL = new QLabel(this);
    ErrorL->setObjectName(QStringLiteral("ErrorL"));
    bar->addWidget(ErrorL, 1);
    layout->addLayout(bar);
    CodeE = new QPlainTextEdit(this);
    CodeE->setObjectName(QStringLiteral("CodeE"));
    CodeE->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(10);
    CodeE->setFont(mono);
    layout->addWidget(CodeE, 1);
    // The document becomes the highlighter's parent and frees it.
    FHighlighter = new TfrxScriptHighlighter(CodeE->document());

    AskReplaceTemplate = [this] {
        QMessageBox box(QMessageBox::Question, FDesigner.windowTitle(),
                        QStringLiteral("Заменить пустой сценарий пустым сценарием нового языка?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        frxRussianButtons(box);
        return box.exec() == QMessageBox::Yes;
    };
    connect(CheckB, &QPushButton::clicked, this, [this] { Check(); });
    // activated comes only from the user's choice, not from setCurrentIndex, so Load does not set
    // off a language change.
    connect(LanguageCB, &QComboBox::activated, this,
            [this](int index) { SetLanguage(QStringToAnsi(LanguageCB->itemText(index))); });
    // Comes last, as it fills the fields and uses the highlighter made above.
    Load();
}

TfrxScriptEditor::~TfrxScriptEditor() = default;

// Replaces the field's text and with it the undo history, so unwritten typing is lost; Sync checks
// for that before calling.
void TfrxScriptEditor::Load() {
    FLoading = true;
    TfrxReport& r = FDesigner.Report();
    const QString language = AnsiToQString(r.ScriptLanguage);
    // A report may name a language the list lacks; it is added so that it can be selected.
    if (LanguageCB->findText(language) < 0) LanguageCB->addItem(language);
    LanguageCB->setCurrentIndex(LanguageCB->findText(language));
    FHighlighter->SetLanguage(r.ScriptLanguage);
    CodeE->setPlainText(ScriptOf(r));
    // Read back from the field rather than taken from the report, so that Edited compares like
    // with like and is false right after loading.
    FShown = CodeE->toPlainText();
    FLoading = false;
}

// Takes over a script or language changed in the report elsewhere. Unwritten typing wins over it,
// and when nothing differs the field is left alone, keeping cursor and undo history.
void TfrxScriptEditor::Sync() {
    TfrxReport& r = FDesigner.Report();
    if (Edited()) return;
    if (Normal(CodeE->toPlainText()) != ScriptOf(r) || LanguageCB->currentText() != AnsiToQString(r.ScriptLanguage)) Load();
}

bool TfrxScriptEditor::Edited() const { return CodeE->toPlainText() != FShown; }

// True only when the report's script really changed.
bool TfrxScriptEditor::Commit() {
    if (!Edited()) return false;
    TfrxReport& r = FDesigner.Report();
    const QString text = CodeE->toPlainText();
    // Set before the comparison: typing that makes no difference to the stored lines then counts
    // as written, without marking the report modified.
    FShown = text;
    if (Normal(text) == ScriptOf(r)) return false;
    r.ScriptText()->SetText(QStringToAnsi(text));
    FDesigner.SetModified();
    return true;
}

bool TfrxScriptEditor::Check() {
    // The evaluator works on the report, not on the field, so the typed text has to be there
    // first.
    Commit();
    TfrxReport& r = FDesigner.Report();
    // The check is no preparation: the report's errors stay as they were.
    const std::vector<AnsiString> errors = r.Errors();
    TfrxEvaluator* ev = r.Evaluator();
    bool ok = false;
    AnsiString message, position, unit;
    try {
        ok = ev->PrepareScript();
        message = ev->Script()->ErrorMessage;
        position = ev->Script()->ErrorPosition;
        unit = ev->Script()->ErrorUnitName;
    } catch (const std::exception& e) {
        // ok is still false if preparing threw, and the position is empty, so the message is shown
        // without a place and the cursor stays.
        message = e.what();
    }
    // Its declarations point at objects that editing may free.
    ev->Reset();
    r.ClearErrors();
    for (const AnsiString& e : errors) r.AddError(e);

    FErrorLine = FErrorColumn = 0;
    if (ok) {
        ErrorL->setText(QStringLiteral("Ошибок нет"));
        ErrorL->setStyleSheet(QString());
        return true;
    }
    QString text = AnsiToQString(message.empty() ? AnsiString("Syntax error") : message);
    if (ParsePosition(position, FErrorLine, FErrorColumn)) {
        text = QStringLiteral("Строка %1, столбец %2: ").arg(FErrorLine).arg(FErrorColumn) + text;
        // An error with a unit name only gets the name in front; the cursor moves only for one
        // without.
        if (!unit.empty()) text = AnsiToQString(unit) + QStringLiteral(": ") + text;
        else {
            // Past the last line (the text ended too soon): the end.
            const QTextBlock block = CodeE->document()->findBlockByNumber(FErrorLine - 1);
            QTextCursor cursor(CodeE->document());
            if (block.isValid()) {
                // Lines are counted from 1, blocks from 0. The block's length includes its
                // separator: "abc" has length 4, so the step is held to 0..3 and column 9 lands at
                // the line's end.
                cursor = QTextCursor(block);
                cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                                    std::clamp(FErrorColumn - 1, 0, static_cast<int>(block.length()) - 1));
            } else {
                cursor.movePosition(QTextCursor::End);
            }
            CodeE->setTextCursor(cursor);
            CodeE->setFocus();
        }
    }
    ErrorL->setText(text);
    ErrorL->setStyleSheet(QStringLiteral("color: #c00000"));
    return false;
}

// The script a language starts with, which SetLanguage also uses to recognise an untouched one.
// Case is ignored; a language not listed here gets an empty text.
QString TfrxScriptEditor::EmptyScript(const AnsiString& Language) {
    const QString l = AnsiToQString(Language).toLower();
    if (l == QStringLiteral("rirorevazuru")) return QStringLiteral("begin\n\nend.");
    if (l == QStringLiteral("r++edizor")) return QStringLiteral("{\n\n}");
    // A program of no lines at all is no program in this one.
    if (l == QStringLiteral("zezorazudav")) return QStringLiteral("\n");
    return QString();
}

void TfrxScriptEditor::SetLanguage(const AnsiString& Language) {
    TfrxReport& r = FDesigner.Report();
    // Setting the combo from code must not switch the language, and choosing the current one again
    // must not mark the report modified.
    if (FLoading || Language == r.ScriptLanguage) return;
    const QString text = CodeE->toPlainText();
    // Compared with the old language's template, so this must come before the report gets the new
    // language.
    const bool empty = WithoutBlanks(text) == WithoutBlanks(EmptyScript(r.ScriptLanguage));
    // Asks only when the templates differ in more than blanks: "beginend." against "{}" does,
    // while "zezorazudav" and an unlisted language both come down to nothing.
    if (empty && WithoutBlanks(EmptyScript(r.ScriptLanguage)) != WithoutBlanks(EmptyScript(Language)) &&
        AskReplaceTemplate())
        CodeE->setPlainText(EmptyScript(Language));
    r.SetScriptLanguage(Language);
    // Writes the field whether or not it was edited, so pending typing is stored here too, and
    // FShown follows to keep Edited false.
    r.ScriptText()->SetText(QStringToAnsi(CodeE->toPlainText()));
    FShown = CodeE->toPlainText();
    FHighlighter->SetLanguage(r.ScriptLanguage);
    // The combo follows the language the report now holds, should that differ from the chosen one.
    if (LanguageCB->currentText() != AnsiToQString(r.ScriptLanguage)) {
        FLoading = true;
        LanguageCB->setCurrentIndex(LanguageCB->findText(AnsiToQString(r.ScriptLanguage)));
        FLoading = false;
    }
    FDesigner.SetModified();
}

// --- the page in the designer ---

namespace {
// The tab's widget. The designer frees its tabs when it makes the page tabs
// again; the editor is taken out first, so that it lives on (with its undo
// history) and comes back as a new tab.
class TScriptHolder : public QWidget {
public:
    TScriptHolder(TfrxScriptEditor* Editor, QObject* Keeper) : FEditor(Editor), FKeeper(Keeper) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        Editor->setParent(this);
        l->addWidget(Editor);
        // Changing the parent hides a widget, so it has to be shown again.
        Editor->show();
    }
    // Runs before the base class deletes the child widgets, which is the last moment to take the
    // editor out. Until a new holder takes it, it has no parent and TScriptPage answers for it.
    ~TScriptHolder() override {
        // Without its keeper (the window is going) it goes with the tab.
        if (FEditor && FKeeper) {
            FEditor->hide();
            FEditor->setParent(nullptr);
        }
    }

private:
    // Both become null when their object is destroyed, so the destructor can tell what is left
    // while the window's children go one by one.
    QPointer<TfrxScriptEditor> FEditor;
    QPointer<QObject> FKeeper;
};

// Commits the script before anything else reads the report: another tab,
// a shortcut (save, undo, preview), a menu, closing the window.
class TScriptPage : public QObject {
public:
    TScriptPage(TfrxDesignerWindow& Designer, TfrxScriptEditor* Editor)
        : QObject(&Designer), FDesigner(Designer), FEditor(Editor) {
        // frxScriptEditor finds the page by this name.
        setObjectName(QStringLiteral("frxScriptPage"));
    }
    ~TScriptPage() override {
        // Frees the editor only between two tabs; otherwise its parent widget does.
        if (FEditor && !FEditor->parent()) delete FEditor.data();
    }
    TfrxScriptEditor* Editor() const { return FEditor; }

    // Finds the tab by its widget's type, moves it to the end or makes a new one, then syncs the
    // editor with the report. Show relies on the tab being last.
    void EnsureTab() {
        if (!FEditor) return;
        QTabWidget* tabs = FDesigner.Tabs();
        for (int i = 0; i < tabs->count(); ++i)
            if (dynamic_cast<TScriptHolder*>(tabs->widget(i))) {
                if (i != tabs->count() - 1) tabs->tabBar()->moveTab(i, tabs->count() - 1);
                FEditor->Sync();
                return;
            }
        tabs->addTab(new TScriptHolder(FEditor, this), kCodeTab);
        FEditor->Sync();
    }
    bool IsCurrent() const { return dynamic_cast<TScriptHolder*>(FDesigner.Tabs()->currentWidget()) != nullptr; }
    void Show() {
        EnsureTab();
        QTabWidget* tabs = FDesigner.Tabs();
        tabs->setCurrentIndex(tabs->count() - 1);
    }
    // FWasCurrent remembers whether the script was in front before the change, so Commit runs on
    // leaving it and not on changes between other tabs. Installing the same filter again only
    // moves it in Qt's order, so an action does not report twice.
    void TabChanged() {
        if (!FEditor) return;
        if (FWasCurrent && !IsCurrent()) FEditor->Commit();
        FWasCurrent = IsCurrent();
        if (FWasCurrent) {
            // Actions added after the install hooks ran are watched too.
            for (QAction* a : FDesigner.findChildren<QAction*>()) a->installEventFilter(this);
        }
    }

protected:
    // A filter sees the event before its target does, so the report is up to date when the action
    // or the closing runs. False lets the event go on.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (!FEditor) return false;
        switch (Event->type()) {
            case QEvent::Shortcut:
            case QEvent::Close: FEditor->Commit(); break;
            // An opening menu takes the focus with this reason; a plain loss of focus does not
            // commit. The window is watched too, hence the test for the field.
            case QEvent::FocusOut:
                if (Watched == FEditor->CodeE &&
                    static_cast<QFocusEvent*>(Event)->reason() == Qt::PopupFocusReason)
                    FEditor->Commit();
                break;
            default: break;
        }
        return false;
    }

private:
    TfrxDesignerWindow& FDesigner;
    QPointer<TfrxScriptEditor> FEditor;
    bool FWasCurrent = false;
};
}  // namespace

// The window owns both objects; EnsureTab then moves the editor into its holder. The page is the
// context of the connections, so they end with it.
void frxInstallScriptPage(TfrxDesignerWindow& Designer) {
    auto* editor = new TfrxScriptEditor(Designer, &Designer);
    auto* page = new TScriptPage(Designer, editor);
    page->EnsureTab();
    Designer.installEventFilter(page);
    editor->CodeE->installEventFilter(page);
    QObject::connect(Designer.Tabs(), &QTabWidget::currentChanged, page, [page] { page->TabChanged(); });
    // Made again after the page tabs are (the selection is cleared there).
    QObject::connect(&Designer, &TfrxDesignerWindow::SelectionChanged, page, [page] { page->EnsureTab(); });
    // The tab comes to the front first, so that the cursor and focus Check sets at an error can be
    // seen.
    QAction* check = Designer.ReportMenu()->addAction(QStringLiteral("Проверить код"), page, [page, editor] {
        page->Show();
        editor->Check();
    });
    check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    check->setObjectName(QStringLiteral("frxCheckScript"));
}

// Null when the script page was not installed in this window, or when its editor is gone.
TfrxScriptEditor* frxScriptEditor(TfrxDesignerWindow& Designer) {
    auto* page = dynamic_cast<TScriptPage*>(Designer.findChild<QObject*>(QStringLiteral("frxScriptPage")));
    return page ? page->Editor() : nullptr;
}
