// The phone form for a collection's name and description.

#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_style.h"
#include "app/features/library/collections/collection_edit_sheet.h"
#include "tests/support/task_runner.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Gives each test a window of its own. The forms are its children, so the window deletes them when
// the fixture goes, and tests must not delete them.
class CollectionEditFormTest : public testing::Test {
protected:
    // The window is shown too, since a child is visible only inside a visible parent and the
    // keyboard focus needs a visible field.
    CollectionEditSheetBody* form(const QString& name = {}, const QString& description = {},
                                  bool focusDescription = false)
    {
        auto* body = new CollectionEditSheetBody(name, description, focusDescription,
                                                 VaskStyle::from(TovaniAccountTheme{}, false), &window_);
        window_.resize(420, 400);
        window_.show();
        body->show();
        return body;
    }

    QWidget window_;
};

} // namespace

TEST_F(CollectionEditFormTest, SaveFollowsTheTrimmedNameAndReturnsItTrimmed)
{
    CollectionEditSheetBody* body = form();
    QSignalSpy submitted(body, &CollectionEditSheetBody::submitted);
    QTest::keyClicks(body->nameField(), u"   "_s);
    EXPECT_FALSE(body->saveButton()->isEnabled());
    // Called directly, past the disabled button: submit() must refuse a blank name by itself,
    // because it can be reached without the button.
    body->submit();
    EXPECT_EQ(submitted.count(), 0);

    body->nameField()->setText(u" 架构精读 "_s);
    body->descriptionField()->setPlainText(u" 慢读 "_s);
    EXPECT_TRUE(body->saveButton()->isEnabled());
    body->saveButton()->click();
    ASSERT_EQ(submitted.count(), 1);
    // The spy keeps the signal's arguments as QVariants, the first of the first emission being the
    // result.
    const auto result = submitted.first().first().value<CollectionEditResult>();
    EXPECT_EQ(result.name, u"架构精读"_s);
    EXPECT_EQ(result.description, u" 慢读 "_s) << "the repository trims the description";
}

TEST_F(CollectionEditFormTest, EnterInTheNameMovesOnAndNeverSaves)
{
    CollectionEditSheetBody* body = form(u"读书"_s);
    QSignalSpy submitted(body, &CollectionEditSheetBody::submitted);
    // The focus arrives through the event loop, so it is waited for. A key sent earlier would not
    // test the move from a focused field.
    ASSERT_TRUE(waitFor([&] { return body->nameField()->hasFocus(); }));
    QTest::keyClick(body->nameField(), Qt::Key_Return);
    EXPECT_TRUE(body->descriptionField()->hasFocus());
    EXPECT_EQ(submitted.count(), 0);
}

TEST_F(CollectionEditFormTest, FromTheDescriptionLineTheCursorStartsThere)
{
    CollectionEditSheetBody* body = form(u"读书"_s, u"说明"_s, true);
    ASSERT_TRUE(waitFor([&] { return body->descriptionField()->hasFocus(); }));
    EXPECT_FALSE(body->nameField()->hasFocus());
}

// The limit is applied at three entrances: pasting, typing and the commit of an input method.
TEST_F(CollectionEditFormTest, TheDescriptionKeepsAHundredCharactersOnceCompositionEnds)
{
    CollectionEditSheetBody* body = form(u"读书"_s);
    QPlainTextEdit* field = body->descriptionField();
    field->setFocus();

    // A pasted text of 150 characters.
    QApplication::clipboard()->setText(QString(150, u'读'));
    // 150 characters go in and the first 100 stay, so the cut takes the end of the text.
    field->paste();
    EXPECT_EQ(field->toPlainText(), QString(100, u'读'));
    EXPECT_EQ(body->counter()->text(), u"100/100"_s);

    // A 101st typed character does not stay.
    QTest::keyClicks(field, u"x"_s);
    EXPECT_EQ(field->toPlainText().size(), 100);

    // While an input method composes, nothing is cut; its commit is.
    field->clear();
    // Leaves room for exactly one more character, so that a commit of two has to be split.
    field->insertPlainText(QString(99, u'a'));
    QInputMethodEvent composing(u"dushu"_s, {});
    QApplication::sendEvent(field, &composing);
    // The composed "dushu" is shown at the cursor but is not part of the document, so the length
    // is still 99.
    EXPECT_EQ(field->toPlainText().size(), 99);
    QInputMethodEvent commit;
    commit.setCommitString(u"读书"_s);
    QApplication::sendEvent(field, &commit);
    // 99 and 2 make 101: the first committed character fits and the second is cut.
    EXPECT_EQ(field->toPlainText(), QString(99, u'a') + u"读"_s);
    EXPECT_EQ(body->counter()->text(), u"100/100"_s);
}

TEST_F(CollectionEditFormTest, TheSheetAnswersWithTheFormOrNothing)
{
    window_.resize(600, 600);
    window_.show();
    // The task starts running at the call and has the sheet open when it returns, so the form can
    // be looked up at once. The task stays pending until the sheet is answered.
    auto saving = showCollectionEditSheet(&window_, u"编辑合集"_s, u"读书"_s, u"说明"_s, false);
    auto* body = window_.findChild<CollectionEditSheetBody*>();
    ASSERT_NE(body, nullptr);
    body->nameField()->setText(u"读书 2"_s);
    body->saveButton()->click();
    ASSERT_TRUE(waitFor([&] { return saving.isReady(); }));
    // A task can only be moved, and its result is taken once. It is ready by now, so this does not
    // wait for the user.
    const std::optional<CollectionEditResult> saved = runTask(std::move(saving));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->name, u"读书 2"_s);
    EXPECT_EQ(saved->description, u"说明"_s);

    // The first host must be gone before the second sheet opens, or the search below could find
    // the old one.
    ASSERT_TRUE(waitFor([&] { return window_.findChild<VaskSheetHost*>() == nullptr; }));
    auto closing = showCollectionEditSheet(&window_, u"新建合集"_s, {}, {}, false);
    auto* sheet = window_.findChild<VaskSheetHost*>();
    ASSERT_NE(sheet, nullptr);
    sheet->close();
    ASSERT_TRUE(waitFor([&] { return closing.isReady(); }));
    // Closing gives no result at all, which the caller can tell from a form saved with empty text.
    EXPECT_FALSE(runTask(std::move(closing)).has_value());
}
