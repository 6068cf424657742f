// The designer's palettes: every band kind and every object kind, from the
// "Вставка" menu and the palette tool bar. A data band asks for its data
// source, a group header for its condition (both answerable by tests).
#pragma once

#include <QObject>
#include <QPointF>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class TfrxBand;
class TfrxComponent;
class TfrxDesignerWindow;
class TfrxReportPage;

class TfrxDesignerPalette : public QObject {
    Q_OBJECT
public:
    struct TKind {
        const char* ClassName;
        const char* Caption;
    };
    static const std::vector<TKind>& BandKinds();
    static const std::vector<TKind>& ObjectKinds();

    explicit TfrxDesignerPalette(TfrxDesignerWindow& Designer);
    // The palette of an open designer.
    static TfrxDesignerPalette* Of(TfrxDesignerWindow& Designer);

    // A band of the class at the end of the current page's bands; none when
    // cancelled or failed (with a message).
    TfrxBand* InsertBand(const char* ClassName);
    // An object of the class in the selected band (else the first band of
    // the page) at the next free place, or at At (report coordinates of the
    // page) in the band there; none when there is no band.
    TfrxComponent* InsertObject(const char* ClassName, const QPointF* At = nullptr);

    // The object kind a click on the page places next (none: a click selects).
    const char* ArmedTool() const { return FArmed; }
    void Arm(const char* ClassName);

    // The data source of a new data band, from the names offered; false
    // when cancelled. A list dialog unless replaced.
    std::function<bool(const QStringList& Names, QString& Chosen)> AskDataSet;
    // The condition of a new group header; false when cancelled.
    std::function<bool(QString& Condition)> AskCondition;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The report page shown, else none with a message.
    TfrxReportPage* TargetPage() const;
    void WatchSurfaces();

    TfrxDesignerWindow& FDesigner;
    const char* FArmed = nullptr;
    std::vector<QAction*> FTools;
};
