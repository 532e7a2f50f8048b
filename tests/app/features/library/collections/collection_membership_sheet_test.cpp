// The membership sheet over a real library: its rows, toggles, creation and failures.

#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_text.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/wait_for.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Holds the one article "a" whose memberships the sheet edits, the window over which it opens, and
// a count of the change callbacks. The stores come from the base class, so the sheet works on a
// real database.
class MembershipSheetTest : public RepositoryTest {
protected:
    MembershipSheetTest()
    {
        insert(liveRow(u"a"_s));
        window_.resize(900, 700);
        window_.show();
    }

    // A plain function, not a coroutine: it returns the task while the sheet is still open. The
    // caller must keep that task and end it with closeSheet().
    QCoro::Task<> open()
    {
        // byId() gives an optional that is dereferenced unchecked, which holds because the
        // constructor has stored the article. The callback counts the changes that the sheet
        // reports.
        QCoro::Task<> showing = showCollectionMembershipSheet(
            &window_, *await(repository_.byId(u"a"_s)), [this] { ++changes_; }, {&collections_, &toast_});
        sheet_ = window_.findChild<CollectionMembershipSheet*>();
        EXPECT_NE(sheet_, nullptr);
        // The rows are read from the database after the sheet is up; before that, an empty list
        // would say nothing.
        EXPECT_TRUE(waitFor([&] { return sheet_->loaded(); }, 5s, "the first refresh"));
        return showing;
    }
    // Returns the outcome so that a test can stop with ASSERT_TRUE, which is not possible inside a
    // helper that returns a value.
    bool idle()
    {
        return waitFor([&] { return !sheet_->busy(); }, 5s, "the write to end");
    }
    // Null when no row has this id. Tests ask again after each write and so do not rely on a row
    // widget outliving a refresh.
    CollectionMembershipRow* row(const QString& id) const
    {
        for (CollectionMembershipRow* row : sheet_->rows())
            if (row->collectionId() == id)
                return row;
        return nullptr;
    }
    // Asks the store, not the sheet, so a row that merely looks checked does not pass for a stored
    // membership.
    QSet<QString> memberships()
    {
        QSet<QString> ids;
        for (const Collection& collection : await(collections_.collectionsOfArticle(u"a"_s)))
            ids.insert(collection.id);
        return ids;
    }
    // Empty when no toast is visible. The toast's accessible name carries its message.
    QString toastText() const
    {
        return toast_.visibleToast() ? toast_.visibleToast()->accessibleName() : QString();
    }
    // The task ends only after the sheet closes. Waiting for it keeps the coroutine from still
    // running when the members it refers to are destroyed.
    void closeSheet(QCoro::Task<>& showing)
    {
        sheet_->close();
        EXPECT_TRUE(waitFor([&] { return showing.isReady(); }));
    }

    QWidget window_;
    AppToast toast_{clock_};
    // Becomes null by itself when the sheet is deleted, as the window's children are not owned
    // here.
    QPointer<CollectionMembershipSheet> sheet_;
    int changes_ = 0;
};

} // namespace

TEST_F(MembershipSheetTest, WithNoCollectionsTheHintShowsAndTheFieldTakesTheFocus)
{
    auto showing = open();
    EXPECT_TRUE(sheet_->rows().isEmpty());
    ASSERT_NE(sheet_->emptyHint(), nullptr);
    EXPECT_TRUE(sheet_->emptyHint()->isVisible());
    EXPECT_EQ(sheet_->emptyHint()->text(), u"输入名字建第一个合集，这篇文章会自动加入"_s);
    // Must come right after opening, before the event loop runs on and the pause ends.
    EXPECT_FALSE(sheet_->nameField()->hasFocus()) << "only after a pause";
    EXPECT_TRUE(waitFor([&] { return sheet_->nameField()->hasFocus(); }, 2s, "the field's focus"));
    closeSheet(showing);
}

TEST_F(MembershipSheetTest, WithManyCollectionsTheFocusIsLeftAlone)
{
    // Five collections are enough to count as a long list, where taking the focus is not wanted.
    for (int i = 0; i < 5; ++i)
        await(collections_.createCollection(u"合集 %1"_s.arg(i)));
    auto showing = open();
    EXPECT_EQ(sheet_->rows().size(), 5);
    EXPECT_FALSE(sheet_->emptyHint()->isVisible());
    // Well past the pause of a short list.
    bool waited = false;
    // That something does not happen can only be seen by letting time pass. The timer raises a
    // flag while waitFor() keeps the event loop going; a plain sleep would also hold back the
    // timer that might move the focus.
    QTimer::singleShot(500ms, &window_, [&waited] { waited = true; });
    ASSERT_TRUE(waitFor([&] { return waited; }));
    EXPECT_FALSE(sheet_->nameField()->hasFocus());
    closeSheet(showing);
}

TEST_F(MembershipSheetTest, BlankNamesKeepAddDisabledAndCreatingAddsTheArticle)
{
    auto showing = open();
    QTest::keyClicks(sheet_->nameField(), u"   "_s);
    EXPECT_FALSE(sheet_->addButton()->isEnabled());
    QTest::keyClick(sheet_->nameField(), Qt::Key_Return);
    // The sheet would be busy from the moment a write starts, so this shows that Return on a blank
    // name started none.
    EXPECT_FALSE(sheet_->busy());
    EXPECT_TRUE(await(collections_.listCollections()).isEmpty());

    sheet_->nameField()->setText(u"  读书 "_s);
    EXPECT_TRUE(sheet_->addButton()->isEnabled());
    sheet_->addButton()->click();
    // Checked before any event is handled: the sheet must lock within the click itself, or a
    // second click could create the collection twice.
    EXPECT_TRUE(sheet_->busy());
    EXPECT_FALSE(sheet_->nameField()->isEnabled());
    ASSERT_TRUE(idle());

    ASSERT_EQ(sheet_->rows().size(), 1);
    const CollectionMembershipRow* first = sheet_->rows().first();
    EXPECT_TRUE(first->member());
    EXPECT_EQ(first->count(), 1);
    EXPECT_EQ(first->findChild<VaskText*>(u"membershipRowName"_s)->text(), u"读书"_s);
    EXPECT_TRUE(sheet_->nameField()->text().isEmpty());
    // Creating the collection and adding the article are reported as one change, not two.
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(memberships(), QSet<QString>{first->collectionId()});
    closeSheet(showing);
}

TEST_F(MembershipSheetTest, ARowTogglesAtOnceAndASecondTapWhileWritingIsIgnored)
{
    const Collection older = await(collections_.createCollection(u"旧的"_s));
    const Collection newer = await(collections_.createCollection(u"新的"_s));
    await(collections_.addToCollection(u"a"_s, older.id));
    auto showing = open();
    ASSERT_EQ(sheet_->rows().size(), 2);
    EXPECT_TRUE(row(older.id)->member());
    EXPECT_FALSE(row(newer.id)->member());

    // The checked row goes out; the tap on the other one while that writes does nothing.
    QTest::mouseClick(row(older.id), Qt::LeftButton);
    EXPECT_TRUE(sheet_->busy());
    // Calls the sheet directly, so the refusal is tested in toggle() itself and not in whether a
    // row takes clicks.
    sheet_->toggle(newer.id);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(row(older.id)->member());
    EXPECT_EQ(row(older.id)->count(), 0);
    EXPECT_FALSE(row(newer.id)->member());
    // One change for two attempts: the second was dropped, not queued until the first had ended.
    EXPECT_EQ(changes_, 1);
    EXPECT_TRUE(memberships().isEmpty());

    QTest::mouseClick(row(newer.id), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(row(newer.id)->member());
    EXPECT_EQ(memberships(), QSet<QString>{newer.id});
    EXPECT_EQ(changes_, 2);
    closeSheet(showing);
}

TEST_F(MembershipSheetTest, FailedWritesAreToldAndTheSheetStaysUsable)
{
    const Collection reading = await(collections_.createCollection(u"读书"_s));
    auto showing = open();
    // Refuses new links but not new collections, so a creation fails halfway. It is set up after
    // the sheet has loaded and stays for the rest of the test.
    await(database_->execute(u"CREATE TRIGGER refuse_link BEFORE INSERT ON article_collections "
                             u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));

    QTest::mouseClick(row(reading.id), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(toastText(), u"操作失败，请重试"_s);
    // The row has to show what is stored again, however it looked during the write.
    EXPECT_FALSE(row(reading.id)->member());
    EXPECT_TRUE(sheet_->nameField()->isEnabled());
    EXPECT_EQ(changes_, 0);

    // The new collection is made, its link refused: the typed name stays.
    sheet_->nameField()->setText(u"新合集"_s);
    sheet_->create();
    ASSERT_TRUE(idle());
    EXPECT_EQ(toastText(), u"新建失败，请重试"_s);
    // After a success the field is emptied; here the name stays so that it need not be typed
    // again.
    EXPECT_EQ(sheet_->nameField()->text(), u"新合集"_s);
    // Both failures are also logged, in the order in which they happened and with nothing else at
    // that level.
    EXPECT_EQ(messages("CollectionMembership", "error"),
              (std::vector<std::string>{"toggle membership failed", "create collection failed"}));
    closeSheet(showing);
}
