// Memo, script and report settings editors.
#include "ui/designer/designer_window.h"

void frxInstallEditors(TfrxDesignerWindow&) {}
