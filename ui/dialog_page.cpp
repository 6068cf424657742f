/*
 * Shows a report's dialog page as a Qt dialog, whose widgets mirror the page's controls, and runs
 * the page's script routines on user actions. Building makes a widget for each dialog control and
 * records the pair in FBindings, which loading, storing, tab order and event lookup all walk.
 * Before a routine runs the widgets' values are stored into the controls, and afterwards the
 * controls are loaded back, so script and window see the same state. FUpdating mutes the signals
 * that loading causes, and FClosing mutes events while the dialog closes. The entry function moves
 * to the application's thread when called from another.
 */
#include "ui/dialog_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>

#include "app/ansi_qstring.h"
#include "report/model/frx_dialog_controls.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"

namespace {

// Set elements of the key and mouse events' Shift argument.
constexpr int ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;
// TMouseButton.
constexpr int mbLeft = 0, mbRight = 1, mbMiddle = 2;
// The window's border styles and positions that change how it is shown.
constexpr int bsNone = 0, bsSingle = 1, bsDialog = 3, bsToolWindow = 4, bsSizeToolWin = 5;
constexpr int poDesigned = 0, poScreenCenter = 4, poDesktopCenter = 5;

// Pixels, within what a window system can take (a template may say anything).
int Px(Extended v) {
    // The negated test also catches a NaN, which fails every comparison: it falls through to 0,
    // while a huge negative value becomes -100000. This keeps lround away from values an int
    // cannot hold.
    const double d = static_cast<double>(v);
    if (!(d > -100000)) return d < 0 ? -100000 : 0;
    return d < 100000 ? static_cast<int>(std::lround(d)) : 100000;
}

// True for colours that name no fixed RGB value; callers then leave the inherited palette entry
// alone.
bool IsSystemColor(TColor c) { return c < 0 || c == clNone || c == clDefault; }

QColor ToQColor(TColor c) {
    const uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QFont ToQFont(const TGraphicFont& f) {
    QFont q(AnsiToQString(f.Name()));
    const int h = f.Height();
    // A negative height is the pixel size itself; otherwise the point size is converted at 96 dots
    // per inch, so 10 points give 13.33 and then 13 pixels. The floor of 1 is there because Qt
    // rejects a pixel size of zero or less.
    q.setPixelSize(std::max(1, h < 0 ? -h : Px(f.Size() * 96.0L / 72)));
    q.setBold(f.Style() & fsBold);
    q.setItalic(f.Style() & fsItalic);
    q.setUnderline(f.Style() & fsUnderline);
    q.setStrikeOut(f.Style() & fsStrikeOut);
    return q;
}

// A label shows "&" only doubled; a single one marks the accelerator.
QString WithoutAccelerator(const AnsiString& Caption) {
    AnsiString out;
    // "&Save && Close" becomes "Save & Close": the single mark is dropped, and the doubled one
    // yields one character and skips its twin. A lone mark at the end is dropped too.
    for (size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == '&') {
            if (i + 1 < Caption.size() && Caption[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += Caption[i];
    }
    return AnsiToQString(out);
}

// None given or past any calendar: today.
QDate ToQDate(TDateTime d) {
    // Written as a negated range so that a NaN also ends up as today. The upper bound admits day
    // 2958465, the last day of year 9999.
    if (d == 0 || !(d > -693593 && d < 2958466)) return QDate::currentDate();
    // Day numbers count from 30 December 1899 and the fraction is the time of day, which is cut
    // off: 2.75 gives 1 January 1900.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(d)));
}
// Returns whole days without a time. A control whose date was 0 shows today, so the next store
// writes today's number into it.
TDateTime FromQDate(const QDate& d) { return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(d)); }

QStringList ToQStrings(TStringList* L) {
    QStringList out;
    for (const AnsiString& s : L->Lines()) out << AnsiToQString(s);
    return out;
}

// Translates a Qt key to the virtual key code passed to routines. Letters and digits have the same
// codes in both sets, and function keys count up from 0x70, so F5 gives 0x74. A result of 0 means
// no code is known, and KeyEvent then skips the key down and key up routines.
int VirtualKey(int Key) {
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9)) return Key;
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24) return 0x70 + (Key - Qt::Key_F1);
    switch (Key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

// Adds up the set elements as bits: Ctrl held with the left button gives 4 + 8 = 12. Key events
// pass no buttons, so their result holds modifiers only.
int ShiftOf(Qt::KeyboardModifiers M, Qt::MouseButtons B = Qt::NoButton) {
    int s = 0;
    if (M & Qt::ShiftModifier) s |= ssShift;
    if (M & Qt::AltModifier) s |= ssAlt;
    if (M & Qt::ControlModifier) s |= ssCtrl;
    if (B & Qt::LeftButton) s |= ssLeft;
    if (B & Qt::RightButton) s |= ssRight;
    if (B & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Buttons other than right and middle, such as the extra ones at the side of a mouse, are reported
// as left.
int MouseButtonOf(Qt::MouseButton B) { return B == Qt::RightButton ? mbRight : B == Qt::MiddleButton ? mbMiddle : mbLeft; }

// Widgets that report their own clicks; the others get OnClick from the mouse.
bool ClicksThemselves(const TfrxDialogControl* C) {
    // A button's click arrives through its clicked signal, and a check box, radio button or list
    // reports through its change signal. If the mouse release ran OnClick for these as well, one
    // click would run the routine twice.
    return dynamic_cast<const TfrxButtonControl*>(C) || dynamic_cast<const TfrxCheckBoxControl*>(C) ||
           dynamic_cast<const TfrxRadioButtonControl*>(C) || dynamic_cast<const TfrxListBoxControl*>(C) ||
           dynamic_cast<const TfrxComboBoxControl*>(C);
}

// A panel: a raised frame with its caption in the middle, under its children.
class TPanelWidget : public QFrame {
public:
    explicit TPanelWidget(QWidget* Parent) : QFrame(Parent), Caption(new QLabel(this)) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        Caption->setAlignment(Qt::AlignCenter);
        // Without this the label, which covers the whole panel, would take the mouse events, and
        // the event filter sits on the panel, not on the label.
        Caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QLabel* Caption;

protected:
    void resizeEvent(QResizeEvent* Event) override {
        QFrame::resizeEvent(Event);
        // The label is created in the constructor, before the panel's child controls, so it stays
        // at the bottom of the stacking order although it fills the panel.
        Caption->setGeometry(rect());
    }
};

}  // namespace

// Order matters here: font and palette are set before the children are built, because ApplyLook
// starts from the inherited palette; tab order and size need the filled FBindings; values are
// loaded last. When the page's report is not a TfrxReport, FReport is null and CallEvent runs
// nothing.
TfrxDialogForm::TfrxDialogForm(TfrxDialogPage* Page, QWidget* Parent)
    : QDialog(Parent), FPage(Page), FReport(dynamic_cast<TfrxReport*>(Page->Report())) {
    setWindowTitle(AnsiToQString(Page->Caption));
    setFont(ToQFont(Page->GetFont()));
    QPalette pal = palette();
    if (!IsSystemColor(Page->Color)) pal.setColor(QPalette::Window, ToQColor(Page->Color));
    if (!IsSystemColor(Page->GetFont().Color())) {
        const QColor text = ToQColor(Page->GetFont().Color());
        pal.setColor(QPalette::WindowText, text);
        pal.setColor(QPalette::ButtonText, text);
    }
    setPalette(pal);
    for (TfrxComponent* c : Page->Children())
        if (auto* control = dynamic_cast<TfrxDialogControl*>(c)) Build(control, this);
    SetTabOrder();

    int w = Px(Page->ClientWidth > 0 ? Page->ClientWidth : Page->Width());
    int h = Px(Page->ClientHeight > 0 ? Page->ClientHeight : Page->Height());
    // A page that gives no size gets room for its controls.
    int right = 0, bottom = 0;
    // Only direct children count, since a nested control's position is relative to its container.
    // The numbers come from the controls because the widgets get their geometry later, in
    // LoadValues.
    for (const TBinding& b : FBindings)
        if (b.Widget->parentWidget() == this) {
            right = std::max(right, Px(b.Control->Left() + b.Control->Width()));
            bottom = std::max(bottom, Px(b.Control->Top() + b.Control->Height()));
        }
    // With the rightmost control ending at 200 the page becomes 208 wide. The minimum in the
    // resize below still applies when there are no controls at all.
    if (w <= 0) w = right + 8;
    if (h <= 0) h = bottom + 8;
    resize(std::max(w, 40), std::max(h, 20));
    Qt::WindowFlags flags = windowFlags() & ~Qt::WindowContextHelpButtonHint;
    if (Page->BorderStyle == bsNone) flags |= Qt::FramelessWindowHint;
    if (Page->BorderStyle == bsToolWindow || Page->BorderStyle == bsSizeToolWin) flags |= Qt::Tool;
    setWindowFlags(flags);
    // These styles have no sizing border, so the size just set is frozen; this must follow the
    // resize above. bsSizeToolWin is a tool window too but stays resizable.
    if (Page->BorderStyle == bsNone || Page->BorderStyle == bsSingle || Page->BorderStyle == bsDialog ||
        Page->BorderStyle == bsToolWindow)
        setFixedSize(size());
    // A position value handled by neither branch leaves the placement to QDialog.
    if (Page->Position == poDesigned) {
        move(Px(Page->Left()), Px(Page->Top()));
    } else if (Page->Position == poScreenCenter || Page->Position == poDesktopCenter) {
        // Subtracting the form's own centre turns a centre point into a top left corner: a 400 by
        // 300 form on a centre of (960, 540) moves to (761, 391). This relies on the size being
        // set already.
        if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    if (Page->WindowState == 2) setWindowState(Qt::WindowMaximized);
    LoadValues();
}

TfrxDialogForm::~TfrxDialogForm() = default;

// Makes the widget, records the pair, then styles and connects it and recurses into containers.
// Values are not filled in here; that is left to LoadValues once the whole tree stands.
void TfrxDialogForm::Build(TfrxDialogControl* Control, QWidget* Parent) {
    QWidget* w = MakeWidget(Control, Parent);
    w->setObjectName(AnsiToQString(Control->Name()));
    FBindings.push_back({Control, w});
    // A copy, not a reference: building the children appends to FBindings, and a vector may move
    // its elements when it grows. The lambdas in Connect hold copies for the same reason.
    const TBinding b = FBindings.back();
    ApplyLook(b);
    Connect(b);
    w->installEventFilter(this);
    // A scroll area receives mouse events on its viewport and an editable combo box receives them
    // on its inner line edit, so the filter must sit there too. BindingOf maps these inner widgets
    // back to their control.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->installEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    // Children of a container sit inside it; the others' children are not
    // shown.
    if (Control->IsContainer())
        for (TfrxComponent* c : Control->Children())
            if (auto* child = dynamic_cast<TfrxDialogControl*>(c)) Build(child, w);
}

// Chooses the widget class from the control class. Connect, Load and Store cast without a check on
// the strength of this pairing, so a different widget class here must be matched in all three.
// Anything not recognised gets the framed label at the end.
QWidget* TfrxDialogForm::MakeWidget(TfrxDialogControl* C, QWidget* Parent) {
    if (auto* label = dynamic_cast<TfrxLabelControl*>(C)) {
        auto* w = new QLabel(Parent);
        const AnsiString align = label->Kept().Get("Alignment");
        const Qt::Alignment h = align == "taRightJustify" ? Qt::AlignRight
                                : align == "taCenter"     ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
        w->setAlignment(h | Qt::AlignTop);
        w->setWordWrap(SameText(label->Kept().Get("WordWrap"), "True"));
        return w;
    }
    if (auto* edit = dynamic_cast<TfrxEditControl*>(C)) {
        auto* w = new QLineEdit(Parent);
        const AnsiString pw = edit->Kept().Get("PasswordChar");
        // Both an empty value and "#0" mean plain text. Any other value turns on password mode,
        // but the dots or stars shown are those of the Qt style, not the character given.
        if (!pw.empty() && pw != "#0") w->setEchoMode(QLineEdit::Password);
        return w;
    }
    if (dynamic_cast<TfrxMemoControl*>(C)) return new QPlainTextEdit(Parent);
    if (auto* button = dynamic_cast<TfrxButtonControl*>(C)) {
        auto* w = new QPushButton(Parent);
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could
        // then press whichever has the focus. With this off, Enter goes to the button marked
        // Default.
        w->setAutoDefault(false);
        w->setDefault(button->Default);
        return w;
    }
    if (dynamic_cast<TfrxCheckBoxControl*>(C)) return new QCheckBox(Parent);
    if (dynamic_cast<TfrxRadioButtonControl*>(C)) return new QRadioButton(Parent);
    if (dynamic_cast<TfrxListBoxControl*>(C)) return new QListWidget(Parent);
    if (auto* combo = dynamic_cast<TfrxComboBoxControl*>(C)) {
        auto* w = new QComboBox(Parent);
        // The list-only style and both owner-drawn ones give a plain choice list; the remaining
        // styles let the user type text as well.
        w->setEditable(combo->Style != csDropDownList && combo->Style != csOwnerDrawFixed &&
                       combo->Style != csOwnerDrawVariable);
        // Otherwise pressing Enter in an editable box would add the typed text to the items, which
        // would then differ from the control's list.
        w->setInsertPolicy(QComboBox::NoInsert);
        return w;
    }
    if (dynamic_cast<TfrxDateEditControl*>(C)) {
        auto* w = new QDateEdit(Parent);
        w->setCalendarPopup(true);
        w->setDisplayFormat("dd.MM.yyyy");
        return w;
    }
    if (dynamic_cast<TfrxGroupBoxControl*>(C)) return new QGroupBox(Parent);
    if (dynamic_cast<TfrxPanelControl*>(C)) return new TPanelWidget(Parent);
    if (auto* bevel = dynamic_cast<TfrxBevelControl*>(C)) {
        auto* w = new QFrame(Parent);
        QFrame::Shape shape = QFrame::Box;
        switch (bevel->Shape) {
        case bsBox: shape = QFrame::Box; break;
        case bsFrame: shape = QFrame::Panel; break;
        case bsTopLine:
        case bsBottomLine: shape = QFrame::HLine; break;
        case bsLeftLine:
        case bsRightLine: shape = QFrame::VLine; break;
        case bsSpacer: shape = QFrame::NoFrame; break;
        }
        w->setFrameShape(shape);
        w->setFrameShadow(bevel->Style == bsRaised ? QFrame::Raised : QFrame::Sunken);
        // A bevel is decoration and may lie over other controls; mouse events go to what is
        // beneath it.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        return w;
    }
    // Known by name only: a plain frame with its caption or name.
    auto* w = new QLabel(Parent);
    const AnsiString caption = C->Kept().Get("Caption");
    w->setText(AnsiToQString(caption.empty() ? C->Name() : caption));
    w->setAlignment(Qt::AlignCenter);
    w->setFrameStyle(QFrame::Box | QFrame::Plain);
    w->setEnabled(false);
    return w;
}

void TfrxDialogForm::ApplyLook(const TBinding& B) {
    TfrxDialogControl* c = B.Control;
    // With ParentFont set, nothing is assigned, so the widget goes on inheriting its parent's
    // font.
    if (!c->ParentFont()) B.Widget->setFont(ToQFont(c->GetFont()));
    QPalette pal = B.Widget->palette();
    bool changed = false;
    if (!IsSystemColor(c->Color)) {
        const bool field = qobject_cast<QLineEdit*>(B.Widget) || qobject_cast<QAbstractScrollArea*>(B.Widget) ||
                           qobject_cast<QComboBox*>(B.Widget) || qobject_cast<QDateEdit*>(B.Widget);
        // Input fields paint their background with the Base role, other widgets with Window. The
        // latter also need autoFillBackground, because a child widget does not fill its Window
        // colour by default.
        pal.setColor(field ? QPalette::Base : QPalette::Window, ToQColor(c->Color));
        if (!field) B.Widget->setAutoFillBackground(true);
        changed = true;
    }
    if (!c->ParentFont() && !IsSystemColor(c->GetFont().Color())) {
        const QColor text = ToQColor(c->GetFont().Color());
        // Labels, input fields and buttons each draw their text with a different role, so all
        // three are set without asking which kind this is.
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(r, text);
        changed = true;
    }
    if (changed) B.Widget->setPalette(pal);
    if (c->ShowHint && !c->Hint.empty()) B.Widget->setToolTip(AnsiToQString(c->Hint));
}

// Ties each widget's change signal to Changed and a button's click to Clicked. Routine names are
// read from the control when the signal fires, so a name the script changes later takes effect.
// Labels, panels, group boxes and bevels have no signal here and are served by eventFilter.
void TfrxDialogForm::Connect(const TBinding& B) {
    TfrxDialogControl* c = B.Control;
    if (auto* w = qobject_cast<QPushButton*>(B.Widget)) {
        connect(w, &QPushButton::clicked, this, [this, B] { Clicked(B); });
    } else if (auto* w = qobject_cast<QCheckBox*>(B.Widget)) {
        // The toggled signal also fires when Load sets the state, not just on user clicks; the
        // FUpdating test in Changed keeps that from running the routine.
        connect(w, &QCheckBox::toggled, this, [this, B, c] { Changed(B, c->OnClick); });
    } else if (auto* w = qobject_cast<QRadioButton*>(B.Widget)) {
        // The one turned off by another's turning on only follows.
        connect(w, &QRadioButton::toggled, this, [this, B, c](bool on) { Changed(B, on ? c->OnClick : AnsiString()); });
    } else if (auto* w = qobject_cast<QLineEdit*>(B.Widget)) {
        auto* edit = static_cast<TfrxEditControl*>(c);
        connect(w, &QLineEdit::textChanged, this, [this, B, edit] { Changed(B, edit->OnChange); });
    } else if (auto* w = qobject_cast<QPlainTextEdit*>(B.Widget)) {
        auto* memo = static_cast<TfrxMemoControl*>(c);
        connect(w, &QPlainTextEdit::textChanged, this, [this, B, memo] { Changed(B, memo->OnChange); });
    } else if (auto* w = qobject_cast<QListWidget*>(B.Widget)) {
        connect(w, &QListWidget::currentRowChanged, this, [this, B, c] { Changed(B, c->OnClick); });
    } else if (auto* w = qobject_cast<QComboBox*>(B.Widget)) {
        auto* combo = static_cast<TfrxComboBoxControl*>(c);
        if (w->isEditable()) {
            // Choosing an item sets the text too: one change.
            connect(w, &QComboBox::currentIndexChanged, this, [this, B] { Changed(B, AnsiString()); });
            connect(w, &QComboBox::editTextChanged, this, [this, B, combo] { Changed(B, combo->OnChange); });
        } else {
            connect(w, &QComboBox::currentIndexChanged, this, [this, B, combo] { Changed(B, combo->OnChange); });
        }
    } else if (auto* w = qobject_cast<QDateEdit*>(B.Widget)) {
        auto* date = static_cast<TfrxDateEditControl*>(c);
        connect(w, &QDateEdit::dateChanged, this, [this, B, date] { Changed(B, date->OnChange); });
    }
}

void TfrxDialogForm::SetTabOrder() {
    // Within each parent by TabOrder (none given: after the others, in
    // template order), depth first.
    std::vector<QWidget*> chain;
    std::function<void(QWidget*)> walk = [&](QWidget* Parent) {
        std::vector<const TBinding*> kids;
        for (const TBinding& b : FBindings)
            if (b.Widget->parentWidget() == Parent) kids.push_back(&b);
        std::stable_sort(kids.begin(), kids.end(), [](const TBinding* a, const TBinding* b) {
            // Orders 2, -1, 0, -1 come out as 0, 2, -1, -1: negative ones rank as INT_MAX, and the
            // stable sort keeps their template order.
            auto key = [](const TBinding* x) { return x->Control->TabOrder < 0 ? INT_MAX : x->Control->TabOrder; };
            return key(a) < key(b);
        });
        for (const TBinding* b : kids) {
            // A widget that Tab cannot reach is left out of the chain, but its children are still
            // visited, so the fields inside a panel are linked.
            if (b->Widget->focusPolicy() & Qt::TabFocus) chain.push_back(b->Widget);
            walk(b->Widget);
        }
    };
    walk(this);
    for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QWidget* TfrxDialogForm::WidgetOf(const TfrxDialogControl* Control) const {
    for (const TBinding& b : FBindings)
        if (b.Control == Control) return b.Widget;
    return nullptr;
}

// Finds a widget by control name without regard to case; the first match wins, and an unknown name
// gives null.
QWidget* TfrxDialogForm::WidgetOf(std::string_view Name) const {
    for (const TBinding& b : FBindings)
        if (SameText(b.Control->Name(), Name)) return b.Widget;
    return nullptr;
}

// Answers null for objects the form did not bind. The pointer refers into FBindings, which stays
// valid because the vector no longer grows once the constructor has finished.
const TfrxDialogForm::TBinding* TfrxDialogForm::BindingOf(const QObject* Widget) const {
    for (const TBinding& b : FBindings) {
        if (b.Widget == Widget) return &b;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(b.Widget); area && area->viewport() == Widget) return &b;
        if (auto* combo = qobject_cast<QComboBox*>(b.Widget); combo && combo->lineEdit() == Widget) return &b;
    }
    return nullptr;
}

void TfrxDialogForm::LoadValues() {
    // A counter rather than a flag, so that a nested load would not switch events on again too
    // early. While it is above zero, Changed, Clicked and eventFilter call no routine.
    ++FUpdating;
    for (const TBinding& b : FBindings) Load(b);
    --FUpdating;
}

void TfrxDialogForm::StoreValues() {
    for (const TBinding& b : FBindings) Store(b);
}

// Copies one control's state into its widget. It runs after each routine call, in the middle of
// the user's work, so text, lists and geometry are compared first and written only when different.
void TfrxDialogForm::Load(const TBinding& B) {
    TfrxDialogControl* c = B.Control;
    QWidget* w = B.Widget;
    const QRect r(Px(c->Left()), Px(c->Top()), std::max(Px(c->Width()), 0), std::max(Px(c->Height()), 0));
    if (w->geometry() != r) w->setGeometry(r);
    // A placeholder keeps the enabled state it was created with, whatever its control says.
    if (!c->IsPlaceholder()) w->setEnabled(c->Enabled);
    // isHidden tells the widget's own state, while isVisible is false for all children until the
    // dialog itself is on screen. The two sides being equal means that widget and control
    // disagree.
    if (w->isHidden() == c->Visible()) w->setVisible(c->Visible());
    if (auto* label = dynamic_cast<TfrxLabelControl*>(c)) {
        static_cast<QLabel*>(w)->setText(WithoutAccelerator(label->Caption));
    } else if (auto* edit = dynamic_cast<TfrxEditControl*>(c)) {
        auto* e = static_cast<QLineEdit*>(w);
        const QString text = AnsiToQString(edit->Text);
        // Setting the same text again would move the cursor to the end, so a user typing in the
        // middle would lose the place after each OnChange routine.
        if (e->text() != text) e->setText(text);
        e->setMaxLength(edit->MaxLength > 0 ? edit->MaxLength : 32767);
        e->setReadOnly(edit->ReadOnly);
    } else if (auto* memo = dynamic_cast<TfrxMemoControl*>(c)) {
        auto* e = static_cast<QPlainTextEdit*>(w);
        const QString text = ToQStrings(memo->Lines()).join('\n');
        if (e->toPlainText() != text) e->setPlainText(text);
        e->setReadOnly(memo->ReadOnly);
        e->setLineWrapMode(memo->WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    } else if (auto* button = dynamic_cast<TfrxButtonControl*>(c)) {
        static_cast<QPushButton*>(w)->setText(AnsiToQString(button->Caption));
    } else if (auto* check = dynamic_cast<TfrxCheckBoxControl*>(c)) {
        auto* e = static_cast<QCheckBox*>(w);
        e->setText(AnsiToQString(check->Caption));
        e->setChecked(check->Checked);
    } else if (auto* radio = dynamic_cast<TfrxRadioButtonControl*>(c)) {
        auto* e = static_cast<QRadioButton*>(w);
        e->setText(AnsiToQString(radio->Caption));
        // Turning one off alone leaves the group without a choice.
        e->setAutoExclusive(false);
        e->setChecked(radio->Checked);
        e->setAutoExclusive(true);
    } else if (auto* list = dynamic_cast<TfrxListBoxControl*>(c)) {
        auto* e = static_cast<QListWidget*>(w);
        const QStringList items = ToQStrings(list->Items());
        QStringList now;
        for (int i = 0; i < e->count(); ++i) now << e->item(i)->text();
        // Refilling drops the current row and the scroll position, so it is done only when the
        // items really changed.
        if (now != items) {
            e->clear();
            e->addItems(items);
        }
        // An index outside the present items, for instance after the script shortened the list, is
        // shown as no selection.
        const int index = list->ItemIndex >= 0 && list->ItemIndex < e->count() ? list->ItemIndex : -1;
        if (e->currentRow() != index) e->setCurrentRow(index);
    } else if (auto* combo = dynamic_cast<TfrxComboBoxControl*>(c)) {
        auto* e = static_cast<QComboBox*>(w);
        const QStringList items = ToQStrings(combo->Items());
        QStringList now;
        for (int i = 0; i < e->count(); ++i) now << e->itemText(i);
        if (now != items) {
            e->clear();
            e->addItems(items);
            // Adding items to an empty combo box makes Qt select the first one. Resetting to -1
            // makes the comparison below see any valid index as a new choice, so its text is taken
            // over.
            e->setCurrentIndex(-1);
        }
        const int index = combo->ItemIndex >= 0 && combo->ItemIndex < e->count() ? combo->ItemIndex : -1;
        if (e->currentIndex() != index) {
            // A new choice brings its text.
            e->setCurrentIndex(index);
            if (index >= 0) combo->Text = QStringToAnsi(e->itemText(index));
        }
        // When the index did not change, the control's own text wins, which keeps text that is
        // typed freely and matches no item.
        if (e->isEditable() && e->currentText() != AnsiToQString(combo->Text)) e->setEditText(AnsiToQString(combo->Text));
    } else if (auto* date = dynamic_cast<TfrxDateEditControl*>(c)) {
        auto* e = static_cast<QDateEdit*>(w);
        const QDate d = ToQDate(date->Date);
        if (e->date() != d) e->setDate(d);
    } else if (auto* group = dynamic_cast<TfrxGroupBoxControl*>(c)) {
        static_cast<QGroupBox*>(w)->setTitle(AnsiToQString(group->Caption));
    } else if (auto* panel = dynamic_cast<TfrxPanelControl*>(c)) {
        static_cast<TPanelWidget*>(w)->Caption->setText(WithoutAccelerator(panel->Caption));
    }
}

// The reverse of Load for what a user can edit; labels, buttons and containers have nothing to
// bring back. An empty selection is stored as index -1.
void TfrxDialogForm::Store(const TBinding& B) {
    TfrxDialogControl* c = B.Control;
    QWidget* w = B.Widget;
    if (auto* edit = dynamic_cast<TfrxEditControl*>(c)) {
        edit->Text = QStringToAnsi(static_cast<QLineEdit*>(w)->text());
    } else if (auto* memo = dynamic_cast<TfrxMemoControl*>(c)) {
        memo->Lines()->SetText(QStringToAnsi(static_cast<QPlainTextEdit*>(w)->toPlainText()));
    } else if (auto* check = dynamic_cast<TfrxCheckBoxControl*>(c)) {
        check->Checked = static_cast<QCheckBox*>(w)->isChecked();
    } else if (auto* radio = dynamic_cast<TfrxRadioButtonControl*>(c)) {
        radio->Checked = static_cast<QRadioButton*>(w)->isChecked();
    } else if (auto* list = dynamic_cast<TfrxListBoxControl*>(c)) {
        list->ItemIndex = static_cast<QListWidget*>(w)->currentRow();
    } else if (auto* combo = dynamic_cast<TfrxComboBoxControl*>(c)) {
        auto* e = static_cast<QComboBox*>(w);
        combo->ItemIndex = e->currentIndex();
        combo->Text = QStringToAnsi(e->currentText());
    } else if (auto* date = dynamic_cast<TfrxDateEditControl*>(c)) {
        date->Date = FromQDate(static_cast<QDateEdit*>(w)->date());
    }
}

// Stores the value even when Routine is empty, so the control stays current without a script. The
// early return breaks the circle in which loading a widget raises its change signal.
void TfrxDialogForm::Changed(const TBinding& B, const AnsiString& Routine) {
    if (FUpdating) return;
    Store(B);
    CallEvent(B.Control, Routine);
}

void TfrxDialogForm::Clicked(const TBinding& B) {
    if (FUpdating) return;
    auto* button = static_cast<TfrxButtonControl*>(B.Control);
    CallEvent(button, button->OnClick);
    // ModalResult is read after the routine, so the script can still set it or clear it.
    // frxModalNone leaves the dialog open.
    if (button->ModalResult != frxModalNone) done(button->ModalResult);
}

void TfrxDialogForm::CallEvent(TObject* Sender, const AnsiString& Routine) {
    Variant::Array none;
    CallEvent(Sender, Routine, none);
}

// Runs a routine with Sender put in front of Args and hands changed arguments back to the caller.
// All widgets are stored first and all are loaded afterwards, also after an exception, which
// becomes an error entry in the report instead of escaping into Qt's event loop. An empty name
// does nothing, not even the storing.
void TfrxDialogForm::CallEvent(TObject* Sender, const AnsiString& Routine, Variant::Array& Args) {
    if (Routine.empty() || !FReport) return;
    StoreValues();
    Variant::Array params;
    params.reserve(Args.size() + 1);
    params.push_back(Variant(Sender));
    params.insert(params.end(), Args.begin(), Args.end());
    try {
        FReport->Evaluator()->DoParamEvent(Routine, params, true);
    } catch (const std::exception& e) {
        FReport->AddError(e.what());
    }
    // Index 0 of params is the sender, so Args[0] comes back from params[1]. The second bound
    // covers a params array that is shorter after the call.
    for (size_t i = 0; i < Args.size() && i + 1 < params.size(); ++i) Args[i] = params[i + 1];
    LoadValues();
}

// Runs the key down or key up routine, then the key press routine for a typed character. A result
// of false means the key is used up and the caller must not pass it on; the routine asks for this
// by setting the key code to 0 or the character to empty or #0.
bool TfrxDialogForm::KeyEvent(TObject* Sender, QObject* Target, QKeyEvent* Event, bool Down) {
    // Read when used: a routine may change the names, and a page's emptied
    // name keeps no string behind.
    auto* c = dynamic_cast<TfrxDialogControl*>(Sender);
    auto keyDown = [&]() -> const AnsiString& { return c ? c->OnKeyDown : FPage->OnKeyDown.Str(); };
    auto keyPress = [&]() -> const AnsiString& { return c ? c->OnKeyPress : FPage->OnKeyPress.Str(); };
    auto keyUp = [&]() -> const AnsiString& { return c ? c->OnKeyUp : FPage->OnKeyUp.Str(); };
    const int vk = VirtualKey(Event->key());
    const int shift = ShiftOf(Event->modifiers());
    const AnsiString& routine = Down ? keyDown() : keyUp();
    if (!routine.empty() && vk != 0) {
        Variant::Array args{Variant(vk), Variant(shift)};
        CallEvent(Sender, routine, args);
        if (args[0].AsInteger() == 0) return false;
    }
    // Keys such as arrows or Shift carry no text and so skip the key press routine, as do key
    // releases.
    if (Down && !keyPress().empty() && Event->text().size() == 1) {
        const AnsiString typed = QStringToAnsi(Event->text());
        Variant::Array args{Variant(typed)};
        CallEvent(Sender, keyPress(), args);
        const AnsiString now = args[0].AsString();
        if (now.empty() || now[0] == '\0') return false;
        if (now != typed) {
            // Another character in place of the one typed.
            if (Target != this) {
                // If the routine turns "a" into "A", a new event carrying "A" goes to the same
                // widget and the original is dropped by the false below. Only the first character
                // of a longer answer is used. When the form itself is the target there is no field
                // to receive it.
                QKeyEvent replaced(QEvent::KeyPress, 0, Event->modifiers(), AnsiToQString(now.substr(0, 1)));
                FReplacingKey = true;  // not one for the routines again
                QApplication::sendEvent(Target, &replaced);
                FReplacingKey = false;
            }
            return false;
        }
    }
    return true;
}

bool TfrxDialogForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (FClosing || FUpdating || FReplacingKey) return QDialog::eventFilter(Watched, Event);
    const TBinding* b = BindingOf(Watched);
    if (!b) return QDialog::eventFilter(Watched, Event);
    TfrxDialogControl* c = b->Control;
    // False for a viewport or a combo box's inner line edit. Focus events count for the bound
    // widget alone, so one change of focus is not reported from two objects.
    const bool own = Watched == b->Widget;
    switch (Event->type()) {
    case QEvent::FocusIn:
        if (own) CallEvent(c, c->OnEnter);
        break;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(Event)->reason();
        // Opening a popup or switching to another window takes the focus only for a while; the
        // user has not left the control, so OnExit does not run.
        if (own && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) CallEvent(c, c->OnExit);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(Event);
        // One a child let pass on to its container is the child's alone.
        if (Event->type() == FLastMouse.first && m->timestamp() == FLastMouse.second) break;
        FLastMouse = {Event->type(), m->timestamp()};
        const bool down = Event->type() == QEvent::MouseButtonPress;
        const AnsiString& routine = down ? c->OnMouseDown : c->OnMouseUp;
        // Positions from a viewport or inner line edit are converted to the bound widget's
        // coordinates, which is what the routine receives.
        const QPoint p = b->Widget->mapFrom(static_cast<QWidget*>(Watched), m->position().toPoint());
        if (!routine.empty()) {
            // On a release Qt no longer lists the released button among those held, so a left
            // release passes mbLeft without ssLeft in the shift value.
            Variant::Array args{Variant(MouseButtonOf(m->button())), Variant(ShiftOf(m->modifiers(), m->buttons())),
                                Variant(p.x()), Variant(p.y())};
            CallEvent(c, routine, args);
        }
        // Releasing outside the widget after pressing inside is no click, as with an ordinary
        // button.
        if (!down && m->button() == Qt::LeftButton && !ClicksThemselves(c) && b->Widget->rect().contains(p))
            CallEvent(c, c->OnClick);
        break;
    }
    // Qt sends this in place of the second press, so OnMouseDown does not run for it; the release
    // that follows still runs OnMouseUp and, where it applies, OnClick.
    case QEvent::MouseButtonDblClick: {
        const auto stamp = static_cast<QMouseEvent*>(Event)->timestamp();
        if (Event->type() == FLastMouse.first && stamp == FLastMouse.second) break;
        FLastMouse = {Event->type(), stamp};
        CallEvent(c, c->OnDblClick);
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Keys a child did not take pass through its container: the container has none of its own.
        if (c->IsContainer()) break;
        // Returning true ends the event here, so the widget does not see a key that the routine
        // used up.
        if (!KeyEvent(c, Watched, static_cast<QKeyEvent*>(Event), Event->type() == QEvent::KeyPress)) return true;
        break;
    default: break;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Shows the dialog modally and returns true when it closed with a result other than none or
// cancel. Values are loaded again because the controls may have changed since the constructor ran.
bool TfrxDialogForm::Execute() {
    FModalResult = 0;
    FClosing = false;
    LoadValues();
    exec();
    return FModalResult != frxModalNone && FModalResult != frxModalCancel;
}

// Button results, Esc and the window's close box all arrive here. The sequence is store, ask
// OnCloseQuery, run OnHide, then close; FClosing makes a call from within either routine return at
// once.
void TfrxDialogForm::done(int Result) {
    if (FClosing) return;
    // Qt's Rejected is 0 and is translated to the cancel result, which Execute reports as false.
    const int result = Result == QDialog::Rejected ? frxModalCancel : Result;
    StoreValues();
    if (!FPage->OnCloseQuery.empty()) {
        Variant::Array args{Variant(true)};
        FClosing = true;
        CallEvent(FPage, FPage->OnCloseQuery, args);
        FClosing = false;
        // The argument starts as true; a routine that sets it to false keeps the dialog open, with
        // FClosing already cleared so that events work again.
        if (!args.empty() && !args[0].AsBoolean()) return;
    }
    FModalResult = result;
    // Stays set until the next Execute, so the focus and activation changes caused by hiding the
    // window run no routines.
    FClosing = true;
    CallEvent(FPage, FPage->OnHide);
    StoreValues();
    QDialog::done(result);
}

void TfrxDialogForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (FShown) return;
    // Set before the routines run, so a further show event, such as after the window was
    // minimised, does not repeat OnShow.
    FShown = true;
    CallEvent(FPage, FPage->OnShow);
    // Set here so that the activation change that follows the first show does not run OnActivate a
    // second time.
    FActive = true;
    CallEvent(FPage, FPage->OnActivate);
}

void TfrxDialogForm::changeEvent(QEvent* Event) {
    QDialog::changeEvent(Event);
    if (Event->type() != QEvent::ActivationChange || !FShown || FClosing) return;
    // FActive remembers the last reported state, so OnActivate and OnDeactivate alternate even
    // when Qt repeats the event.
    if (isActiveWindow() && !FActive) {
        FActive = true;
        CallEvent(FPage, FPage->OnActivate);
    } else if (!isActiveWindow() && FActive) {
        FActive = false;
        CallEvent(FPage, FPage->OnDeactivate);
    }
}

void TfrxDialogForm::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    // Sizes set while the form is being built or first laid out come before FShown and are not
    // reported.
    if (FShown && !FClosing) CallEvent(FPage, FPage->OnResize);
}

void TfrxDialogForm::keyPressEvent(QKeyEvent* Event) {
    // Keys get here when the focused widget did not accept them. The page's routines come first
    // and can use up even Esc.
    if (!FClosing && !KeyEvent(FPage, this, Event, true)) return;
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // The Cancel button answers Esc, as its click would; without one Esc cancels.
        for (const TBinding& b : FBindings) {
            auto* button = dynamic_cast<TfrxButtonControl*>(b.Control);
            // A hidden or disabled Cancel button is passed over. A clicked one whose ModalResult
            // is frxModalNone leaves the dialog open, because the key is then finished with.
            if (button && button->Cancel && b.Widget->isVisible() && b.Widget->isEnabled()) {
                static_cast<QPushButton*>(b.Widget)->click();
                return;
            }
        }
        reject();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfrxDialogForm::keyReleaseEvent(QKeyEvent* Event) {
    if (!FClosing && !KeyEvent(FPage, this, Event, false)) return;
    QDialog::keyReleaseEvent(Event);
}

void TfrxDialogForm::mousePressEvent(QMouseEvent* Event) {
    QDialog::mousePressEvent(Event);
    // Presses that a child such as a label ignored also reach the form; childAt filters them out,
    // so the page's OnClick is for its bare surface.
    if (!FClosing && Event->button() == Qt::LeftButton && !childAt(Event->position().toPoint()))
        CallEvent(FPage, FPage->OnClick);
}

bool frxShowDialogPage(TfrxDialogPage* Page) {
    // Without a window system there is nobody to ask.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A missing page or application counts as accepted, so the caller goes on as if the user had
    // confirmed.
    if (!Page || !app) return true;
    if (QThread::currentThread() != app->thread()) {
        // Windows live on the window thread; the preparation waits there.
        bool result = false;
        // Capturing local variables by reference works because the call blocks until the lambda
        // has finished. The application's thread must be processing events and must not itself be
        // waiting for this thread, or neither would go on.
        QMetaObject::invokeMethod(app, [&] { result = frxShowDialogPage(Page); }, Qt::BlockingQueuedConnection);
        return result;
    }
    // The form can be a local object: Execute returns after the dialog has closed, and done has by
    // then stored the user's entries in the page's controls.
    TfrxDialogForm form(Page, QApplication::activeWindow());
    return form.Execute();
}

void frxInstallDialogPages() { frxSetDialogPageRunner(&frxShowDialogPage); }
