// The object inspector: the selected object's published properties, read
// through the class registry, with an editor by kind.
#pragma once

#include <QTableWidget>

class TfrxDesignerWindow;

class TfrxObjectInspector : public QTableWidget {
    Q_OBJECT
public:
    TfrxObjectInspector(TfrxDesignerWindow& Designer, QWidget* Parent);
    // Shows the selection's properties again (after a selection or change).
    void Refresh();

private:
    void Changed(QTableWidgetItem* Item);

    TfrxDesignerWindow& FDesigner;
    bool FFilling = false;
};
