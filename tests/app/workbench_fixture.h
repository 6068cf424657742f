// The workbench window for widget tests: HOME in a scratch folder (the
// window and the preview keep their settings below it, away from the
// user's), previews and the designer opened without a modal loop, and the
// errors the window would show collected.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

#include "app/query_result_window.h"
#include "tests/app/app_fixture.h"
#include "ui/designer/designer_window.h"
#include "ui/preview_window.h"
#include "ui/report_host.h"

struct WorkbenchTest : ::testing::Test {
    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    std::unique_ptr<TFrmQueryResult> w;
    QStringList errors;

    WorkbenchTest() {
        TestApp();
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        frxPreviewModeless = true;
        frxDesignerModeless = true;
        w = std::make_unique<TFrmQueryResult>();
        w->ShowError = [this](const QString& text) { errors << text; };
    }
    ~WorkbenchTest() override {
        delete frxLastPreview();
        delete TfrxDesignerWindow::Current();
        w.reset();
        frxPreviewModeless = false;
        frxDesignerModeless = false;
        qputenv("HOME", oldHome);
        if (!oldConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};
