// The boxes of report scripts as window dialogs: the buttons a script asks
// for, the answer of the button pressed, and the text typed.
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

#include "script/lib/lib_dialogs.h"
#include "tests/app/app_fixture.h"
#include "ui/script_dialogs.h"

namespace {

// Drives the script dialog calls through real Qt windows and checks what the script gets back.
// Each test first queues a handler, then makes the blocking call; the handler runs inside the
// dialog's own event loop, inspects the box and closes it, which lets the call return its answer.
class ScriptDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        qrepInstallScriptDialogs();
    }
    // The host is shared beyond one test, so it is reset to an empty one here.
    void TearDown() override { lib::SetDialogHost({}); }
    // Runs Fn on the modal box once it shows.
    template <class W>
    static void WhenShown(std::function<void(W*)> Fn) {
        // The zero timer cannot fire until events are processed, so queue it before the call that
        // opens the box.
        QTimer::singleShot(0, [Fn] {
            auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            Fn(w);
        });
    }
};

TEST_F(ScriptDialogs, MessageBoxAnswersWithTheButtonPressed) {
    QStringList shown;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons()) shown << b->text();
        box->button(QMessageBox::No)->click();
    });
    // Button constants are bit positions, so each is shifted into a mask.
    const unsigned buttons = (1u << lib::mbYes) | (1u << lib::mbNo);
    EXPECT_EQ(lib::MessageDlg("Продолжить?", lib::mtConfirmation, buttons), lib::mrNo);
    EXPECT_EQ(shown.size(), 2);

    WhenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Ошибка"));
        EXPECT_EQ(box->text(), QStringLiteral("Нет данных"));
        box->defaultButton()->click();
    });
    EXPECT_EQ(lib::MessageDlg(Utf8ToAnsi("Нет данных"), lib::mtError, (1u << lib::mbOK) | (1u << lib::mbCancel)),
              lib::mrOk);
}

TEST_F(ScriptDialogs, InputBoxGivesTheTextOrTheDefault) {
    WhenShown<QInputDialog>([](QInputDialog* d) {
        EXPECT_EQ(d->textValue(), QStringLiteral("10"));
        d->setTextValue(QStringLiteral("25"));
        d->accept();
    });
    EXPECT_EQ(lib::InputBox("Count", "How many?", "10"), "25");
    // Cancelling yields the passed default, "10", not an empty string.
    WhenShown<QInputDialog>([](QInputDialog* d) { d->reject(); });
    EXPECT_EQ(lib::InputBox("Count", "How many?", "10"), "10");
}

}  // namespace
