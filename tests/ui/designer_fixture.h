// A designer opened without a modal loop on a copy of a sample template.
#pragma once

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtti.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/app/app_fixture.h"
#include "ui/designer/design_surface.h"
#include "ui/designer/designer_window.h"
#include "ui/designer/object_inspector.h"
#include "ui/report_host.h"

class DesignerTest : public ::testing::Test {
protected:
    // The sample the test opens.
    virtual const char* Template() const { return "clients.fr3"; }
    void SetUp() override {
        TestApp();
        frxDesignerModeless = true;
        // Geometry in report pixels, as the templates write it.
        frxInspectorUnits = iuPixels;
        frxInstallReportHost(nullptr);
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QString::fromLatin1(Template())).toStdString();
        std::filesystem::copy_file(std::string(QREP_SOURCE_DIR "/samples/templates/") + Template(), file);
        ASSERT_TRUE(report.LoadFromFile(file, true));
    }
    void TearDown() override {
        if (TfrxDesignerWindow* w = TfrxDesignerWindow::Current()) delete w;
    }

    TfrxDesignerWindow* Open() {
        report.OpenDesigner(true, false);
        TfrxDesignerWindow* w = TfrxDesignerWindow::Current();
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            // Shortcuts reach only the active window; a window of an earlier
            // test may still hold that place.
            w->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        }
        return w;
    }
    // Clicks the middle of an object on the current page.
    void ClickOn(TfrxDesignerWindow& w, TfrxComponent& c) {
        TfrxDesignSurface* s = w.CurrentSurface();
        const QPointF p = s->ToWidget(static_cast<double>(c.AbsLeft() + c.Width() / 2),
                                      static_cast<double>(c.AbsTop() + c.Height() / 2));
        QTest::mouseClick(s, Qt::LeftButton, {}, p.toPoint());
    }
    // The value cell of a property by its path ("Left", "Font.Style").
    QTableWidgetItem* ValueOf(TfrxDesignerWindow& w, const QString& name) {
        QTableWidget* t = w.Inspector();
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 0)->data(TfrxObjectInspector::PathRole).toString() == name) return t->item(r, 1);
        return nullptr;
    }

    QTemporaryDir dir;
    std::string file;
    TfrxReport report;
};

