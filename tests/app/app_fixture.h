// The QApplication the widget tests need, made once on first use (the test
// main is GoogleTest's own), on the offscreen platform unless told otherwise.
#pragma once

#include <QApplication>

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "tests_app";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt Test keeps input devices of its own that must not
    // outlive the application at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
