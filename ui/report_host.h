// The window program's side of the report root: ShowReport opens the
// preview at once and prepares the report in it 50 ms later;
// ShowBuiltReport opens it on the pages there are; OpenDesigner opens the
// designer.
#pragma once

#include <functional>

class QWidget;
class TfrxPreviewWindow;
class TfrxReport;

// Sets the report host; Parent owns the preview windows it opens.
void frxInstallReportHost(QWidget* Parent);

// Tests: previews open without a modal loop (ShowReport returns with the
// window open), and the window that opened last.
extern bool frxPreviewModeless;
TfrxPreviewWindow* frxLastPreview();

// The preview on a report; runs its modal loop when the report's
// PreviewOptions.Modal says so. Prepare: preparing after 50 ms.
void frxShowPreview(QWidget* Parent, TfrxReport& Report, bool Prepare, bool ClearPages, const char* Note = nullptr);
