// Undo and redo of every change, as template snapshots.
#include "ui/designer/designer_undo.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QStyle>
#include <QToolBar>

#include <utility>

#include "platform/stream.h"
#include "report/model/frx_report.h"
#include "ui/designer/designer_window.h"

// Keeps the report's history as whole saved templates and moves an index through them. States
// before FCurrent are undo steps, those after it are redo steps; FBytes is the sum of their sizes.
// TUndoController feeds it with a snapshot per finished change and loads the state that Undo or
// Redo returns back into the report. The list is never empty: it starts with one empty state,
// which Reset replaces with the opened report.
TfrxDesignerUndo::TfrxDesignerUndo(size_t MaxSteps, size_t MaxBytes) : FMaxSteps(MaxSteps), FMaxBytes(MaxBytes) {
    FStates.emplace_back();
}

void TfrxDesignerUndo::Reset(std::string State) {
    FStates.clear();
    // The size is read before the move, which leaves State without its contents.
    FBytes = State.size();
    FStates.push_back(std::move(State));
    FCurrent = 0;
    FSaved = 0;
}

bool TfrxDesignerUndo::Push(std::string State) {
    if (State == FStates[FCurrent]) return false;
    // A new change cuts off the redo branch: with five states and FCurrent at 2, states 4 and 3
    // go.
    while (FStates.size() > FCurrent + 1) {
        FBytes -= FStates.back().size();
        FStates.pop_back();
    }
    // The file's state was in the branch just dropped, so no step can reach it now.
    if (FSaved > static_cast<long>(FCurrent)) FSaved = -1;
    FBytes += State.size();
    FStates.push_back(std::move(State));
    ++FCurrent;
    Trim();
    return true;
}

void TfrxDesignerUndo::Trim() {
    // The current state stays even when it alone is over the limit.
    while (FCurrent > 0 && (FStates.size() - 1 > FMaxSteps || FBytes > FMaxBytes)) {
        FBytes -= FStates.front().size();
        FStates.pop_front();
        --FCurrent;
        // Dropping the front shifts the indexes down by one. FSaved goes from 0 to -1 exactly when
        // the file's own state is the one dropped.
        if (FSaved >= 0) --FSaved;
    }
}

// FCurrent is unsigned, so stepping back from 0 would wrap around; callers check CanUndo first.
const std::string& TfrxDesignerUndo::Undo() { return FStates[--FCurrent]; }

const std::string& TfrxDesignerUndo::Redo() { return FStates[++FCurrent]; }

namespace {

class TUndoController : public QObject {
public:
    explicit TUndoController(TfrxDesignerWindow& Designer) : QObject(&Designer), FDesigner(Designer) {
        setObjectName(QStringLiteral("UndoHistory"));
        FHistory.Reset(Snapshot());
        FUndo = new QAction(QStringLiteral("Отменить"), &Designer);
        FUndo->setObjectName(QStringLiteral("aUndo"));
        FUndo->setShortcut(QKeySequence::Undo);
        FRedo = new QAction(QStringLiteral("Повторить"), &Designer);
        FRedo->setObjectName(QStringLiteral("aRedo"));
        FRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
        QMenu* edit = Designer.EditMenu();
        // Taken before inserting, so both actions land above the old items in this order. With an
        // empty menu it is null, which makes insertAction append.
        QAction* first = edit->actions().isEmpty() ? nullptr : edit->actions().first();
        edit->insertAction(first, FUndo);
        edit->insertAction(first, FRedo);
        if (first) edit->insertSeparator(first);
        FUndo->setIcon(Designer.style()->standardIcon(QStyle::SP_ArrowBack));
        FRedo->setIcon(Designer.style()->standardIcon(QStyle::SP_ArrowForward));
        Designer.ToolBar()->addAction(FUndo);
        Designer.ToolBar()->addAction(FRedo);
        connect(FUndo, &QAction::triggered, this, [this] { Step(true); });
        connect(FRedo, &QAction::triggered, this, [this] { Step(false); });
        connect(&Designer, &TfrxDesignerWindow::ReportChanged, this, [this] { Changed(); });
        connect(&Designer, &TfrxDesignerWindow::DragEnded, this, [this] {
            if (FPending) Take();
        });
        connect(&Designer, &TfrxDesignerWindow::Saved, this, [this] {
            // Anything still pending is recorded first, so that the state marked as saved is the
            // report as it is now.
            Take();
            FHistory.MarkSaved();
        });
        connect(&Designer, &TfrxDesignerWindow::ReportReplaced, this, [this] {
            FPending = false;
            FHistory.Reset(Snapshot());
            UpdateActions();
        });
        UpdateActions();
    }
    TfrxDesignerUndo FHistory;

private:
    std::string Snapshot() {
        TMemoryStream ms;
        FDesigner.Report().SaveToStream(ms);
        return std::move(ms.Data());
    }

    void Changed() {
        if (FRestoring) return;
        // A drag changes the report at every mouse move: it is one step,
        // taken when the drag ends.
        if (FDesigner.Dragging()) {
            FPending = true;
            return;
        }
        Take();
    }

    void Take() {
        FPending = false;
        try {
            // If saving to memory fails, the history stays as it was and the user sees the
            // message.
            FHistory.Push(Snapshot());
        } catch (const std::exception& e) {
            FDesigner.ShowError(QString::fromUtf8(e.what()));
        }
        // A change that leaves the template identical to the file's state adds no step and clears
        // the modified mark again.
        if (FHistory.AtSaved()) FDesigner.SetUnmodified();
        UpdateActions();
    }

    void Step(bool Back) {
        // An unrecorded drag becomes a step first, so Undo takes back that drag. It also drops
        // redo, hence the check comes after.
        if (FPending) Take();
        if (Back ? !FHistory.CanUndo() : !FHistory.CanRedo()) return;
        const std::string& state = Back ? FHistory.Undo() : FHistory.Redo();
        Restore(state);
    }

    void Restore(const std::string& State) {
        TfrxReport& report = FDesigner.Report();
        std::vector<AnsiString> names;
        // Names are kept instead of pointers, because loading replaces the components. Names
        // absent from the restored state drop out of the selection.
        for (TfrxComponent* c : FDesigner.Selection()) names.push_back(c->Name());
        // Keeps Changed from recording the restore itself as a step, which would cut off redo and
        // could free the string State refers to.
        FRestoring = true;
        TfrxEngineOptions* options = report.EngineOptions();
        const TfrxSilentMode mode = options->NewSilentMode;
        // What loading found wrong was shown when the template was opened.
        options->NewSilentMode = simSilent;
        try {
            TMemoryStream ms(State);
            report.LoadFromStream(ms);
        } catch (const std::exception& e) {
            FDesigner.ShowError(QString::fromUtf8(e.what()));
        }
        // Reached after a failed load too, since the exception is caught above.
        options->NewSilentMode = mode;
        FDesigner.RebuildPages();
        std::vector<TfrxComponent*> again;
        for (const AnsiString& n : names)
            if (TfrxComponent* c = report.FindObject(n)) again.push_back(c);
        FDesigner.SetSelection(std::move(again));
        // Every part hears of the change; back at the file's state there is
        // nothing to save.
        FDesigner.SetModified();
        if (FHistory.AtSaved()) FDesigner.SetUnmodified();
        // Cleared only after SetModified, whose notice would otherwise push a new state.
        FRestoring = false;
        UpdateActions();
    }

    void UpdateActions() {
        FUndo->setEnabled(FHistory.CanUndo());
        FRedo->setEnabled(FHistory.CanRedo());
    }

    TfrxDesignerWindow& FDesigner;
    QAction* FUndo = nullptr;
    QAction* FRedo = nullptr;
    bool FRestoring = false;
    bool FPending = false;
};

}  // namespace

TfrxDesignerUndo* frxDesignerUndo(TfrxDesignerWindow& Designer) {
    // The cast relies on the name alone, so no other direct child of the window may be called
    // UndoHistory.
    auto* c = static_cast<TUndoController*>(Designer.findChild<QObject*>(QStringLiteral("UndoHistory"),
                                                                         Qt::FindDirectChildrenOnly));
    return c ? &c->FHistory : nullptr;
}

void frxInstallUndo(TfrxDesignerWindow& Designer) { new TUndoController(Designer); }
