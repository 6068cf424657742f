/*
 * Keeps the program responsive during a long run by handling events from inside it. The run calls
 * Step or ProcessEvents between pieces of work; a click handled there reaches Cancel, which raises
 * the report's Terminated flag for the run to notice. Cancelling does not hide the window, so its
 * owner has to destroy it.
 */
#include "ui/progress_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "report/model/frx_report.h"

TfrxProgressWindow::TfrxProgressWindow(TfrxReport& Report, const QString& Caption, QWidget* parent)
    : QDialog(parent), FReport(Report) {
    setObjectName(QStringLiteral("frxProgress"));
    setWindowTitle(Caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("Label"));
    FLabel->setMinimumWidth(260);
    layout->addWidget(FLabel);
    FBar = new QProgressBar(this);
    // A range of 0 to 0 makes Qt show a busy bar until Step is given a Total.
    FBar->setRange(0, 0);
    FBar->setTextVisible(false);
    layout->addWidget(FBar);
    FCancel = new QPushButton(QStringLiteral("Отмена"), this);
    FCancel->setObjectName(QStringLiteral("CancelB"));
    layout->addWidget(FCancel, 0, Qt::AlignCenter);
    connect(FCancel, &QPushButton::clicked, this, &TfrxProgressWindow::Cancel);
    FLastEvents.start();
}

void TfrxProgressWindow::Step(const QString& Text, int Done, int Total) {
    FLabel->setText(Text);
    if (Total > 0) {
        FBar->setRange(0, Total);
        // QProgressBar ignores values outside its range, so 7 of 5 is shown as 5.
        FBar->setValue(std::min(Done, Total));
    }
    ProcessEvents();
}

void TfrxProgressWindow::ProcessEvents(bool Force) {
    // Often enough for a click to land within a fraction of a second, rarely
    // enough not to slow the run.
    if (!Force && FLastEvents.elapsed() < 30) return;
    // Restarted before the events run, so a nested call from one of their handlers within 30 ms
    // returns at once.
    FLastEvents.restart();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString TfrxProgressWindow::Text() const { return FLabel->text(); }

void TfrxProgressWindow::Cancel() {
    FCancelled = true;
    FReport.Terminated = true;
    // The button stays disabled, as nothing here takes a cancel back.
    FCancel->setEnabled(false);
}

void TfrxProgressWindow::closeEvent(QCloseEvent* e) {
    // Closing is a cancel; the run that owns the window ends it.
    Cancel();
    e->ignore();
}
