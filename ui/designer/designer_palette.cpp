// Palettes that insert bands and objects.
#include "ui/designer/designer_window.h"

void frxInstallPalette(TfrxDesignerWindow&) {}
