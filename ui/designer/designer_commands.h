// Edit commands of the designer on its selection: alignment to the first
// selected object, equal sizes and spacing, z-order, the clipboard. Each
// returns true when it changed the report (or, for copy, the clipboard) and
// leaves alone what the objects' restrictions forbid.
#pragma once

#include <QByteArray>

#include <vector>

class TfrxComponent;
class TfrxDesignerWindow;

// The clipboard form of report objects; a plain-text copy goes with it.
inline constexpr const char* frxObjectsMimeType = "application/x-qrep-objects";

enum TfrxAlignCommand : uint8_t {
    acLeft,
    acRight,
    acTop,
    acBottom,
    acCentersHorizontally,
    acCentersVertically,
    acSameWidth,
    acSameHeight,
    acSpaceHorizontally,
    acSpaceVertically,
};

bool frxAlignSelection(TfrxDesignerWindow& Designer, TfrxAlignCommand Command);
// Last (first) among the parent's children: painted over (under) the
// others, and saved in that order.
bool frxBringToFront(TfrxDesignerWindow& Designer);
bool frxSendToBack(TfrxDesignerWindow& Designer);
bool frxSelectAll(TfrxDesignerWindow& Designer);

// The objects (with what is inside them) as a template fragment.
QByteArray frxObjectsToXml(const std::vector<TfrxComponent*>& Objects);
bool frxCopySelection(TfrxDesignerWindow& Designer);
// Copies and deletes what may be deleted (not objects of a parent report).
bool frxCutSelection(TfrxDesignerWindow& Designer);
// Into the selected band (or the band of the selected object), else the
// first band of the current page; bands onto the current page. Names stay
// when free, else become unique; a copy over its source is moved aside.
bool frxPasteObjects(TfrxDesignerWindow& Designer);
