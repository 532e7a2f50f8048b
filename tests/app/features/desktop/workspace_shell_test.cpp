// The workspace as a widget: the panes it shows, the keys it takes, and how it looks.

#include "app/core/theme/app_theme.h"
#include "app/features/desktop/article_list/desktop_article_list_drag.h"
#include "app/features/desktop/article_list/desktop_article_list_heading.h"
#include "app/features/desktop/article_list/desktop_article_list_model.h"
#include "app/features/desktop/article_list/desktop_article_list_pane.h"
#include "app/features/desktop/article_list/desktop_article_list_view.h"
#include "app/features/desktop/sidebar/desktop_sidebar.h"
#include "app/features/desktop/sidebar/desktop_sidebar_tiles.h"
#include "app/features/desktop/workspace/desktop_article_preview.h"
#include "app/features/desktop/workspace/desktop_collection_flows.h"
#include "app/features/desktop/workspace/desktop_reader_column.h"
#include "app/features/desktop/workspace/desktop_reader_placeholders.h"
#include "app/features/desktop/workspace/desktop_workspace_full_text_search.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/ui/app_toast.h"
#include "app/ui/coming_soon_pane.h"
#include "app/ui/focus_ring.h"
#include "tests/app/features/desktop/workspace_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

class WorkspaceShellTest : public WorkspaceTest {
protected:
    // Returns a shell that is on screen and has ended its first load. The checks are EXPECT
    // because ASSERT returns without a value and cannot be used in a function that returns one; a
    // wait that fails is reported and the test goes on. A test that holds the load back must use
    // makeShell() instead.
    std::unique_ptr<DesktopWorkspaceShell> shownShell(DesktopLayoutMode mode = DesktopLayoutMode::ThreePane)
    {
        auto shell = makeShell(mode);
        shell->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
        EXPECT_TRUE(waitFor([&] { return !shell->state().loading(); }));
        return shell;
    }
};

TEST_F(WorkspaceShellTest, ModifiedClicksSelectSeveralRowsAndDeleteOpensTheSheetForThem)
{
    // The numbers are ages in minutes and the list runs newest first, so the rows stand as c, b,
    // a. The selections expected below follow that order.
    for (const auto& [id, minutes] : {std::pair{u"a"_s, 3}, {u"b"_s, 2}, {u"c"_s, 1}})
        insert(articleRow(id, minutes));
    QList<int> batchCounts;
    // Both stubs answer Cancel, so nothing is deleted and the same three rows serve the second
    // half of the test.
    screens_.confirmBatchDelete = [&](QWidget*, int count) -> QCoro::Task<DesktopDeleteChoice> {
        batchCounts.append(count);
        co_return DesktopDeleteChoice::Cancel;
    };
    QStringList singles;
    screens_.confirmDelete = [&](QWidget*, Article article) -> QCoro::Task<DesktopDeleteChoice> {
        singles.append(article.id);
        co_return DesktopDeleteChoice::Cancel;
    };
    auto shell = shownShell();
    shell->activateWindow();
    // Key presses depend on the focus, which a window has only while it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    auto* view = shell->listPane()->findChild<DesktopArticleListView*>();
    auto* model = shell->listPane()->findChild<DesktopArticleListModel*>();
    ASSERT_NE(view, nullptr);
    const auto click = [&](const QString& id, Qt::KeyboardModifiers modifiers) {
        // Brings the row positions up to date, since visualRect() would otherwise give the place a
        // row had before the last change and the click could land on another one.
        view->layoutNow();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          view->visualRect(model->index(model->rowOfArticle(id))).center());
    };

    // The plain click on c sets the start of the range, Shift on a stretches it over c, b and a,
    // and Ctrl on b takes that row out again. Two rows remain, hence the batch count of 2 below.
    click(u"c"_s, {});
    click(u"a"_s, Qt::ShiftModifier);
    click(u"b"_s, Qt::ControlModifier);
    EXPECT_EQ(shell->listPane()->input().multiSelection, (QStringList{u"c"_s, u"a"_s}));
    QTest::keyClick(shell.get(), Qt::Key_Delete);
    // The sheet is asked for from a coroutine, so the count may arrive only after the key press
    // has returned.
    ASSERT_TRUE(waitFor([&] { return !batchCounts.isEmpty(); }));
    EXPECT_EQ(batchCounts, QList<int>{2});
    EXPECT_TRUE(singles.isEmpty());

    // One row: Delete opens that article's sheet; typing Delete in the search field edits text.
    click(u"b"_s, {});
    EXPECT_TRUE(shell->listPane()->input().multiSelection.isEmpty());
    QTest::keyClick(shell.get(), Qt::Key_Delete);
    ASSERT_TRUE(waitFor([&] { return !singles.isEmpty(); }));
    EXPECT_EQ(singles, QStringList{u"b"_s});
    shell->listPane()->focusSearchField();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    // Lets a sheet that was wrongly asked for reach its stub before the counts are compared;
    // without this the check could pass too early.
    waitForPostedEvents();
    EXPECT_EQ(singles.size(), 1);
    EXPECT_EQ(batchCounts.size(), 1);
}

TEST_F(WorkspaceShellTest, DraggingASelectedRowCarriesTheWholeSelectionToTheCollection)
{
    for (const auto& [id, minutes] : {std::pair{u"a"_s, 3}, {u"b"_s, 2}, {u"c"_s, 1}})
        insert(articleRow(id, minutes));
    const Collection shelf = runTask(collections_.createCollection(u"读书"_s));
    // The screens hold only a pointer to the flows, so they are declared before the shell and
    // outlive it.
    DesktopCollectionDialogFlows flows;
    screens_.collectionFlows = &flows;
    auto shell = shownShell();
    auto* view = shell->listPane()->findChild<DesktopArticleListView*>();
    auto* model = shell->listPane()->findChild<DesktopArticleListModel*>();
    const auto click = [&](const QString& id, Qt::KeyboardModifiers modifiers) {
        view->layoutNow();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          view->visualRect(model->index(model->rowOfArticle(id))).center());
    };
    // Clicked as a, then c, but reported as c, a: the selection follows the list and not the
    // clicks. Row b lies between them and stays out, which gives the next check a row outside the
    // selection.
    click(u"a"_s, {});
    click(u"c"_s, Qt::ControlModifier);
    ASSERT_EQ(shell->listPane()->input().multiSelection.size(), 2);

    // A row outside the selection drags alone.
    EXPECT_EQ(idsOf(shell->listPane()->dragDataFor(u"b"_s)->articles()), QStringList{u"b"_s});
    // Drop events only borrow their mime data, so the test keeps ownership until both events have
    // been handled.
    std::unique_ptr<DesktopArticleDragData> data = shell->listPane()->dragDataFor(u"a"_s);
    ASSERT_EQ(idsOf(data->articles()), (QStringList{u"c"_s, u"a"_s})) << "in the list's order";

    ASSERT_EQ(shell->sidebar()->collectionTiles().size(), 1);
    DesktopCollectionDropTile* tile = shell->sidebar()->collectionTiles().first();
    const QPoint at = tile->rect().center();
    // The events go straight to the tile, so no platform drag with its own event loop is needed.
    // The enter event comes first, as it does in a real drag, and offers both copy and move.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &drop);
    ASSERT_TRUE(waitFor([&] { return toasts_.contains(u"已将 2 篇文章加入「读书」"_s); }))
        << toasts_.join(u'|').toStdString();
    // Read back from the store, so the test proves the membership itself and not just the toast.
    // The ids are sorted first because their order in the collection is not what is tested.
    const std::optional<CollectionDetail> detail = runTask(collections_.collectionDetail(shelf.id));
    ASSERT_TRUE(detail);
    QStringList members = idsOf(detail->articles);
    members.sort();
    EXPECT_EQ(members, (QStringList{u"a"_s, u"c"_s}));
}

TEST_F(WorkspaceShellTest, LibraryViewsShowListAndReaderAndOtherSectionsAScreen)
{
    insert(articleRow(u"a"_s));
    auto shell = shownShell();
    EXPECT_TRUE(shell->listPane()->isVisible());
    EXPECT_TRUE(shell->readerColumn()->isVisible());
    EXPECT_EQ(shell->sectionScreen(), nullptr);
    EXPECT_EQ(shell->listPane()->input().title, u"全部文章"_s);
    EXPECT_EQ(shell->listPane()->input().selectedId, u"a"_s);

    // The panes are checked right after the call: a change of section swaps them before
    // selectSection() returns.
    shell->state().selectSection(DesktopNavSection::recycleBin);
    EXPECT_FALSE(shell->listPane()->isVisible());
    EXPECT_FALSE(shell->readerColumn()->isVisible());
    // No screen is registered for this shell, so a section without a list gets the placeholder
    // that carries its name.
    auto* screen = qobject_cast<ComingSoonPane*>(shell->sectionScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), u"回收站"_s);

    // A screen another feature registered takes the section's place.
    screens_.sectionScreen = [](DesktopNavKind kind, QWidget* parent) -> QWidget* {
        auto* screen = new QWidget(parent);
        screen->setObjectName(desktopNavKindWireName(kind));
        return screen;
    };
    // A second shell is needed because the first was built from the screens as they were before
    // the registration.
    auto registered = shownShell();
    registered->state().selectSection(DesktopNavSection::stats);
    ASSERT_NE(registered->sectionScreen(), nullptr);
    EXPECT_EQ(registered->sectionScreen()->objectName(), u"stats"_s);
}

TEST_F(WorkspaceShellTest, TheFirstArticleShowsWhileTheListLoadsAndStaysOpenAfter)
{
    insert(articleRow(u"older"_s, 5));
    insert(articleRow(u"newest"_s, 1));
    SnapshotGate gate(repository_, collections_);
    // Set before the shell is built, so that its very first read already goes through the gate.
    loadSnapshot_ = [&gate](DesktopNavSection section) {
        return gate.load(section);
    };
    // shownShell() would wait for the load to end, which the gate prevents until release().
    auto shell = makeShell();
    ASSERT_TRUE(
        waitFor([&] { return shell->readerColumn()->shows() == DesktopReaderColumn::Shows::Reader; }));
    EXPECT_TRUE(shell->state().loading());
    // A QPointer turns null when its object dies. The checks at the end can thus tell the same
    // living reader from a new one that happens to sit at the old address.
    const QPointer<DesktopEmbeddedReader> reader = shell->readerColumn()->reader();
    auto* preview = qobject_cast<DesktopArticlePreview*>(reader.data());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->article().id, u"newest"_s);

    // release(0) needs a read that has started. The first article is shown before that read, so
    // its appearance alone does not prove that index 0 exists.
    ASSERT_TRUE(waitFor([&] { return gate.started() == 1; }));
    gate.release(0);
    ASSERT_TRUE(waitFor([&] { return !shell->state().loading(); }));
    EXPECT_EQ(shell->state().selectedId(), u"newest"_s);
    // The same reader, not one made again for the listed row.
    EXPECT_EQ(shell->readerColumn()->reader(), reader.data());
    EXPECT_NE(reader, nullptr);
}

TEST_F(WorkspaceShellTest, TheReaderColumnShowsSpinnerEmptyReaderDegradedPaneOrArticleInThatOrder)
{
    // As long as this start-up is not marked ready the state cannot load, which keeps the spinner
    // in place for the first check.
    StartupReady pending;
    auto shell = makeShell(DesktopLayoutMode::ThreePane, &pending);
    EXPECT_EQ(shell->readerColumn()->shows(), DesktopReaderColumn::Shows::Spinner);
    pending.markReady();
    ASSERT_TRUE(waitFor([&] { return !shell->state().loading(); }));
    // The library holds no article yet, so ending the load leads to the empty reader and its key
    // hints.
    EXPECT_EQ(shell->readerColumn()->shows(), DesktopReaderColumn::Shows::EmptyReader);
    EXPECT_EQ(shell->readerColumn()->emptyReader()->shortcutHints(),
              (QStringList{u"Ctrl+K 搜索"_s, u"Ctrl+R 同步"_s, u"Ctrl+I 伴读栏"_s, u"↑/↓ 切换文章"_s}));

    // Three kinds of article: "bare" has a URL but no text, "nourl" has neither, and "full" has
    // its text. Only the last may open in a reader. They are written straight to the library, so
    // the state learns of them through the reload below.
    insertBareLink(u"bare"_s, 2);
    ArticleRow noUrl = articleRow(u"nourl"_s, 3);
    noUrl.url.clear();
    noUrl.contentPath = std::nullopt;
    insert(noUrl);
    insert(articleRow(u"full"_s, 1));
    reload(shell->state());
    shell->state().selection().select(u"bare"_s);
    ASSERT_EQ(shell->readerColumn()->shows(), DesktopReaderColumn::Shows::Degraded);
    DesktopDegradedArticlePane* pane = shell->readerColumn()->degradedPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(pane->refetchButton(), nullptr);
    EXPECT_NE(pane->openOriginalButton(), nullptr);
    shell->state().selection().select(u"nourl"_s);
    // Asked for again, since the pane for "bare" need not be the one that now shows "nourl".
    // Without a URL there is nothing to fetch or to open, which leaves completing the article by
    // hand as the way on.
    pane = shell->readerColumn()->degradedPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->refetchButton(), nullptr);
    EXPECT_EQ(pane->openOriginalButton(), nullptr);
    EXPECT_NE(pane->completeButton(), nullptr);

    shell->state().selection().select(u"full"_s);
    ASSERT_EQ(shell->readerColumn()->shows(), DesktopReaderColumn::Shows::Reader);
    auto* preview = qobject_cast<DesktopArticlePreview*>(shell->readerColumn()->reader());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->article().id, u"full"_s);
    EXPECT_EQ(preview->excerptText(), u"摘要 full"_s);
    // The preview promises nothing that is not there.
    for (const QLabel* label : preview->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(u"即将推出"_s)) << label->text().toStdString();
}

TEST_F(WorkspaceShellTest, ARegisteredReaderIsMadeAgainOnlyForAnotherArticle)
{
    // Keeps what the shell tells it through the two setters. This lets the test see that a change
    // of columns reaches the existing reader without building another.
    struct Reader final : DesktopEmbeddedReader {
        using DesktopEmbeddedReader::DesktopEmbeddedReader;
        void setInspectorOpen(bool open) override { inspectorOpen = open; }
        void setSidebarCollapsed(bool collapsed) override { sidebarCollapsed = collapsed; }
        bool inspectorOpen = false;
        bool sidebarCollapsed = false;
    };
    QStringList made;
    QSet<ReaderEmbedController*> controllers;
    // Each call leaves one id in `made`, so the list is the full history of readers built and a
    // needless rebuild shows up as an extra entry.
    screens_.embeddedReader = [&](const DesktopEmbeddedReaderInputs& inputs, QWidget* parent) {
        made.append(inputs.article.id);
        controllers.insert(inputs.embedController);
        return new Reader(parent);
    };
    screens_.inspector = [&](const Article& article, ReaderEmbedController* controller, std::function<void()>,
                             QWidget* parent) {
        controllers.insert(controller);
        auto* inspector = new QWidget(parent);
        inspector->setObjectName(u"desktop-inspector-"_s + article.id);
        return inspector;
    };
    insert(articleRow(u"a"_s, 2));
    insert(articleRow(u"b"_s, 1));
    auto shell = shownShell();
    // "b" is the newer of the two and gets selected. One entry means that the article shown ahead
    // of the list and the row listed later share a single reader.
    ASSERT_EQ(made, QStringList{u"b"_s});

    // Neither toggle changes the article, so `made` must stay as it is while both flags arrive
    // through the setters.
    shell->state().columns().toggleSidebar();
    shell->state().columns().toggleInspectorForSelection();
    EXPECT_EQ(made, QStringList{u"b"_s});
    // The cast holds because every reader of this shell comes from the stub above. The local
    // struct has no meta-object of its own, so qobject_cast could not be used for it.
    auto* reader = static_cast<Reader*>(shell->readerColumn()->reader());
    EXPECT_TRUE(reader->inspectorOpen);
    EXPECT_TRUE(reader->sidebarCollapsed);
    ASSERT_NE(shell->readerColumn()->inspector(), nullptr);
    EXPECT_EQ(shell->readerColumn()->inspector()->objectName(), u"desktop-inspector-b"_s);

    // Another article means another reader and another inspector, both in place by the time
    // select() returns.
    shell->state().selection().select(u"a"_s);
    EXPECT_EQ(made, (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(shell->readerColumn()->inspector()->objectName(), u"desktop-inspector-a"_s);
    // One handle for the workspace's life, shared by readers and inspectors.
    EXPECT_EQ(controllers, QSet<ReaderEmbedController*>{shell->readerColumn()->embedController()});
}

TEST_F(WorkspaceShellTest, ABodyHitOpensAtTheSearchedWordsAndTheHeadingCountsIt)
{
    struct Reader final : DesktopEmbeddedReader {
        using DesktopEmbeddedReader::DesktopEmbeddedReader;
        void setInspectorOpen(bool) override {}
        void setSidebarCollapsed(bool) override {}
    };
    // Pairs each article with the query it was opened with; an empty optional means that it was
    // opened without searched words.
    QList<std::pair<QString, std::optional<QString>>> made;
    screens_.embeddedReader = [&](const DesktopEmbeddedReaderInputs& inputs, QWidget* parent) {
        made.append({inputs.article.id, inputs.searchQuery});
        return new Reader(parent);
    };
    // One article matches by its title and the other only in its body, so the two ways of being
    // found can be told apart. In the body the words stand inside bold marks and must be found all
    // the same.
    ArticleRow titled = articleRow(u"titled"_s, 2);
    titled.title = u"量子纠缠入门"_s;
    insert(titled);
    insert(articleRow(u"body"_s, 1));
    writeBody(u"body"_s, u"前面的话，然后谈到**量子纠缠**的实验。"_s);
    auto shell = shownShell();
    auto* view = shell->listPane()->findChild<DesktopArticleListView*>();
    auto* model = shell->listPane()->findChild<DesktopArticleListModel*>();
    shell->listPane()->setSearchText(u"量子纠缠"_s);
    // The search of the bodies starts only after a delay on the fixture's clock. Moving that clock
    // forward sets it off without a real wait, and the hits then arrive in the background.
    clock_.advance(DesktopWorkspaceFullTextSearch::kDelay);
    ASSERT_TRUE(waitFor([&] { return shell->listPane()->input().fullTextHits.size() == 1; }));
    // One row listed for its title and one body hit make the count 2, although fullTextHits holds
    // just one.
    EXPECT_EQ(shell->listPane()->findChild<DesktopArticleListHeading*>()->countText(), u"2 篇"_s);

    const auto click = [&](const QString& id) {
        view->layoutNow();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(model->index(model->rowOfArticle(id))).center());
    };
    click(u"body"_s);
    // Only the last entry counts. "body" is the newest article and is already selected on load,
    // when there are no searched words, so earlier entries are expected.
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(made.last(), (std::pair{u"body"_s, std::optional(u"量子纠缠"_s)}));
    // A row the filter lists for its title opens where the reader left it.
    click(u"titled"_s);
    EXPECT_EQ(made.last(), (std::pair{u"titled"_s, std::optional<QString>()}));
}

TEST_F(WorkspaceShellTest, CollapsingTheSidebarDisposesIt)
{
    // Two panes start with the sidebar collapsed: it is not merely hidden but does not exist, and
    // the list pane is told so.
    auto shell = shownShell(DesktopLayoutMode::TwoPane);
    EXPECT_EQ(shell->sidebar(), nullptr);
    EXPECT_TRUE(shell->listPane()->input().sidebarCollapsed);
    shell->setLayoutMode(DesktopLayoutMode::ThreePane);
    ASSERT_NE(shell->sidebar(), nullptr);
    EXPECT_FALSE(shell->listPane()->input().sidebarCollapsed);
    // A QPointer becomes null only when the object is destroyed. This tells disposal from hiding,
    // and it must have happened by the time the key press returns.
    QPointer<DesktopSidebar> first = shell->sidebar();
    QTest::keyClick(shell.get(), Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_TRUE(first.isNull());
    QTest::keyClick(shell.get(), Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_NE(shell->sidebar(), nullptr);
}

TEST_F(WorkspaceShellTest, CtrlKLeavesAScreenThatIsNoListForAllArticlesAndFocusesTheSearch)
{
    insert(articleRow(u"a"_s));
    auto shell = shownShell();
    // The recycle bin has no list and so no search field to focus. Ctrl+K therefore has to change
    // the section first.
    shell->state().selectSection(DesktopNavSection::recycleBin);
    QTest::keyClick(shell.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(shell->state().section(), DesktopNavSection::all);
    EXPECT_TRUE(shell->listPane()->isVisible());
    EXPECT_TRUE(waitFor([&] { return shell->listPane()->searchField()->hasFocus(); }));
    // The switch made by the key is recorded like one made by hand; the last entry is the one that
    // counts, since choosing the recycle bin came before it.
    const auto events = behaviors("desktop_section_selected");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["input"]["kind"], "all");

    // From inside the field Ctrl+K is the workspace's key, not the field's "delete to the end".
    shell->listPane()->searchField()->setText(u"abc"_s);
    // With the cursor behind the "a", the field's own use of the key would cut "abc" down to "a".
    // The full text shows that the key never got that far.
    shell->listPane()->searchField()->setCursorPosition(1);
    QTest::keyClick(shell->listPane()->searchField(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(shell->listPane()->searchField()->text(), u"abc"_s);
}

TEST_F(WorkspaceShellTest, ShortcutsKeepWorkingAfterTheFocusedWidgetIsDeleted)
{
    insert(articleRow(u"a"_s, 2));
    insert(articleRow(u"b"_s, 1));
    // The inspector and the section screens each hold a line edit, giving the test something that
    // can take the focus and then be deleted along with its parent.
    screens_.inspector = [](const Article&, ReaderEmbedController*, std::function<void()>, QWidget* parent) {
        auto* inspector = new QWidget(parent);
        new QLineEdit(inspector);
        return inspector;
    };
    screens_.sectionScreen = [](DesktopNavKind, QWidget* parent) -> QWidget* {
        auto* screen = new QWidget(parent);
        new QLineEdit(screen);
        return screen;
    };
    auto shell = shownShell();
    shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    // Accepts the widget itself or anything inside it, and gives false if either the widget or the
    // focus is missing.
    const auto focusIn = [](const QWidget* widget) {
        const QWidget* focus = QApplication::focusWidget();
        return widget && focus && (focus == widget || widget->isAncestorOf(focus));
    };
    // Sends the key where a real keyboard would, to the widget with the focus, and falls back on
    // the shell if there is none. Sending to the shell every time would hide a focus left in the
    // wrong place.
    const auto ctrl = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shell.get(), key,
                        Qt::ControlModifier);
    };

    // A click on a tile leaves the focus in the sidebar; Ctrl+\ then deletes the sidebar.
    QTest::mouseClick(shell->sidebar()->navTile(DesktopNavKind::Starred), Qt::LeftButton);
    ASSERT_TRUE(focusIn(shell->sidebar()));
    ctrl(Qt::Key_Backslash);
    ASSERT_EQ(shell->sidebar(), nullptr);
    EXPECT_TRUE(focusIn(shell.get()));
    ctrl(Qt::Key_Backslash);
    ASSERT_NE(shell->sidebar(), nullptr);
    // The click above opened the starred section, where no article is listed. The inspector
    // belongs to a selected article, so the test returns to all articles and waits for a
    // selection.
    shell->state().selectSection(DesktopNavSection::all);
    ASSERT_TRUE(waitFor([&] { return shell->state().selectedId().has_value(); }));

    // The inspector with the focus in it is closed by Ctrl+I.
    ctrl(Qt::Key_I);
    ASSERT_NE(shell->readerColumn()->inspector(), nullptr);
    shell->readerColumn()->inspector()->findChild<QLineEdit*>()->setFocus();
    ASSERT_TRUE(focusIn(shell->readerColumn()->inspector()));
    ctrl(Qt::Key_I);
    ASSERT_EQ(shell->readerColumn()->inspector(), nullptr);
    ctrl(Qt::Key_I);
    EXPECT_NE(shell->readerColumn()->inspector(), nullptr);
    ctrl(Qt::Key_I);

    // A section screen with the focus in it is left by Ctrl+K.
    shell->state().selectSection(DesktopNavSection::thoughts);
    shell->sectionScreen()->findChild<QLineEdit*>()->setFocus();
    ASSERT_TRUE(focusIn(shell->sectionScreen()));
    // Going from one screen to another removes the first with the focus inside it. Unlike the
    // cases before, no key is involved here.
    shell->state().selectSection(DesktopNavSection::stats);
    EXPECT_TRUE(focusIn(shell.get()));
    ctrl(Qt::Key_K);
    EXPECT_EQ(shell->state().section(), DesktopNavSection::all);
    EXPECT_TRUE(shell->listPane()->searchField()->hasFocus());

    // Whatever else deletes the focus widget, the workspace takes the focus back.
    auto* stray = new QLineEdit(shell->readerColumn());
    stray->show();
    stray->setFocus();
    ASSERT_TRUE(stray->hasFocus());
    delete stray;
    // The focus comes back a little after the deletion, so this is waited for and not checked at
    // once.
    ASSERT_TRUE(waitFor([&] { return shell->hasFocus(); }));
    // Compared with its earlier value and not with a fixed one, so the check does not depend on
    // how often the sidebar was toggled above.
    const bool collapsed = shell->state().columns().sidebarCollapsed();
    ctrl(Qt::Key_Backslash);
    EXPECT_NE(shell->state().columns().sidebarCollapsed(), collapsed);
}

TEST_F(WorkspaceShellTest, ArrowsMoveTheSelectionUnlessAnotherTextInputHasTheFocus)
{
    insert(articleRow(u"a"_s, 3));
    insert(articleRow(u"b"_s, 2));
    insert(articleRow(u"c"_s, 1));
    auto shell = shownShell();
    shell->setFocus();
    // The rows stand as c, b, a from newest to oldest, so the selection starts at the top.
    ASSERT_EQ(shell->state().selectedId(), u"c"_s);
    QTest::keyClick(shell.get(), Qt::Key_Down);
    EXPECT_EQ(shell->state().selectedId(), u"b"_s);
    // The first Up goes from b back to c. The second meets the top of the list and changes
    // nothing: the selection does not wrap round to a.
    QTest::keyClick(shell.get(), Qt::Key_Up);
    QTest::keyClick(shell.get(), Qt::Key_Up);
    EXPECT_EQ(shell->state().selectedId(), u"c"_s);
    // Arrows with a modifier are not the workspace's.
    QTest::keyClick(shell.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(shell->state().selectedId(), u"c"_s);

    // A one-line field makes no use of Down, so the key may still travel up to the workspace. What
    // has to stop the move is the focus being in a text input, not the field taking the key.
    auto* note = new QLineEdit(shell->readerColumn());
    note->show();
    note->setFocus();
    ASSERT_TRUE(waitFor([&] { return note->hasFocus(); }));
    QTest::keyClick(note, Qt::Key_Down);
    EXPECT_EQ(shell->state().selectedId(), u"c"_s);
}

TEST_F(WorkspaceShellTest, FocusSearchFillsTheFieldAndFiltersTheList)
{
    // Only the author matches the searched name, so the filter has to look beyond the title.
    ArticleRow match = articleRow(u"m"_s, 2);
    match.author = u"鲁迅"_s;
    insert(match);
    insert(articleRow(u"other"_s, 1));
    auto shell = shownShell();
    // Starts from a section without a list, so focusSearch() has to switch to all articles before
    // it can fill the field. All three results are in place when the call returns.
    shell->state().selectSection(DesktopNavSection::thoughts);
    shell->focusSearch(u"鲁迅"_s);
    EXPECT_EQ(shell->state().section(), DesktopNavSection::all);
    EXPECT_EQ(shell->listPane()->searchField()->text(), u"鲁迅"_s);
    EXPECT_EQ(idsOf(shell->listPane()->input().articles), QStringList{u"m"_s});
}

TEST_F(WorkspaceShellTest, TheListPaneDrivesTheState)
{
    insert(articleRow(u"a"_s, 2));
    insert(articleRow(u"b"_s, 1));
    auto shell = shownShell();
    // Index 0 is "b", the newer article, which is selected on load. Taking "a" at index 1 makes
    // sure that the request really changes something.
    const Article a = shell->state().articles().at(1);
    // The signals are emitted by hand, so this covers only the wiring from the pane to the state
    // and back into the pane's input, not the mouse handling.
    Q_EMIT shell->listPane()->selectRequested(a);
    EXPECT_EQ(shell->state().selectedId(), u"a"_s);
    EXPECT_EQ(shell->listPane()->input().selectedId, u"a"_s);
    // Fixture articles are titled with their id, so this query matches the title of "b" alone.
    Q_EMIT shell->listPane()->queryChanged(u"文章 b"_s);
    EXPECT_EQ(idsOf(shell->listPane()->input().articles), QStringList{u"b"_s});
    Q_EMIT shell->listPane()->toggleSidebarRequested();
    EXPECT_EQ(shell->sidebar(), nullptr);
    Q_EMIT shell->listPane()->copyLinkRequested(a);
    EXPECT_EQ(copied_, QStringList{u"https://example.com/a"_s});
}

// Pictures of the workspace for a person to look at: written only when LUMORA_SCREENSHOT_DIR
// names a folder.
TEST_F(WorkspaceShellTest, Screenshots)
{
    const Screenshots shots(std::chrono::milliseconds(0));
    if (!shots.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    runTask(repository_.seedIfNeeded(&preferences_));
    const QStringList titles = {u"长期主义的阅读方法"_s, u"如何做一份好的读书笔记"_s,
                                u"写给未来的自己：关于专注"_s, u"The Art of Slow Reading"_s};
    // Ages of 30, 730, 1430 and 2130 minutes spread the rows over more than a day. The second is
    // partly read, the third is starred, and every other row has an author, so the pictures show
    // the row's variants side by side.
    for (int i = 0; i < titles.size(); ++i) {
        ArticleRow row = articleRow(u"shot"_s + QString::number(i), 30 + i * 700);
        row.title = titles[i];
        row.author = i % 2 ? u"林间"_s : QString();
        row.status = i == 1 ? 1 : 0;
        row.readProgress = i == 1 ? 0.4 : 0.0;
        row.starred = i == 2;
        row.excerpt = u"慢读不是读得慢，而是把注意力留给值得的句子。每一次停顿，都是和作者的一次对话。"_s;
        insert(row);
    }
    insertBareLink(u"bare"_s, 5);
    const Collection reading = runTask(collections_.createCollection(u"架构精读"_s));
    runTask(collections_.createCollection(u"AI 论文"_s));
    runTask(collections_.addToCollection(u"shot0"_s, reading.id));
    badge_.setCount(2);

    // The toast gets a clock of its own that is never advanced, so nothing timed on it runs out
    // while a picture is being taken.
    FakeClock clock;
    AppToast toast(clock);
    FocusRing ring;
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        theme_.setTheme(paper);
        // Applied to the whole application and not just to one shell, which is why the warm theme
        // is put back after the loop.
        AppTheme::forPaperTheme(paper).applyTo(*qApp);
        auto shell = shownShell();
        shell->resize(1280, 820);
        const QString name = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        waitUntilQuiet();
        shots.ofWidget(*shell, u"workspace-"_s + name);
        // The one toast, and the keyboard's focus ring on a list row and on a button.
        toast.show(shell->listPane(), u"已移到回收站"_s);
        // The toast owns an animation object while it moves. Waiting until that is gone keeps the
        // picture from showing it halfway.
        ASSERT_TRUE(waitFor([&] { return !toast.visibleToast()->findChild<QVariantAnimation*>(); }));
        shots.ofWidget(*shell, u"workspace-"_s + name + u"-toast"_s);
        toast.show(nullptr, QString());
        shell->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
        // The Tab reason matters: it marks the focus as coming from the keyboard, which is the
        // case the ring is for.
        shell->listPane()->findChild<DesktopArticleListView*>()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return ring.visibleRing() != nullptr; }));
        waitUntilQuiet();
        shots.ofWidget(*shell, u"workspace-"_s + name + u"-focus-row"_s);
        // Shift+Tab steps back from the list to the field before it, so the ring is shown on
        // another kind of widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        ASSERT_TRUE(waitFor([&] { return ring.visibleRing() != nullptr; }));
        waitUntilQuiet();
        shots.ofWidget(*shell, u"workspace-"_s + name + u"-focus-field"_s);
        // Takes the first visible child of the sidebar that accepts Tab focus and lies more than
        // 100 pixels down in its parent, then stops so that the focus does not move on.
        for (QWidget* tile : shell->findChild<DesktopSidebar*>()->findChildren<QWidget*>()) {
            if (tile->focusPolicy() == Qt::TabFocus && tile->isVisible() && tile->y() > 100) {
                tile->setFocus(Qt::TabFocusReason);
                break;
            }
        }
        ASSERT_TRUE(waitFor([&] { return ring.ringedWidget() != nullptr; }));
        waitUntilQuiet();
        shots.ofWidget(*shell, u"workspace-"_s + name + u"-focus-sidebar"_s);
        // Moves the focus to the list by mouse rather than keyboard before the remaining pictures.
        QTest::mouseClick(shell->listPane()->findChild<DesktopArticleListView*>()->viewport(),
                          Qt::LeftButton);
        shell->state().selection().select(u"bare"_s);
        waitUntilQuiet();
        shots.ofWidget(*shell, u"workspace-"_s + name + u"-bare"_s);
        shell->state().selection().select(u"shot1"_s);
        waitUntilQuiet();
        shots.ofWidget(*shell, u"workspace-"_s + name + u"-article"_s);
        shell->state().selectSection(DesktopNavSection::collection(reading.id));
        waitUntilQuiet();
        shots.ofWidget(*shell, u"workspace-"_s + name + u"-collection"_s);
        shell->state().selectSection(DesktopNavSection::thoughts);
        waitUntilQuiet();
        shots.ofWidget(*shell, u"workspace-"_s + name + u"-thoughts"_s);
        shell->state().selectSection(DesktopNavSection::all);
        // The next line dereferences the selected article, so it must exist first; right after a
        // change of section it may not.
        ASSERT_TRUE(waitFor([&] { return shell->state().selectedArticle().has_value(); }));
        // The task is kept and not run to its end here: it waits for the answer of the sheet, and
        // that is closed only further down. Running it now would never finish.
        QCoro::Task<> deleting = shell->state().actions().deleteArticle(*shell->state().selectedArticle());
        ArticleDeleteSheet* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = shell->findChild<ArticleDeleteSheet*>()) != nullptr; }));
        waitUntilQuiet();
        shots.ofWidget(*shell, u"workspace-"_s + name + u"-delete"_s);
        toast.show(shell.get(), u"已移到回收站"_s);
        ASSERT_TRUE(waitFor([&] { return !toast.visibleToast()->findChild<QVariantAnimation*>(); }));
        shots.ofWidget(*shell, u"workspace-"_s + name + u"-delete-toast"_s);
        toast.show(nullptr, QString());
        // Closing the sheet gives the deletion its answer. Only then can the task be run to its
        // end, and it has to end before the shell goes away at the close of this round.
        sheet->close();
        runTask(std::move(deleting));
        auto twoPane = shownShell(DesktopLayoutMode::TwoPane);
        twoPane->resize(960, 720);
        waitUntilQuiet();
        shots.ofWidget(*twoPane, u"workspace-"_s + name + u"-two-pane"_s);
        // Built on its own with default screens and no selection, since the shells above always
        // have an article to show. `loading` must be false, or the spinner would take the place of
        // the empty reader.
        auto empty = std::make_unique<DesktopReaderColumn>(theme_, DesktopWorkspaceScreens{});
        empty->setInput(
            {.loading = false, .selected = std::nullopt, .inspectorOpen = false, .sidebarCollapsed = false});
        empty->resize(700, 820);
        empty->show();
        waitUntilQuiet();
        shots.ofWidget(*empty, u"reader-empty-"_s + name);
    }
    // The application object outlives this test, so later tests in the same process would
    // otherwise run under the night theme.
    theme_.setTheme(PaperTheme::warmPaper);
    AppTheme::forPaperTheme(PaperTheme::warmPaper).applyTo(*qApp);
}

} // namespace
