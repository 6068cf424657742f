// A report's dialog page as a modal window: one widget per control, placed
// in pixels as the template gives, values bound both ways to the control
// objects, and the script routines the page and its controls name called
// through the report's evaluator.
#pragma once

#include <QDialog>
#include <utility>
#include <vector>

#include "platform/variant.h"
#include "platform/strings.h"

class TfrxDialogPage;
class TfrxDialogControl;
class TfrxReport;
class TObject;

class TfrxDialogForm : public QDialog {
    Q_OBJECT

public:
    explicit TfrxDialogForm(TfrxDialogPage* Page, QWidget* Parent = nullptr);
    ~TfrxDialogForm() override;

    TfrxDialogPage* Page() const { return FPage; }
    // The widget made for a control (by the control or its name), or none.
    QWidget* WidgetOf(const TfrxDialogControl* Control) const;
    QWidget* WidgetOf(std::string_view Name) const;
    // Shows the window modally until a button's modal result, Esc or the
    // window's close button ends it; false when it ended with Cancel.
    bool Execute();
    // The modal result the window closed with (0 while open).
    int ModalResult() const { return FModalResult; }
    // Widgets into the control objects, and back.
    void StoreValues();
    void LoadValues();

    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TBinding {
        TfrxDialogControl* Control;
        QWidget* Widget;
    };
    void Build(TfrxDialogControl* Control, QWidget* Parent);
    QWidget* MakeWidget(TfrxDialogControl* Control, QWidget* Parent);
    void Connect(const TBinding& B);
    void ApplyLook(const TBinding& B);
    void SetTabOrder();
    const TBinding* BindingOf(const QObject* Widget) const;
    void Load(const TBinding& B);
    void Store(const TBinding& B);
    // A widget's value changed: into its control, then the routine named
    // (OnChange or OnClick).
    void Changed(const TBinding& B, const AnsiString& Routine);
    void Clicked(const TBinding& B);
    // The routine named, with the control or page as Sender and Args after
    // it; var arguments come back in Args. Values are stored before and
    // loaded after, so the routine sees the window and the window its
    // changes. Errors go to the report's list.
    void CallEvent(TObject* Sender, const AnsiString& Routine, Variant::Array& Args);
    void CallEvent(TObject* Sender, const AnsiString& Routine);
    // Key events of a control or of the page: false to swallow the key. A
    // character the routine changes goes to Target in its place.
    bool KeyEvent(TObject* Sender, QObject* Target, QKeyEvent* Event, bool Down);

    TfrxDialogPage* FPage;
    TfrxReport* FReport;
    std::vector<TBinding> FBindings;
    int FModalResult = 0;
    int FUpdating = 0;
    bool FShown = false;
    bool FActive = false;
    bool FClosing = false;
    bool FReplacingKey = false;
    // The last mouse event acted on: its kind and time.
    std::pair<int, quint64> FLastMouse{0, 0};
};

// Shows the page through TfrxDialogForm; false when cancelled.
bool frxShowDialogPage(TfrxDialogPage* Page);
// Makes every report engine of this process show its dialog pages as
// windows. The window program calls it once at start-up; headless programs
// never do, and there dialogs count as answered with OK.
void frxInstallDialogPages();
