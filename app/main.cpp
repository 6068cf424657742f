// qrep: the workbench. Files named on the command line load as if chosen in
// the load dialog.
#include <QApplication>
#include <QFileInfo>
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

    QStringList files;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i)
        if (QFileInfo(args[i]).isFile()) files << args[i];
    if (!files.isEmpty()) QTimer::singleShot(0, &window, [&window, files] { window.LoadDataFiles(files); });
    return app.exec();
}
