// The sidebar's collection flows against the real library: the dialog, create, rename, delete and
// the drop of a row, each with its toast, section and reload, and their failures.

#include "app/features/desktop/workspace/desktop_collection_edit_dialog.h"
#include "app/features/desktop/workspace/desktop_collection_flows.h"
#include "tests/app/features/desktop/workspace_fixture.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Plugs the real dialog flows into the workspace's screens and stores one article, "a". A test
// starts a flow, keeps its task, answers the dialog and only then runs the task to its end. The
// dialogs are looked up among window_'s children, so a test that opens one has to pass &window_ to
// loadedState.
class CollectionFlowsTest : public WorkspaceTest {
protected:
    CollectionFlowsTest()
    {
        // Only the address is handed over, so flows_ has to stay alive for as long as a flow can
        // run.
        screens_.collectionFlows = &flows_;
        window_.resize(1000, 700);
        insert(articleRow(u"a"_s));
    }

    // Polls until a dialog is visible, so it may be called right after a flow was started. ASSERT_
    // needs a void function, hence the EXPECT_: when the wait runs out, the failure is recorded
    // and null comes back.
    DesktopCollectionEditDialog* editDialog()
    {
        // The one open now; an answered one may still wait for its deletion.
        DesktopCollectionEditDialog* open = nullptr;
        EXPECT_TRUE(waitFor([&] {
            for (DesktopCollectionEditDialog* dialog : window_.findChildren<DesktopCollectionEditDialog*>())
                if (dialog->isVisible())
                    open = dialog;
            return open != nullptr;
        }));
        return open;
    }
    // Answers the delete confirmation with "删除" or "取消".
    void answerConfirmation(bool remove)
    {
        QDialog* open = nullptr;
        // A failed ASSERT_ leaves this helper before the null pointer is used, but the test that
        // called it goes on.
        ASSERT_TRUE(waitFor([&] {
            for (QDialog* dialog : window_.findChildren<QDialog*>(u"confirmDestructiveDialog"_s))
                if (dialog->isVisible())
                    open = dialog;
            return open != nullptr;
        }));
        // The buttons are found by object name, so their wording can change without breaking this.
        // The click only answers the dialog; the caller still has to run the flow's task to its
        // end.
        open->findChild<QPushButton*>(remove ? u"deleteButton"_s : u"cancelButton"_s)->click();
    }
    // Reads the links from the library itself, not from the shell's state, so a test can tell a
    // stored link from a shown count.
    QList<Collection> collectionsOf(const QString& articleId)
    {
        return runTask(collections_.collectionsOfArticle(articleId));
    }
    // The count the sidebar's state holds. A collection that is not listed gives -1, which keeps
    // it apart from a listed, empty one with 0.
    int countOf(const DesktopWorkspaceShellState& state, const QString& collectionId) const
    {
        for (const CollectionOverview& overview : state.collections())
            if (overview.collection.id == collectionId)
                return overview.articleCount;
        return -1;
    }

    // Declared before window_, so it is destroyed after it: dialogs that the window still owns go
    // while the flows are alive.
    DesktopCollectionDialogFlows flows_;
    QWidget window_;
};

} // namespace

TEST_F(CollectionFlowsTest, TheDialogSubmitsOnlyATrimmedName)
{
    // On the stack although it has a parent: it is destroyed before window_ and takes itself off
    // the parent's list of children, so it is not deleted twice.
    DesktopCollectionEditDialog dialog(DesktopCollectionEditTexts::forCreate(), &window_);
    dialog.show();
    // A parent does not make the dialog a part of that widget: it is a window of its own that
    // merely belongs to window_.
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint) << "no window manager's buttons";
    EXPECT_EQ(dialog.parentWidget(), &window_);
    EXPECT_EQ(dialog.windowTitle(), u"新建合集"_s);
    EXPECT_EQ(dialog.confirmButton()->text(), u"创建"_s);
    EXPECT_EQ(dialog.nameField()->placeholderText(), u"例如：架构精读、AI 论文"_s);
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    // Three blanks are text to the field but trim to nothing, so the button has to stay disabled.
    QTest::keyClicks(dialog.nameField(), u"   "_s);
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    EXPECT_FALSE(dialog.edit().has_value()) << "Enter is inert on a blank name";

    // Only the outer blanks go: "  架构精读 " is submitted as "架构精读", and the description is trimmed
    // in the same way.
    dialog.nameField()->setText(u"  架构精读 "_s);
    dialog.descriptionField()->setText(u" 慢读 "_s);
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
    // Enter in the second field confirms too.
    QTest::keyClick(dialog.descriptionField(), Qt::Key_Return);
    ASSERT_TRUE(dialog.edit().has_value());
    EXPECT_EQ(dialog.edit()->name, u"架构精读"_s);
    EXPECT_EQ(dialog.edit()->description, u"慢读"_s);

    DesktopCollectionEditDialog rename(DesktopCollectionEditTexts::forRename(u"读书"_s, u"说明"_s));
    EXPECT_EQ(rename.windowTitle(), u"重命名合集"_s);
    EXPECT_EQ(rename.confirmButton()->text(), u"保存"_s);
    EXPECT_EQ(rename.nameField()->text(), u"读书"_s);
    EXPECT_EQ(rename.descriptionField()->text(), u"说明"_s);
    // The example names belong to the create texts; renaming starts from the present name instead.
    EXPECT_TRUE(rename.nameField()->placeholderText().isEmpty());

    // Escape is Cancel.
    rename.show();
    QTest::keyClick(rename.descriptionField(), Qt::Key_Escape);
    EXPECT_FALSE(rename.isVisible());
    EXPECT_EQ(rename.result(), QDialog::Rejected);
    // Both fields hold usable text, yet edit() stays empty after a cancel, so a caller can tell
    // the two answers apart by edit() alone.
    EXPECT_FALSE(rename.edit().has_value());
}

TEST_F(CollectionFlowsTest, CreateShowsTheNewEmptyCollectionAndCancelChangesNothing)
{
    auto state = loadedState(&window_);
    // With an article selected first, the empty selection at the end shows that creating dropped
    // it.
    state->selection().select(u"a"_s);

    // The task is kept, not run to its end at once: it waits for the dialog's answer, so running
    // it here would wait for a click that comes later.
    QCoro::Task<> cancelled = state->actions().createCollection();
    editDialog()->cancelButton()->click();
    runTask(std::move(cancelled));
    EXPECT_TRUE(runTask(collections_.listCollections()).isEmpty());
    EXPECT_TRUE(toasts_.isEmpty());
    // No section event yet, so the single one counted at the end comes from the successful
    // creation alone.
    EXPECT_TRUE(behaviors("desktop_section_selected").empty());

    QCoro::Task<> creating = state->actions().createCollection();
    DesktopCollectionEditDialog* dialog = editDialog();
    dialog->nameField()->setText(u" 读书 "_s);
    dialog->confirmButton()->click();
    runTask(std::move(creating));
    // Lets the loads that follow the change of section settle before the visible articles are
    // read.
    waitUntilQuiet();

    const QList<CollectionOverview> stored = runTask(collections_.listCollections());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().collection.name, u"读书"_s);
    EXPECT_EQ(toasts_, QStringList{u"已创建合集「读书」"_s});
    EXPECT_EQ(state->section(), DesktopNavSection::collection(stored.first().collection.id));
    EXPECT_TRUE(state->visibleArticles().isEmpty());
    // "a" is not in the new collection, so its selection cannot outlive the switch.
    EXPECT_FALSE(state->selectedId().has_value());
    EXPECT_EQ(behaviors("desktop_section_selected").size(), 1u);
}

TEST_F(CollectionFlowsTest, RenameUpdatesTheShownTitle)
{
    const Collection reading = runTask(collections_.createCollection(u"读书"_s, u"说明"_s));
    auto state = loadedState(&window_);
    state->selectSection(DesktopNavSection::collection(reading.id));
    waitUntilQuiet();

    QCoro::Task<> renaming = state->actions().renameCollection(reading);
    DesktopCollectionEditDialog* dialog = editDialog();
    EXPECT_EQ(dialog->nameField()->text(), u"读书"_s);
    // The trailing blank is trimmed before the name reaches the toast and the title.
    dialog->nameField()->setText(u"慢读 "_s);
    dialog->confirmButton()->click();
    runTask(std::move(renaming));

    EXPECT_EQ(toasts_, QStringList{u"已更新合集「慢读」"_s});
    // Read without another wait: the shown title has to be new by the time the task ends.
    EXPECT_EQ(state->listTitle(), u"慢读"_s);
}

TEST_F(CollectionFlowsTest, DeletingTheShownCollectionGoesToAllAndAnotherKeepsTheSection)
{
    const Collection shown = runTask(collections_.createCollection(u"读书"_s));
    const Collection other = runTask(collections_.createCollection(u"论文"_s));
    runTask(collections_.addToCollection(u"a"_s, shown.id));
    auto state = loadedState(&window_);
    state->selectSection(DesktopNavSection::collection(shown.id));
    waitUntilQuiet();

    // Cancelling keeps everything.
    QCoro::Task<> kept = state->actions().deleteCollection(other);
    answerConfirmation(false);
    runTask(std::move(kept));
    EXPECT_EQ(runTask(collections_.listCollections()).size(), 2);

    QCoro::Task<> removingOther = state->actions().deleteCollection(other);
    answerConfirmation(true);
    runTask(std::move(removingOther));
    EXPECT_EQ(state->section(), DesktopNavSection::collection(shown.id));

    QCoro::Task<> removingShown = state->actions().deleteCollection(shown);
    answerConfirmation(true);
    runTask(std::move(removingShown));
    EXPECT_EQ(state->section(), DesktopNavSection::all);
    // Two toasts for three attempts: the cancelled one says nothing.
    EXPECT_EQ(toasts_, (QStringList{u"已删除合集「论文」"_s, u"已删除合集「读书」"_s}));
    EXPECT_TRUE(state->collections().isEmpty());
    // Its article stays.
    EXPECT_EQ(idsOf(state->articles()), QStringList{u"a"_s});
}

TEST_F(CollectionFlowsTest, ADropOnAMemberStillToastsAndLogsButAddsNoSecondLink)
{
    const Collection reading = runTask(collections_.createCollection(u"读书"_s));
    // No window is passed, since a drop opens no dialog.
    auto state = loadedState(&window_);
    const Article article = state->articles().first();
    // The first round adds the link, the second finds it there. The count has to be 1 after both,
    // not 1 and then 2.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        runTask(state->actions().dropOnCollection({article}, reading));
        EXPECT_EQ(countOf(*state, reading.id), 1);
    }
    const QString toast = u"已将《"_s + article.title + u"》加入「读书」"_s;
    EXPECT_EQ(toasts_, (QStringList{toast, toast}));
    EXPECT_EQ(collectionsOf(u"a"_s).size(), 1);
    const auto events = behaviors("desktop_drag_to_collection");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.front()["input"]["articleId"], "a");
    EXPECT_EQ(events.front()["input"]["collectionId"], reading.id.toStdString());
}

TEST_F(CollectionFlowsTest, FailedWritesAreLoggedAndToldAndTheSectionStays)
{
    const Collection reading = runTask(collections_.createCollection(u"读书"_s));
    auto state = loadedState(&window_);
    state->selectSection(DesktopNavSection::collection(reading.id));
    waitUntilQuiet();
    // The triggers make the database itself refuse the writes, so the flows meet a real error.
    // They are created last, because the collection needed here could not be inserted once
    // refuse_new exists.
    runTask(database_->execute(u"CREATE TRIGGER refuse_links BEFORE INSERT ON article_collections "
                               u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    // Serves the deletion as well as the rename: no trigger refuses a DELETE, and still the
    // deletion is expected to fail, so it has to update a row of collections.
    runTask(database_->execute(u"CREATE TRIGGER refuse_collections BEFORE UPDATE ON collections "
                               u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    runTask(database_->execute(u"CREATE TRIGGER refuse_new BEFORE INSERT ON collections "
                               u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));

    runTask(state->actions().dropOnCollection({state->articles().first()}, reading));
    QCoro::Task<> removing = state->actions().deleteCollection(reading);
    answerConfirmation(true);
    runTask(std::move(removing));
    QCoro::Task<> renaming = state->actions().renameCollection(reading);
    // Confirmed with the name it was filled with: an unchanged name is still written, and so still
    // refused.
    editDialog()->confirmButton()->click();
    runTask(std::move(renaming));
    QCoro::Task<> creating = state->actions().createCollection();
    DesktopCollectionEditDialog* dialog = editDialog();
    dialog->nameField()->setText(u"新的"_s);
    dialog->confirmButton()->click();
    runTask(std::move(creating));

    // In the order of the attempts: the drop and the deletion share the general text, the rename
    // and the creation have their own.
    EXPECT_EQ(toasts_, (QStringList{u"操作失败，请重试"_s, u"操作失败，请重试"_s, u"更新合集失败，请重试"_s,
                                    u"新建合集失败，请重试"_s}));
    EXPECT_EQ(messages("DesktopWorkspace", "error"),
              (std::vector<std::string>{"drop on collection failed", "delete collection failed",
                                        "rename collection failed", "create collection failed"}));
    // The deletion was aimed at the shown collection. Had it gone through, the section would now
    // be all articles.
    EXPECT_EQ(state->section(), DesktopNavSection::collection(reading.id));
    EXPECT_TRUE(collectionsOf(u"a"_s).isEmpty());
}
