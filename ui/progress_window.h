// The progress window of long report runs (preparing, printing,
// exporting): a line of text, a bar and a cancel button that sets the
// report's Terminated flag. Step lets the window's events run, so the
// program stays responsive while the run goes on.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class TfrxReport;

class TfrxProgressWindow : public QDialog {
    Q_OBJECT
public:
    TfrxProgressWindow(TfrxReport& Report, const QString& Caption, QWidget* parent = nullptr);

    // The text of the current step ("Preparing page 3"); Total > 0 moves
    // the bar to Done of Total, otherwise it runs without an end.
    void Step(const QString& Text, int Done = 0, int Total = 0);
    // Lets pending events run, at most once every few milliseconds.
    void ProcessEvents(bool Force = false);
    bool Cancelled() const { return FCancelled; }
    QString Text() const;
    void Cancel();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override { Cancel(); }

private:
    TfrxReport& FReport;
    QLabel* FLabel;
    QProgressBar* FBar;
    QPushButton* FCancel;
    QElapsedTimer FLastEvents;
    bool FCancelled = false;
};
