// The workspace's state over a real library: loading after start-up, reloads that overlap,
// sections, selection, layout, and the article actions.

#include "tests/app/features/desktop/workspace_fixture.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

class WorkspaceStateTest : public WorkspaceTest {};

TEST_F(WorkspaceStateTest, LoadsNothingBeforeStartupIsReady)
{
    insert(articleRow(u"a"_s, 5));
    insert(articleRow(u"b"_s, 1));
    StartupReady pending;
    auto state = makeState(DesktopLayoutMode::ThreePane, &pending);
    waitUntilQuiet();
    EXPECT_TRUE(state->loading());
    EXPECT_TRUE(state->articles().isEmpty());

    pending.markReady();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    EXPECT_EQ(idsOf(state->visibleArticles()), (QStringList{u"b"_s, u"a"_s}));
    // Nothing selected before: the first listed article.
    EXPECT_EQ(state->selectedId(), u"b"_s);
    EXPECT_EQ(state->counts(), (DesktopArticleCounts{.all = 2, .unread = 2, .starred = 0}));
}

TEST_F(WorkspaceStateTest, AnOlderReloadThatFinishesLastIsDropped)
{
    insert(articleRow(u"a"_s, 5));
    SnapshotGate gate(repository_);
    loadSnapshot_ = [&gate](DesktopNavSection section) {
        return gate.load(section);
    };
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return gate.started() == 1; }));
    gate.release(0);
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));

    // The older reload reads the library before the new article exists…
    state->startReload();
    ASSERT_TRUE(waitFor([&] { return gate.read() == 2; }));
    // …the newer one (started by the change announcement) after it.
    insert(articleRow(u"b"_s, 1));
    state->startReload();
    ASSERT_TRUE(waitFor([&] { return gate.read() == 3; }));

    gate.release(2);
    ASSERT_TRUE(waitFor([&] { return state->articles().size() == 2; }));
    gate.release(1);
    waitUntilQuiet();
    EXPECT_EQ(idsOf(state->articles()), (QStringList{u"b"_s, u"a"_s}));
}

TEST_F(WorkspaceStateTest, AnOvertakenReloadStillHandsOnItsSectionChangeAndRequestedArticle)
{
    insert(articleRow(u"a"_s, 5));
    insert(articleRow(u"b"_s, 1));
    SnapshotGate gate(repository_);
    loadSnapshot_ = [&gate](DesktopNavSection section) {
        return gate.load(section);
    };
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return gate.started() == 1; }));
    gate.release(0);
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    ASSERT_EQ(state->selectedId(), u"b"_s);

    // A reload that asks for "a", overtaken by a plain one: "a" is still selected.
    state->select(u"b"_s);
    state->startReload(false, u"a"_s);
    state->startReload();
    ASSERT_TRUE(waitFor([&] { return gate.started() == 3; }));
    gate.release(2);
    ASSERT_TRUE(waitFor([&] { return state->selectedId() == u"a"_s; }));
    gate.release(1);
    waitUntilQuiet();
    EXPECT_EQ(state->selectedId(), u"a"_s);
}

TEST_F(WorkspaceStateTest, SectionsFilterTheListAndLogTheChoice)
{
    ArticleRow read = articleRow(u"read"_s, 3);
    read.status = 2;
    insert(read);
    ArticleRow starred = articleRow(u"starred"_s, 2);
    starred.starred = 1;
    insert(starred);
    insert(articleRow(u"fresh"_s, 1));
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->select(u"read"_s);

    state->selectSection(DesktopNavSection::unread);
    // At once with the data held, then again with the reload.
    EXPECT_EQ(idsOf(state->visibleArticles()), (QStringList{u"fresh"_s, u"starred"_s}));
    // The reload of a change of section moves the selection to the first listed article.
    ASSERT_TRUE(waitFor([&] { return state->selectedId() == u"fresh"_s; }));
    EXPECT_EQ(idsOf(state->visibleArticles()), (QStringList{u"fresh"_s, u"starred"_s}));
    EXPECT_EQ(state->listTitle(), u"未读"_s);
    EXPECT_EQ(state->counts(), (DesktopArticleCounts{.all = 3, .unread = 2, .starred = 1}));

    const auto events = behaviors("desktop_section_selected");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["input"]["kind"], "unread");
}

TEST_F(WorkspaceStateTest, APlainReloadKeepsASelectionThatLeftTheSection)
{
    insert(articleRow(u"a"_s, 2));
    insert(articleRow(u"b"_s, 1));
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->selectSection(DesktopNavSection::unread);
    waitUntilQuiet();
    state->select(u"a"_s);

    runTask(repository_.updateStatus(u"a"_s, ArticleStatus::Read));
    ASSERT_TRUE(waitFor([&] { return idsOf(state->visibleArticles()) == QStringList{u"b"_s}; }));
    EXPECT_EQ(state->selectedId(), u"a"_s);
    ASSERT_TRUE(state->selectedArticle().has_value());
    EXPECT_EQ(state->selectedArticle()->status, ArticleStatus::Read);
}

TEST_F(WorkspaceStateTest, TheThoughtsSectionMarksThemSeenAndKeepsTheSelectionForTheReturn)
{
    insert(articleRow(u"a"_s, 2));
    insert(articleRow(u"b"_s, 1));
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->select(u"a"_s);
    badge_.setCount(3);

    state->selectSection(DesktopNavSection::thoughts);
    waitUntilQuiet();
    EXPECT_EQ(badge_.seen, 1);
    EXPECT_TRUE(state->visibleArticles().isEmpty());
    EXPECT_EQ(state->selectedId(), u"a"_s);
    state->selectSection(DesktopNavSection::stats);
    waitUntilQuiet();
    EXPECT_EQ(badge_.seen, 1);
}

TEST_F(WorkspaceStateTest, OpeningAnArticleFromAScreenThatIsNoListShowsAllArticles)
{
    insert(articleRow(u"a"_s, 2));
    insert(articleRow(u"b"_s, 1));
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->selectSection(DesktopNavSection::stats);
    waitUntilQuiet();
    const size_t logged = behaviors("desktop_section_selected").size();

    state->openArticleById(u"a"_s);
    EXPECT_EQ(state->section(), DesktopNavSection::all);
    EXPECT_EQ(state->selectedId(), u"a"_s);
    waitUntilQuiet();
    EXPECT_EQ(state->selectedId(), u"a"_s);
    EXPECT_EQ(behaviors("desktop_section_selected").size(), logged);
}

TEST_F(WorkspaceStateTest, OpeningAnArticleInAListThatDoesNotShowItKeepsTheSection)
{
    ArticleRow starred = articleRow(u"s"_s, 2);
    starred.starred = 1;
    insert(starred);
    insert(articleRow(u"plain"_s, 1));
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->selectSection(DesktopNavSection::starred);
    waitUntilQuiet();

    state->openArticleById(u"plain"_s);
    waitUntilQuiet();
    EXPECT_EQ(state->section(), DesktopNavSection::starred);
    EXPECT_EQ(state->selectedId(), u"plain"_s);
}

TEST_F(WorkspaceStateTest, ArrowMovesAndSearchCommitFollowTheListedArticles)
{
    insert(articleRow(u"a"_s, 3));
    insert(articleRow(u"b"_s, 2));
    ArticleRow c = articleRow(u"c"_s, 1);
    c.title = u"Zebra 斑马"_s;
    insert(c);
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    ASSERT_EQ(state->selectedId(), u"c"_s);

    state->moveSelection(1);
    EXPECT_EQ(state->selectedId(), u"b"_s);
    state->moveSelection(1);
    state->moveSelection(1);
    EXPECT_EQ(state->selectedId(), u"a"_s);

    state->setQuery(u"  ZEBRA "_s);
    EXPECT_EQ(idsOf(state->visibleArticles()), QStringList{u"c"_s});
    EXPECT_EQ(state->selectedId(), u"a"_s);
    state->commitSearchSelection();
    EXPECT_EQ(state->selectedId(), u"c"_s);
    // A listed selection stays.
    state->commitSearchSelection();
    EXPECT_EQ(state->selectedId(), u"c"_s);

    state->selectSection(DesktopNavSection::recycleBin);
    waitUntilQuiet();
    state->moveSelection(1);
    EXPECT_EQ(state->selectedId(), u"c"_s);
}

TEST_F(WorkspaceStateTest, TheLayoutModeDecidesTheSidebar)
{
    auto twoPane = makeState(DesktopLayoutMode::TwoPane);
    EXPECT_TRUE(twoPane->sidebarCollapsed());
    twoPane->setLayoutMode(DesktopLayoutMode::ThreePane);
    EXPECT_FALSE(twoPane->sidebarCollapsed());

    // Without a list pane the sidebar is the only navigation.
    twoPane->selectSection(DesktopNavSection::recycleBin);
    twoPane->setLayoutMode(DesktopLayoutMode::TwoPane);
    EXPECT_FALSE(twoPane->sidebarCollapsed());
    twoPane->setLayoutMode(DesktopLayoutMode::ThreePane);
    twoPane->selectSection(DesktopNavSection::all);
    twoPane->setLayoutMode(DesktopLayoutMode::TwoPane);
    EXPECT_TRUE(twoPane->sidebarCollapsed());

    twoPane->toggleSidebar();
    EXPECT_FALSE(twoPane->sidebarCollapsed());
    EXPECT_FALSE(makeState(DesktopLayoutMode::ThreePane)->sidebarCollapsed());
    waitUntilQuiet();
}

TEST_F(WorkspaceStateTest, TheInspectorTogglesOnlyWithASelectionAndLogsEachChange)
{
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->toggleInspectorForSelection();
    EXPECT_FALSE(state->inspectorOpen());

    insertBareLink(u"bare"_s);
    reload(*state);
    ASSERT_EQ(state->selectedId(), u"bare"_s);
    state->toggleInspectorForSelection();
    EXPECT_TRUE(state->inspectorOpen());
    state->setInspectorOpen(true);
    state->toggleInspectorForSelection();
    EXPECT_FALSE(state->inspectorOpen());

    const auto events = behaviors("desktop_inspector_toggled");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["input"]["open"], true);
    EXPECT_EQ(events[1]["input"]["open"], false);
}

TEST_F(WorkspaceStateTest, AGoneCollectionFallsBackToAllArticlesWithoutLogging)
{
    insert(articleRow(u"a"_s, 1));
    const Collection collection = runTask(repository_.createCollection(u"精读"_s, u"慢慢看"_s));
    runTask(repository_.addToCollection(u"a"_s, collection.id));
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->selectSection(DesktopNavSection::collection(collection.id));
    ASSERT_TRUE(waitFor([&] { return state->currentCollectionArticleIds().contains(u"a"_s); }));
    EXPECT_EQ(state->listTitle(), u"精读"_s);
    EXPECT_EQ(state->currentCollectionDescription(), u"慢慢看"_s);
    const size_t logged = behaviors("desktop_section_selected").size();

    runTask(repository_.deleteCollection(collection.id));
    ASSERT_TRUE(waitFor([&] { return state->section() == DesktopNavSection::all; }));
    EXPECT_EQ(behaviors("desktop_section_selected").size(), logged);
    EXPECT_FALSE(state->currentCollectionDescription().has_value());
}

TEST_F(WorkspaceStateTest, ASuccessfulSyncReloadsAndOtherPhasesDoNot)
{
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    insert(articleRow(u"pulled"_s));
    sync_.setPhase(DesktopSyncGateway::Phase::Syncing);
    sync_.setPhase(DesktopSyncGateway::Phase::Failed);
    waitUntilQuiet();
    EXPECT_TRUE(state->articles().isEmpty());
    sync_.setPhase(DesktopSyncGateway::Phase::Ok);
    EXPECT_TRUE(waitFor([&] { return state->articles().size() == 1; }));
}

} // namespace
