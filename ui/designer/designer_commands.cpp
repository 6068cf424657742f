// Alignment, size, clipboard and z-order commands for the selection.
#include "ui/designer/designer_window.h"

void frxInstallEditCommands(TfrxDesignerWindow&) {}
