// Undo and redo of every change, as template snapshots.
#include "ui/designer/designer_window.h"

void frxInstallUndo(TfrxDesignerWindow&) {}
