// qrep: the workbench. Files named on the command line load as if chosen in
// the load dialog.
#include <QApplication>
#include <QTimer>

#include "app/query_result_window.h"
#include "ui/dialog_page.h"
#include "ui/script_dialogs.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    frxInstallDialogPages();
    qrepInstallScriptDialogs();
    TFrmQueryResult window;
    window.show();

    // Names that are no file are loaded all the same, so that they are told.
    const QStringList files = TFrmQueryResult::CommandLineFiles(QApplication::arguments());
    if (!files.isEmpty()) QTimer::singleShot(0, &window, [&window, files] { window.LoadDataFiles(files); });
    return app.exec();
}
