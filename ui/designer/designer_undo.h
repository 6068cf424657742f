// The designer's undo history: the report as saved to memory after every
// change, from the state it was opened in. Undo and redo step through the
// saved states; the state that matches the report's file is remembered so
// that stepping back to it clears the "modified" mark.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class TfrxDesignerUndo {
public:
    static constexpr size_t kDefaultSteps = 200;
    static constexpr size_t kDefaultBytes = size_t{64} << 20;

    // At most MaxSteps undo steps and MaxBytes of states are kept (the
    // current state always is); the oldest go first.
    explicit TfrxDesignerUndo(size_t MaxSteps = kDefaultSteps, size_t MaxBytes = kDefaultBytes);

    // Starts again from State, which matches the file.
    void Reset(std::string State);
    // The state after a change: redo is gone. False (nothing kept) when it
    // equals the current state.
    bool Push(std::string State);

    bool CanUndo() const { return FCurrent > 0; }
    bool CanRedo() const { return FCurrent + 1 < FStates.size(); }
    // Steps back (forward) and gives the state to restore; call only when
    // CanUndo (CanRedo).
    const std::string& Undo();
    const std::string& Redo();
    const std::string& Current() const { return FStates[FCurrent]; }

    // The current state is now what the file holds.
    void MarkSaved() { FSaved = static_cast<long>(FCurrent); }
    bool AtSaved() const { return FSaved == static_cast<long>(FCurrent); }

    size_t UndoSteps() const { return FCurrent; }
    size_t RedoSteps() const { return FStates.size() - 1 - FCurrent; }
    size_t Bytes() const { return FBytes; }

private:
    void Trim();

    size_t FMaxSteps, FMaxBytes;
    std::deque<std::string> FStates;
    size_t FCurrent = 0;
    size_t FBytes = 0;
    // Index of the state the file holds; -1 when none kept matches it.
    long FSaved = 0;
};

class TfrxDesignerWindow;
// The history of an open designer (its undo and redo act on it).
TfrxDesignerUndo* frxDesignerUndo(TfrxDesignerWindow& Designer);
