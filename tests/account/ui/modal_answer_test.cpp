/*
 * Exercises an answer that a modal object owes to whoever awaits it. Copies of one ModalAnswer
 * share their state: a handler on the modal's side gives a value while coroutines wait on another
 * copy. The first outcome stands, and the modal's destruction counts as an outcome without a
 * value.
 */
#include "account/src/ui/modal_answer.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Waits for `answer` and notes when the wait is over.
QCoro::Task<std::optional<bool>> waitNoting(ModalAnswer<bool> answer, std::shared_ptr<bool> over)
{
    // The by-value parameter lives in the coroutine frame, so the answer outlasts the caller's
    // statement.
    QCoro::Task<std::optional<bool>> waiting = answer.wait();
    std::optional<bool> given = co_await std::move(waiting);
    *over = true;
    co_return given;
}

} // namespace

TEST(ModalAnswerTest, ADialogAnswersOnFinishingAndNothingWhenItGoesUnanswered)
{
    const struct {
        const char* name;
        std::function<void(QWidget* window, QDialog* dialog)> act;
        std::optional<bool> answer;
    } cases[] = {
        {"accepted", [](QWidget*, QDialog* dialog) { dialog->accept(); }, true},
        {"rejected", [](QWidget*, QDialog* dialog) { dialog->reject(); }, false},
        {"escape", [](QWidget*, QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }, false},
        {"destroyed", [](QWidget*, QDialog* dialog) { delete dialog; }, std::nullopt},
        {"its window destroyed", [](QWidget* window, QDialog*) { delete window; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The QPointer turns null when a case deletes the window, which makes the closing delete
        // harmless instead of a second one.
        QPointer<QWidget> window = new QWidget();
        window->show();
        auto* dialog = new QDialog(window);
        ModalAnswer<bool> answer(dialog);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [answer](int result) { answer.give(result == QDialog::Accepted); });
        dialog->open();
        auto over = std::make_shared<bool>(false);
        // Started before the act, so the waiter is already suspended when the answer comes.
        QCoro::Task<std::optional<bool>> waiting = waitNoting(answer, over);

        c.act(window, dialog);
        EXPECT_TRUE(answer.isGiven());
        EXPECT_FALSE(*over) << "the waiter hears the answer from the event loop, not inside the act";
        EXPECT_EQ(runTask(std::move(waiting), 2s), c.answer);
        delete window;
    }
}

TEST(ModalAnswerTest, TheFirstAnswerCountsAndReachesEveryWaiterLateOrEarly)
{
    auto* modal = new QObject();
    ModalAnswer<int> answer(modal);
    QCoro::Task<std::optional<int>> early = answer.wait();
    // Four outcomes compete here: 1, 2, nothing and the modal's end. Both waiters must see 1.
    answer.give(1);
    answer.give(2);
    answer.giveNothing();
    delete modal;
    EXPECT_EQ(runTask(std::move(early), 2s), std::optional<int>(1));
    EXPECT_EQ(runTask(answer.wait(), 2s), std::optional<int>(1)) << "a waiter after the delivery";
}

TEST(ModalAnswerTest, AnAnswerWithoutAModalIsNothing)
{
    // With no modal to wait for, the answer is complete from construction.
    ModalAnswer<int> answer(nullptr);
    EXPECT_TRUE(answer.isGiven());
    EXPECT_EQ(runTask(answer.wait(), 2s), std::nullopt);
}
