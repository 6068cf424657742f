// What lies under the mouse on a prepared page, and what a click on it
// does: links (a URL handed to the desktop, "@N" a page, "#name" an
// anchor), hints, cursors, the objects' preview click events and
// drill-down groups.
//
// The preview calls frxObjectAt on every mouse move (Click false) and click
// over a page, then carries out what the result asks: set the cursor and
// status texts, show a page, repaint, or prepare the report again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "report/model/frx_component.h"

class TfrxPreviewPages;
class TfrxView;

enum TfrxMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
inline constexpr int crDefault = 0;
inline constexpr int crHandPoint = -21;

struct TfrxObjectAtHooks {
    bool UseReportHints = true;
    // Opens a URL through the desktop (the window: QDesktopServices).
    std::function<void(const std::string& URL)> OpenURL;
    std::function<void(TfrxView* View)> OnMouseOverObject;
    // Modified may be set: the page is then written back and repainted.
    std::function<void(TfrxView* View, TfrxMouseButton Button, int Shift, bool& Modified)> OnClickObject,
        OnDblClickObject;
    // The report's drill-down list: a click on a drill-down header adds its
    // DrillName or takes it away.
    std::vector<AnsiString>* DrillDown = nullptr;
};

struct TfrxObjectAtResult {
    int Cursor = crDefault;
    // The preview's two status texts.
    AnsiString LinkText, HintText;
    // The tool tip: shown with ShowHint, hidden with HideHint.
    AnsiString Hint;
    bool ShowHint = false, HideHint = false;
    // Show page JumpPage (0-based; -1: none) at JumpTop units from its top.
    int JumpPage = -1;
    int JumpTop = 0;
    bool Repaint = false;
    // A drill-down group opened or closed: prepare the report again, then
    // show the page shown before when it still exists, else the first.
    bool Reprepare = false;
    TfrxView* View = nullptr;  // the view under the mouse, if any
};

// The last anchor named Name (letter case ignored): its page (0-based) and
// top; false when there is none.
bool frxFindAnchor(TfrxPreviewPages& Pages, const AnsiString& Name, int& Page, int& Top);

// X and Y are preview pixels; Scale the zoom; OffsetX and OffsetY where the
// page's corner is in the preview; Cursor the preview's cursor now.
TfrxObjectAtResult frxObjectAt(TfrxPreviewPages& Pages, int PageIndex, int X, int Y, TfrxMouseButton Button,
                               int Shift, Extended Scale, Extended OffsetX, Extended OffsetY, bool Click,
                               bool DblClick, int Cursor, const TfrxObjectAtHooks& Hooks = {});
