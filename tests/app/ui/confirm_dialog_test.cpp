/*
 * Runs the confirmation as a task and answers its dialog as a user would, checking that of the
 * tried ways out only a click on the delete button gives true. The task waits for the dialog's
 * answer, so each test first queues its action on a zero timer and then runs the task, during
 * which the timer fires. The dialog is found by its object name among the window's children.
 */
#include "app/core/theme/app_theme.h"
#include "app/ui/confirm_dialog.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QDialog* openDialog(QWidget* window)
{
    return window->findChild<QDialog*>(u"confirmDestructiveDialog"_s);
}

// Opens the dialog over `window`, does `act` to it once it is shown, and returns the answer.
bool answer(QWidget* window, std::function<void(QDialog*)> act)
{
    QTimer::singleShot(0, window, [window, act] {
        QDialog* dialog = openDialog(window);
        if (dialog && dialog->isVisible())
            act(dialog);
    });
    return runTask(confirmDestructiveAction(window, u"删除文章"_s, u"删除后可在回收站找回。"_s),
                   std::chrono::seconds(5));
}

struct ActionCase {
    const char* name;
    std::function<void(QDialog*)> act;
    bool confirmed;
};

} // namespace

TEST(ConfirmDialogTest, OnlyTheDeleteButtonConfirms)
{
    const ActionCase cases[] = {
        {"delete",
         [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton); },
         true},
        {"cancel",
         [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>(u"cancelButton"_s), Qt::LeftButton); },
         false},
        {"escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"enter", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, false},
        {"closed", [](QDialog* d) { d->close(); }, false},
    };
    QWidget window;
    window.resize(600, 400);
    window.show();
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answer(&window, c.act), c.confirmed);
        // The dialog goes once answered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The cases share one window, so a dialog left behind could be the one the next case finds
        // and acts on.
        EXPECT_EQ(openDialog(&window), nullptr);
    }
}

TEST(ConfirmDialogTest, AWindowClosedUnderTheDialogAnswersNo)
{
    auto* window = new QWidget;
    window->show();
    // The timer's context is qApp, not the window it deletes. The dialog goes with its parent, and
    // the pending task must still end, with false.
    QTimer::singleShot(0, qApp, [window] { delete window; });
    EXPECT_FALSE(runTask(confirmDestructiveAction(window, u"删除"_s, u"确定？"_s), std::chrono::seconds(5)));
}

TEST(ConfirmDialogTest, TheDialogShowsTitleMessageAndTheDeleteButtonInTheErrorColour)
{
    // The theme is applied to the whole application, so the palette is kept here and put back at
    // the end, with the style sheet cleared; otherwise later tests would run in night colours.
    const QPalette palette = QApplication::palette();
    const AppTheme night = AppTheme::forPaperTheme(PaperTheme::night);
    night.applyTo(*qApp);
    QWidget window;
    window.show();

    // answer skips the action when no dialog is visible, and a failed ASSERT leaves the lambda
    // early; the flag shows that the checks ran to the end.
    bool checked = false;
    answer(&window, [&](QDialog* dialog) {
        // Its polish and layout requests are queued.
        ASSERT_TRUE(waitForPostedEvents());
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            texts.append(label->text());
        EXPECT_EQ(texts, (QStringList{u"删除文章"_s, u"删除后可在回收站找回。"_s}));
        EXPECT_EQ(dialog->windowTitle(), u"删除文章"_s);
        EXPECT_TRUE(dialog->isModal());

        auto* remove = dialog->findChild<QPushButton*>(u"deleteButton"_s);
        const QImage button = remove->grab().toImage();
        // Near the top edge at mid width lies the button's fill, above its text.
        EXPECT_EQ(button.pixel(button.width() / 2, 2), night.roles().error.rgba());
        const QImage whole = dialog->grab().toImage();
        EXPECT_EQ(whole.pixel(4, 4), night.roles().surface.rgba());
        checked = true;
        dialog->reject();
    });
    EXPECT_TRUE(checked);
    qApp->setStyleSheet(QString());
    QApplication::setPalette(palette);
}
