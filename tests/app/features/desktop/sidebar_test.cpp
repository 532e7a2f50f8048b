// The sidebar on its own: counts, collections with their drop targets, the sync bar and the
// night switch; and the workspace's answers to what it asks for.

#include "app/features/desktop/article_list/desktop_article_list_drag.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/features/desktop/sidebar/desktop_sidebar.h"
#include "app/features/desktop/sidebar/desktop_sidebar_bars.h"
#include "app/features/desktop/sidebar/desktop_sidebar_tiles.h"
#include "tests/app/features/desktop/workspace_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Runs the sidebar without a workspace around it. A test feeds it through setInput() and through
// theme_, sync_ and badge_, which the base fixture owns, then reads its tiles and bars or spies on
// its signals.
class SidebarTest : public WorkspaceTest {
protected:
    // The sidebar is shown and exposed before it is handed out, because isVisible() is false for a
    // child of a hidden window and clicks need laid-out geometry. The caller owns it; as a local
    // of the test body it goes before the fixture members it was built on.
    std::unique_ptr<DesktopSidebar> shownSidebar(DesktopSidebarInput input)
    {
        auto sidebar = std::make_unique<DesktopSidebar>(theme_, sync_, &badge_);
        sidebar->resize(DesktopSidebar::kWidth, 820);
        sidebar->setInput(std::move(input));
        sidebar->show();
        // EXPECT rather than ASSERT: a fatal assertion returns void, which a function with a
        // result cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
        return sidebar;
    }
    // Sets only what the tests read back; the other fields keep their defaults.
    static CollectionOverview overview(const QString& id, const QString& name, int count)
    {
        CollectionOverview overview;
        overview.collection.id = id;
        overview.collection.name = name;
        overview.articleCount = count;
        return overview;
    }
    // Plays a drag without the platform: both events are sent synchronously, so the effects can be
    // checked as soon as this returns. The enter event has to come first, because QApplication
    // hands a drop to the widget that accepted the last enter and to nobody if there was none. The
    // mime data stays the caller's.
    static void drop(QWidget* target, const QMimeData* data)
    {
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }
};

// Separates a count of zero from no count at all: Unread and Starred show 0, while Recent has no
// value, and neither has the recycle bin until a count is given for it. Unread is emphasised at 1
// but not at 0.
TEST_F(SidebarTest, CountsAreShownAsTheirRulesSay)
{
    auto sidebar =
        shownSidebar({.section = DesktopNavSection::all, .counts = {.all = 4, .unread = 0, .starred = 0}});
    EXPECT_EQ(sidebar->navTile(DesktopNavKind::All)->count(), 4);
    EXPECT_EQ(sidebar->navTile(DesktopNavKind::Unread)->count(), 0);
    EXPECT_FALSE(sidebar->navTile(DesktopNavKind::Unread)->isCountEmphasised());
    EXPECT_EQ(sidebar->navTile(DesktopNavKind::Starred)->count(), 0);
    EXPECT_FALSE(sidebar->navTile(DesktopNavKind::Recent)->count().has_value());
    EXPECT_FALSE(sidebar->navTile(DesktopNavKind::RecycleBin)->count().has_value());

    // The same sidebar takes a second input, so this also covers tiles that change their counts in
    // place.
    sidebar->setInput(
        {.section = DesktopNavSection::all, .counts = {.all = 4, .unread = 1}, .recycleBinCount = 1});
    EXPECT_EQ(sidebar->navTile(DesktopNavKind::Unread)->count(), 1);
    EXPECT_TRUE(sidebar->navTile(DesktopNavKind::Unread)->isCountEmphasised());
    EXPECT_EQ(sidebar->navTile(DesktopNavKind::RecycleBin)->count(), 1);
}

// No setInput() comes between the checks: the badge alone turns the dot on and off, on the same
// tile pointer throughout.
TEST_F(SidebarTest, TheThoughtsDotFollowsTheBadgeWithoutAReload)
{
    auto sidebar = shownSidebar({.section = DesktopNavSection::all});
    DesktopNavTile* thoughts = sidebar->navTile(DesktopNavKind::Thoughts);
    EXPECT_FALSE(thoughts->hasDot());
    badge_.setCount(2);
    EXPECT_TRUE(thoughts->hasDot());
    badge_.markSeen();
    EXPECT_FALSE(thoughts->hasDot());
}

TEST_F(SidebarTest, CollectionsCanBeFoldedAndSayWhenThereAreNone)
{
    auto sidebar = shownSidebar({.section = DesktopNavSection::all});
    EXPECT_TRUE(sidebar->emptyCollectionsNote()->isVisible());
    EXPECT_EQ(sidebar->emptyCollectionsNote()->text(), u"暂无合集，可拖拽文章或点右上角新建"_s);
    // The fold hides the note too, although there are still no collections.
    QTest::mouseClick(sidebar->collectionsHeader()->toggleArea(), Qt::LeftButton);
    EXPECT_FALSE(sidebar->collectionsExpanded());
    EXPECT_FALSE(sidebar->emptyCollectionsNote()->isVisible());

    // Input that arrives while the section is folded yields no tiles, yet it is kept: unfolding
    // brings up both collections without a further setInput().
    sidebar->setInput(
        {.section = DesktopNavSection::all,
         .collections = {overview(u"c1"_s, u"架构精读"_s, 3), overview(u"c2"_s, u"AI 论文"_s, 0)}});
    EXPECT_TRUE(sidebar->collectionTiles().isEmpty());
    QTest::mouseClick(sidebar->collectionsHeader()->toggleArea(), Qt::LeftButton);
    // Fatal, because the next lines index into the list.
    ASSERT_EQ(sidebar->collectionTiles().size(), 2);
    EXPECT_EQ(sidebar->collectionTiles()[0]->collection().name, u"架构精读"_s);
    EXPECT_EQ(sidebar->collectionTiles()[0]->articleCount(), 3);
    // The section is open again, so the note is now hidden because there are collections, not
    // because of the fold.
    EXPECT_FALSE(sidebar->emptyCollectionsNote()->isVisible());

    QSignalSpy created(sidebar.get(), &DesktopSidebar::createCollectionRequested);
    QTest::mouseClick(sidebar->collectionsHeader()->createButton(), Qt::LeftButton);
    EXPECT_EQ(created.count(), 1);
}

// Navigation entries and collections share one selection. With c2 as the section, its tile is the
// only one marked: c1 and the seven navigation kinds stay plain.
TEST_F(SidebarTest, ACurrentCollectionIsHighlightedAndNoNavigationEntry)
{
    auto sidebar =
        shownSidebar({.section = DesktopNavSection::collection(u"c2"_s),
                      .collections = {overview(u"c1"_s, u"甲"_s, 1), overview(u"c2"_s, u"乙"_s, 2)}});
    EXPECT_FALSE(sidebar->collectionTiles()[0]->isSelected());
    EXPECT_TRUE(sidebar->collectionTiles()[1]->isSelected());
    for (const DesktopNavKind kind :
         {DesktopNavKind::All, DesktopNavKind::Unread, DesktopNavKind::Starred, DesktopNavKind::Recent,
          DesktopNavKind::Thoughts, DesktopNavKind::Stats, DesktopNavKind::RecycleBin})
        EXPECT_FALSE(sidebar->navTile(kind)->isSelected()) << desktopNavKindWireName(kind).toStdString();

    // A collection tile and a navigation tile report through the same signal, and the argument
    // tells them apart: the first click carries the collection section for c1, the second the
    // stats section.
    QSignalSpy selected(sidebar.get(), &DesktopSidebar::sectionSelected);
    QTest::mouseClick(sidebar->collectionTiles()[0], Qt::LeftButton);
    QTest::mouseClick(sidebar->navTile(DesktopNavKind::Stats), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected[0][0].value<DesktopNavSection>(), DesktopNavSection::collection(u"c1"_s));
    EXPECT_EQ(selected[1][0].value<DesktopNavSection>(), DesktopNavSection::stats);
}

// Goes through a drag that leaves again, then one that drops, then one with foreign data. The spy
// is set up before the first, so its count of one also shows that entering and leaving drop
// nothing.
TEST_F(SidebarTest, ADraggedArticleHighlightsACollectionAndDropsOnItOnce)
{
    auto sidebar =
        shownSidebar({.section = DesktopNavSection::all, .collections = {overview(u"c1"_s, u"甲"_s, 0)}});
    DesktopCollectionDropTile* tile = sidebar->collectionTiles().first();
    QSignalSpy dropped(sidebar.get(), &DesktopSidebar::articlesDropped);
    Article article;
    article.id = u"a1"_s;
    article.title = u"拖过来的文章"_s;
    DesktopArticleDragData data({article});

    const QPoint at = tile->rect().center();
    // Only a move is offered here, while drop() offers copy and move; the tile accepts the drag
    // either way.
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(tile->isDragOver());
    QDragLeaveEvent leave;
    QApplication::sendEvent(tile, &leave);
    EXPECT_FALSE(tile->isDragOver());

    drop(tile, &data);
    // No leave event follows a drop, so the tile has to clear its highlight on the drop itself.
    EXPECT_FALSE(tile->isDragOver());
    ASSERT_EQ(dropped.count(), 1);
    // The signal carries whole articles, not ids, and the target collection as its second
    // argument.
    EXPECT_EQ(dropped[0][0].value<QList<Article>>(), QList<Article>{article});
    EXPECT_EQ(dropped[0][1].value<Collection>().id, u"c1"_s);

    // Anything that is no article row is refused.
    QMimeData text;
    // The text equals the article's id, so the refusal depends on the kind of data and not on what
    // it says.
    text.setText(u"a1"_s);
    QDragEnterEvent other(at, Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &other);
    EXPECT_FALSE(other.isAccepted());
    EXPECT_FALSE(tile->isDragOver());
}

// Opens the menu twice and picks one entry each time, rename and then delete, so each signal is
// expected exactly once.
TEST_F(SidebarTest, ACollectionsMenuOffersRenameAndDelete)
{
    auto sidebar =
        shownSidebar({.section = DesktopNavSection::all, .collections = {overview(u"c1"_s, u"甲"_s, 0)}});
    DesktopCollectionDropTile* tile = sidebar->collectionTiles().first();
    QSignalSpy renamed(sidebar.get(), &DesktopSidebar::renameCollectionRequested);
    QSignalSpy deleted(sidebar.get(), &DesktopSidebar::deleteCollectionRequested);
    QStringList entries;
    for (const QString& choice : {u"rename"_s, u"delete"_s}) {
        // The menu runs an event loop of its own: the choice is made from there, once it is open.
        QTimer chooser;
        // Ticks every 5 ms until the popup is up; a tick that comes too early returns and leaves
        // the timer running.
        QObject::connect(&chooser, &QTimer::timeout, &chooser, [&chooser, &entries, choice] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            // Stopped before the key press, so that no later tick picks a second time.
            chooser.stop();
            // Both rounds fill the same list; clearing it leaves the texts of one menu instead of
            // two in a row.
            entries.clear();
            for (QAction* action : menu->actions()) {
                entries.append(action->text());
                // The entry is found by its data, so the choice does not depend on the displayed
                // text, which is checked separately below.
                if (action->data().toString() == choice)
                    menu->setActiveAction(action);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // Has to be started before the event is sent: sendEvent() comes back only after the menu
        // has closed.
        chooser.start(std::chrono::milliseconds(5));
        QContextMenuEvent event(QContextMenuEvent::Mouse, tile->rect().center(),
                                tile->mapToGlobal(tile->rect().center()));
        QApplication::sendEvent(tile, &event);
    }
    EXPECT_EQ(entries, (QStringList{u"重命名合集"_s, u"删除合集（保留文章）"_s}));
    ASSERT_EQ(renamed.count(), 1);
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(renamed[0][0].value<Collection>().id, u"c1"_s);
}

// Walks the bar through the four phases and clicks both of its areas in each. A tap on the sync
// area counts in every phase but Syncing, which makes 3 requests, while the history button answers
// in all 4.
TEST_F(SidebarTest, TheSyncBarShowsThePhaseAndRefusesATapWhileSyncing)
{
    auto sidebar = shownSidebar({.section = DesktopNavSection::all});
    DesktopSyncBar* bar = sidebar->syncBar();
    QSignalSpy syncs(sidebar.get(), &DesktopSidebar::syncRequested);
    QSignalSpy histories(sidebar.get(), &DesktopSidebar::syncHistoryRequested);
    const std::vector<std::pair<SyncGateway::Phase, QString>> phases = {
        {SyncGateway::Phase::Idle, u"点击立即同步"_s},
        {SyncGateway::Phase::Syncing, u"云同步中…"_s},
        {SyncGateway::Phase::Ok, u"云端已同步"_s},
        {SyncGateway::Phase::Failed, u"同步异常 · 重试"_s},
    };
    int taps = 0;
    for (const auto& [phase, text] : phases) {
        // The text is read right after the phase is set, so the bar has to follow the gateway at
        // once, without a turn of the event loop.
        sync_.setPhase(phase);
        EXPECT_EQ(bar->statusText(), text);
        QTest::mouseClick(bar->syncArea(), Qt::LeftButton);
        QTest::mouseClick(bar->historyButton(), Qt::LeftButton);
        if (phase != SyncGateway::Phase::Syncing)
            ++taps;
    }
    EXPECT_EQ(syncs.count(), taps);
    EXPECT_EQ(histories.count(), 4);
    EXPECT_EQ(bar->historyButton()->toolTip(), u"同步历史与诊断日志"_s);
}

TEST_F(SidebarTest, TheNightSwitchNamesTheLightThemeItReturnsTo)
{
    auto sidebar = shownSidebar({.section = DesktopNavSection::all});
    DesktopIconButton* night = sidebar->accountBar()->nightButton();
    EXPECT_EQ(night->toolTip(), u"切换到夜间模式"_s);
    // Picks a light theme before going to night, so that the tooltip has a certain theme to name
    // and the second click a certain one to restore.
    theme_.setTheme(PaperTheme::sageGreen);
    QTest::mouseClick(night, Qt::LeftButton);
    EXPECT_EQ(theme_.current(), PaperTheme::night);
    EXPECT_EQ(night->toolTip(), u"切换到日间模式（护眼竹青）"_s);
    QTest::mouseClick(night, Qt::LeftButton);
    EXPECT_EQ(theme_.current(), PaperTheme::sageGreen);
}

TEST_F(SidebarTest, TheWorkspaceAnswersTheSidebar)
{
    insert(articleRow(u"a"_s));
    const Collection collection = runTask(collections_.createCollection(u"甲"_s));
    struct Flows final : DesktopCollectionFlows {
        QCoro::Task<> create(DesktopWorkspaceShellState&, QWidget*) override { co_return; }
        QCoro::Task<> rename(DesktopWorkspaceShellState&, QWidget*, Collection) override { co_return; }
        QCoro::Task<> remove(DesktopWorkspaceShellState&, QWidget*, Collection) override { co_return; }
        // Notes each article with its target, such as "a→" followed by the collection's id, and
        // then reloads the state it was handed, as a change to the library calls for.
        QCoro::Task<> drop(DesktopWorkspaceShellState& state, QWidget*, QList<Article> articles,
                           Collection c) override
        {
            for (const Article& article : articles)
                drops.append(article.id + u"→"_s + c.id);
            co_await state.reload();
        }
        QStringList drops;
    } flows;
    // The shell works with pointers and references to these locals. They are declared before it,
    // so they are destroyed after it.
    screens_.collectionFlows = &flows;
    int settings = 0;
    int histories = 0;
    screens_.openSettingsHub = [&settings](QWidget*) {
        ++settings;
    };
    screens_.openSyncHistory = [&histories](QWidget*) {
        ++histories;
    };
    auto shell = makeShell();
    shell->show();
    // The drop below needs the loaded article and its collection tile, so the first load has to
    // end first.
    ASSERT_TRUE(waitFor([&] { return !shell->state().loading(); }));
    DesktopSidebar* sidebar = shell->sidebar();
    ASSERT_EQ(sidebar->collectionTiles().size(), 1);

    Article article = shell->state().articles().first();
    DesktopArticleDragData data({article});
    drop(sidebar->collectionTiles().first(), &data);
    // The flow is a coroutine, so its record is waited for rather than read at once.
    EXPECT_TRUE(waitFor([&] { return flows.drops == QStringList{u"a→"_s + collection.id}; }));

    QTest::mouseClick(sidebar->navTile(DesktopNavKind::Unread), Qt::LeftButton);
    // The section changes within the click, so there is no wait here.
    EXPECT_EQ(shell->state().section(), DesktopNavSection::unread);
    QTest::mouseClick(sidebar->syncBar()->syncArea(), Qt::LeftButton);
    // The sync request names where it came from, and this is the word the sidebar's tap has to
    // pass on.
    EXPECT_TRUE(waitFor([&] { return sync_.triggers == QStringList{u"侧栏"_s}; }));
    QTest::mouseClick(sidebar->syncBar()->historyButton(), Qt::LeftButton);
    QTest::mouseClick(sidebar->accountBar()->settingsArea(), Qt::LeftButton);
    EXPECT_EQ(histories, 1);
    EXPECT_EQ(settings, 1);
}

} // namespace
