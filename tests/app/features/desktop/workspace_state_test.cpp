// The workspace's state over a real library: loading after start-up, reloads that overlap,
// sections, selection, layout, and the article actions.

#include "tests/app/features/desktop/workspace_fixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// Drives a real workspace state over a seeded library and checks what it lists, selects, counts
// and logs. A test inserts its rows, builds the state, waits for loading() to turn false, then
// acts and waits for the outcome. Tests that count or hold library reads replace loadSnapshot_
// before makeState(), and SnapshotGate lets them place a change between a load's read and its end.
// Expectations that something did not happen come after waitUntilQuiet(), since waiting on a
// condition cannot show an absence.
class WorkspaceStateTest : public WorkspaceTest {
protected:
    // Sets `done` once the reload asked for now has ended.
    static QCoro::Task<> reloadAndMark(DesktopWorkspaceShellState& state, bool& done)
    {
        // QCoro tasks start eagerly, so the reload is asked for during the call to this helper,
        // not at a later await. Both parameters are references: the state and the flag must
        // outlive the returned task.
        QCoro::Task<> reloading = state.reload();
        co_await std::move(reloading);
        done = true;
    }

    // Keeps the order of the hits, so a comparison checks their order as well as their content.
    static QStringList hitIds(const DesktopWorkspaceShellState& state)
    {
        QStringList ids;
        for (const ArticleSearchResult& hit : state.search().hits())
            ids.append(hit.article.id);
        return ids;
    }
};

TEST_F(WorkspaceStateTest, LoadsNothingBeforeStartupIsReady)
{
    // The second argument is the age: the smaller number is the newer row, so b (1) is listed
    // ahead of a (5).
    insert(articleRow(u"a"_s, 5));
    insert(articleRow(u"b"_s, 1));
    // Declared ahead of the state, so that it is destroyed after the state that holds on to it.
    StartupReady pending;
    auto state = makeState(DesktopLayoutMode::ThreePane, &pending);
    waitUntilQuiet();
    // Everything that could run has run by now, so an empty list here means the load is waiting
    // for start-up and not merely slow.
    EXPECT_TRUE(state->loading());
    EXPECT_TRUE(state->articles().isEmpty());

    pending.markReady();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    EXPECT_EQ(idsOf(state->visibleArticles()), (QStringList{u"b"_s, u"a"_s}));
    // Nothing selected before: the first listed article.
    EXPECT_EQ(state->selectedId(), u"b"_s);
    // The counts arrive with the same load as the rows; both rows are unstarred and unread.
    EXPECT_EQ(state->counts(), (DesktopArticleCounts{.all = 2, .unread = 2, .starred = 0}));
}

TEST_F(WorkspaceStateTest, TheFirstListedArticleIsSelectedAheadOfTheFirstLoadWhichKeepsIt)
{
    // Newest saved first, equal times in the order written; the recycle bin not at all.
    ArticleRow binned = articleRow(u"binned"_s, 0);
    // Its age of 0 makes it the newest row, so it would be listed and selected first if removed
    // rows were let in.
    binned.isRemoved = true;
    insert(binned);
    insert(articleRow(u"a"_s, 5));
    insert(articleRow(u"b"_s, 1));
    insert(articleRow(u"c"_s, 1));
    SnapshotGate gate(repository_, collections_);
    // The lambda holds the gate by reference. The state is declared later and so is destroyed
    // first, while the gate still exists.
    loadSnapshot_ = [&gate](DesktopNavSection section) {
        return gate.load(section);
    };
    auto state = makeState();
    // The gate has released nothing yet, so this selection cannot come from the snapshot. Rows b
    // and c tie at 1, and b wins because it was inserted first.
    ASSERT_TRUE(waitFor([&] { return state->selectedId() == u"b"_s; }));
    EXPECT_TRUE(state->loading());
    ASSERT_TRUE(state->selectedArticle().has_value());
    EXPECT_EQ(state->selectedArticle()->title, u"文章 b"_s);

    ASSERT_TRUE(waitFor([&] { return gate.started() == 1; }));
    // release() takes a load's index from zero, while started() is a count: once started() is 1,
    // the load to let go is 0.
    gate.release(0);
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    EXPECT_EQ(idsOf(state->visibleArticles()), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_EQ(state->selectedId(), u"b"_s);
}

TEST_F(WorkspaceStateTest, ABurstOfChangesDuringAReloadIsServedByOneMore)
{
    // At 9 it is older than each of the rows added below (5 to 1), so it ends up last in the final
    // list.
    insert(articleRow(u"a"_s, 9));
    SnapshotGate gate(repository_, collections_);
    loadSnapshot_ = [&gate](DesktopNavSection section) {
        return gate.load(section);
    };
    auto state = makeState();
    // The first load is let through before the part under test, so the held reload is load 1 and
    // the one that follows it is load 2.
    ASSERT_TRUE(waitFor([&] { return gate.started() == 1; }));
    gate.release(0);
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));

    // A reload that has read the library, held; then five changes, one asking for its article.
    state->startReload();
    // Waiting for read() and not started() matters: a load that had only started could still pick
    // up the rows inserted next, and the check for a list of just a would fail.
    ASSERT_TRUE(waitFor([&] { return gate.read() == 2; }));
    bool servedLast = false;
    for (int i = 0; i < 5; ++i) {
        // The ages run 5, 4, 3, 2, 1, so n4 is the newest and the final order is n4 down to n0.
        insert(articleRow(u"n%1"_s.arg(i), 5 - i));
        repository_.store().notifyDataChanged();
    }
    // n2 is neither the current selection nor the first row of the final list, so finding it
    // selected later proves the request was carried over to the next reload.
    state->startReload(false, u"n2"_s);
    // Asked for while load 1 is held, so it has to be served by load 2. The task stays in a local
    // until its flag is set.
    QCoro::Task<> waiting = reloadAndMark(*state, servedLast);
    gate.release(1);
    // The third load starts after the held one has ended, so the held one's rows can be checked
    // here before newer ones replace them.
    ASSERT_TRUE(waitFor([&] { return gate.started() == 3; }));
    // The held reload's rows, older than the changes: stored all the same.
    EXPECT_EQ(idsOf(state->articles()), QStringList{u"a"_s});
    EXPECT_FALSE(servedLast);
    gate.release(2);
    ASSERT_TRUE(waitFor([&] { return servedLast; }));
    waitUntilQuiet();

    // Five announcements, one startReload() and one awaited reload make seven requests, all met by
    // load 2. A further load would have raised the count by the time things are quiet.
    EXPECT_EQ(gate.started(), 3);
    EXPECT_EQ(idsOf(state->articles()), (QStringList{u"n4"_s, u"n3"_s, u"n2"_s, u"n1"_s, u"n0"_s, u"a"_s}));
    EXPECT_EQ(state->selectedId(), u"n2"_s);
}

TEST_F(WorkspaceStateTest, AChangeOfSectionDuringAReloadIsServedByTheNextOne)
{
    ArticleRow starred = articleRow(u"s"_s, 2);
    starred.starred = 1;
    insert(starred);
    // Newer than s, so it is selected while all articles are listed; the starred section leaves it
    // out.
    insert(articleRow(u"plain"_s, 1));
    SnapshotGate gate(repository_, collections_);
    loadSnapshot_ = [&gate](DesktopNavSection section) {
        return gate.load(section);
    };
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return gate.started() == 1; }));
    gate.release(0);
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    ASSERT_EQ(state->selectedId(), u"plain"_s);

    state->startReload();
    // The held reload has now read the library for the old section. Changing the section any
    // earlier could let that same reload serve it.
    ASSERT_TRUE(waitFor([&] { return gate.read() == 2; }));
    state->selectSection(DesktopNavSection::starred);
    gate.release(1);
    ASSERT_TRUE(waitFor([&] { return gate.started() == 3; }));
    gate.release(2);
    // The held reload ends first and must not settle the selection; s is selected by the load made
    // for the starred section.
    ASSERT_TRUE(waitFor([&] { return state->selectedId() == u"s"_s; }));
    waitUntilQuiet();
    EXPECT_EQ(gate.started(), 3);
    EXPECT_EQ(idsOf(state->visibleArticles()), QStringList{u"s"_s});
}

TEST_F(WorkspaceStateTest, AChangeOfOneArticlesReadingStateUpdatesItsRowWithoutAReload)
{
    insert(articleRow(u"a"_s, 3));
    insert(articleRow(u"b"_s, 2));
    insert(articleRow(u"c"_s, 1));
    SnapshotGate gate(repository_, collections_);
    // Loads pass straight through but are still counted; holding is switched on again for the last
    // part.
    gate.holding = false;
    loadSnapshot_ = [&gate](DesktopNavSection section) {
        return gate.load(section);
    };
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->selectSection(DesktopNavSection::recent);
    waitUntilQuiet();
    // A baseline, not a fixed number: the change of section may have read the library too, and
    // only reads after this point matter.
    const int reads = gate.started();
    // Each write's row as the library now lists it, in the list and in the recent order.
    const auto listedAsStored = [&] {
        const QList<Article> stored = runTask(repository_.list());
        EXPECT_EQ(state->articles(), stored);
        EXPECT_EQ(idsOf(state->visibleArticles()),
                  idsOf(filterAndSortDesktopArticles(stored, DesktopNavSection::recent, {}, {})));
        EXPECT_EQ(state->counts(), countDesktopArticles(stored));
    };

    // The clock moves before each write so that no two writes share a time and the recent order
    // has no ties.
    clock_.advance(std::chrono::minutes(1));
    runTask(repository_.updateReadProgress(u"b"_s, 1, 0.4));
    // No article was in the recent section before this write; b enters it through its progress
    // alone.
    ASSERT_TRUE(waitFor([&] { return idsOf(state->visibleArticles()) == QStringList{u"b"_s}; }));
    listedAsStored();
    clock_.advance(std::chrono::minutes(1));
    runTask(repository_.updateStatus(u"a"_s, ArticleStatus::Read));
    ASSERT_TRUE(waitFor([&] { return state->visibleArticles().size() == 2; }));
    listedAsStored();
    clock_.advance(std::chrono::minutes(1));
    EXPECT_TRUE(runTask(repository_.toggleStar(u"b"_s)));
    ASSERT_TRUE(waitFor([&] { return state->counts().starred == 1; }));
    listedAsStored();
    EXPECT_EQ(idsOf(state->visibleArticles()), (QStringList{u"b"_s, u"a"_s}));
    // Three writes have changed the list, its order and the counts, with no load started.
    EXPECT_EQ(gate.started(), reads);

    // A change made while a reload runs, after that reload read the library: the stored list
    // still has it.
    gate.holding = true;
    state->startReload();
    // The reload now holds rows in which c has no progress. The write below comes after that read,
    // so storing those rows as they are would lose it.
    ASSERT_TRUE(waitFor([&] { return gate.read() == reads + 1; }));
    clock_.advance(std::chrono::minutes(1));
    runTask(repository_.updateReadProgress(u"c"_s, 1, 0.7));
    // With `reads` loads already started, the held one has that number as its index: after two
    // loads (0 and 1) it is load 2.
    gate.release(reads);
    waitUntilQuiet();
    listedAsStored();
    // The change was kept without paying for a second reload after the held one.
    EXPECT_EQ(gate.started(), reads + 1);
}

TEST_F(WorkspaceStateTest, APurgeOfTheRecycleBinUpdatesItsCountWithoutAReload)
{
    insert(articleRow(u"a"_s, 2));
    ArticleRow binned = articleRow(u"x"_s, 1);
    binned.isRemoved = true;
    insert(binned);
    int reads = 0;
    // Counts each load and hands it on to the real one. The counter is a local declared ahead of
    // the state, so it outlives the state.
    loadSnapshot_ = [this, &reads](DesktopNavSection section) {
        ++reads;
        return loadDesktopLibrarySnapshot(repository_, collections_, section);
    };
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    ASSERT_EQ(state->recycleBinCount(), 1);

    // Returns the number of articles purged: only x is in the bin.
    EXPECT_EQ(runTask(recycleBin_.emptyRecycleBin()), 1);
    ASSERT_TRUE(waitFor([&] { return state->recycleBinCount() == 0; }));
    waitUntilQuiet();
    // The single read is the first load; the new bin count came without another.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(idsOf(state->articles()), QStringList{u"a"_s});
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
    // Selects a row that the unread section hides, so a selection left where it was could not pass
    // the check after the reload.
    state->selection().select(u"read"_s);

    state->selectSection(DesktopNavSection::unread);
    // At once with the data held, then again with the reload.
    EXPECT_EQ(idsOf(state->visibleArticles()), (QStringList{u"fresh"_s, u"starred"_s}));
    // The reload of a change of section moves the selection to the first listed article.
    ASSERT_TRUE(waitFor([&] { return state->selectedId() == u"fresh"_s; }));
    EXPECT_EQ(idsOf(state->visibleArticles()), (QStringList{u"fresh"_s, u"starred"_s}));
    EXPECT_EQ(state->listTitle(), u"未读"_s);
    // The counts cover the whole library and not the section: three articles, though only two are
    // listed.
    EXPECT_EQ(state->counts(), (DesktopArticleCounts{.all = 3, .unread = 2, .starred = 1}));

    const auto events = behaviors("desktop_section_selected");
    // One choice gives one event; the reload that follows it logs nothing more.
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
    // The reload of the section change moves the selection to b. It has to end before a is
    // selected, or it could take that selection away.
    waitUntilQuiet();
    state->selection().select(u"a"_s);

    runTask(repository_.updateStatus(u"a"_s, ArticleStatus::Read));
    ASSERT_TRUE(waitFor([&] { return idsOf(state->visibleArticles()) == QStringList{u"b"_s}; }));
    EXPECT_EQ(state->selectedId(), u"a"_s);
    // The selected article is found although the visible list no longer holds it, and it carries
    // the new status.
    ASSERT_TRUE(state->selectedArticle().has_value());
    EXPECT_EQ(state->selectedArticle()->status, ArticleStatus::Read);
}

TEST_F(WorkspaceStateTest, TheThoughtsSectionMarksThemSeenAndKeepsTheSelectionForTheReturn)
{
    insert(articleRow(u"a"_s, 2));
    insert(articleRow(u"b"_s, 1));
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    // Not the first listed article, so a fallback to the default selection would show as b.
    state->selection().select(u"a"_s);
    badge_.setCount(3);

    state->selectSection(DesktopNavSection::thoughts);
    waitUntilQuiet();
    // `seen` is checked again after the stats section below, where it stays at 1: entering another
    // screen that lists no articles does not mark the thoughts.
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

    // The section and the selection change within the call, before any reload. The checks after
    // the wait show that a reload does not then move the selection to b, the first listed.
    state->openArticleById(u"a"_s);
    EXPECT_EQ(state->section(), DesktopNavSection::all);
    EXPECT_EQ(state->selectedId(), u"a"_s);
    waitUntilQuiet();
    EXPECT_EQ(state->selectedId(), u"a"_s);
    // Falling back to all articles is no choice of section, so it adds no event to those counted
    // above.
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

    // The starred list leaves plain out, but it is a list, so the section stays. Waiting first
    // gives a reload the chance to move the selection, which it must not do.
    state->openArticleById(u"plain"_s);
    waitUntilQuiet();
    EXPECT_EQ(state->section(), DesktopNavSection::starred);
    EXPECT_EQ(state->selectedId(), u"plain"_s);
}

TEST_F(WorkspaceStateTest, ALinkedArticleReadsTheLibraryAgainOnlyWhenTheListDoesNotHoldIt)
{
    insert(articleRow(u"a"_s, 2));
    insert(articleRow(u"b"_s, 1));
    int reads = 0;
    loadSnapshot_ = [this, &reads](DesktopNavSection section) {
        ++reads;
        return loadDesktopLibrarySnapshot(repository_, collections_, section);
    };
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->selectSection(DesktopNavSection::stats);
    waitUntilQuiet();
    // Passes an article read fresh from the repository, so the state can tell whether its own copy
    // is missing or out of date. The selection is checked before the wait: it does not depend on a
    // reload.
    const auto opened = [&](const QString& id) {
        const std::optional<Article> article = runTask(repository_.byId(id));
        EXPECT_TRUE(article.has_value());
        state->openArticle(*article);
        EXPECT_EQ(state->selectedId(), id);
        waitUntilQuiet();
    };

    // Held unchanged: shown at once from the loaded list.
    int before = reads;
    // Opened from the stats screen, so the switch to all articles happens too, still with no read.
    opened(u"a"_s);
    EXPECT_EQ(reads, before);
    EXPECT_EQ(state->section(), DesktopNavSection::all);
    EXPECT_EQ(idsOf(state->visibleArticles()), (QStringList{u"b"_s, u"a"_s}));
    ASSERT_TRUE(state->selectedArticle().has_value());
    EXPECT_EQ(state->selectedArticle()->id, u"a"_s);

    // Written beside the repository, so no change was announced: a new article, and a title the
    // list holds in an older version.
    const auto changedBeside = [&](const QString& id) {
        if (id == u"c"_s)
            insert(articleRow(u"c"_s, 0));
        else
            await(database_->execute(u"UPDATE articles SET title = 'renamed' WHERE id = 'b'"_s));
    };
    // The order matters: c is missing from the list, while b is there under its old title. Each is
    // changed just before it is opened, so the reload for c cannot already bring b's new title.
    for (const QString& id : {u"c"_s, u"b"_s}) {
        changedBeside(id);
        before = reads;
        opened(id);
        // Exactly one read each: the reload that brings the row in is not followed by another.
        EXPECT_EQ(reads, before + 1) << id.toStdString();
        ASSERT_TRUE(state->selectedArticle().has_value());
        EXPECT_EQ(state->selectedArticle()->id, id);
    }
    // b was opened last, so the selected article shows the new title. Its place is unchanged,
    // since a rename does not alter when it was saved.
    EXPECT_EQ(state->selectedArticle()->title, u"renamed"_s);
    EXPECT_EQ(idsOf(state->visibleArticles()), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
}

TEST_F(WorkspaceStateTest, ALinkedArticleOpenedBeforeTheFirstLoadIsShownByThatLoad)
{
    insert(articleRow(u"a"_s, 2));
    insert(articleRow(u"b"_s, 1));
    int reads = 0;
    loadSnapshot_ = [this, &reads](DesktopNavSection section) {
        ++reads;
        return loadDesktopLibrarySnapshot(repository_, collections_, section);
    };
    StartupReady pending;
    auto state = makeState(DesktopLayoutMode::ThreePane, &pending);
    // Read from the repository directly, as the state has loaded nothing while start-up is
    // pending.
    const std::optional<Article> a = runTask(repository_.byId(u"a"_s));
    ASSERT_TRUE(a.has_value());
    state->openArticle(*a);
    EXPECT_EQ(state->selectedId(), u"a"_s);

    pending.markReady();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    waitUntilQuiet();
    // Opening the article early neither starts a load of its own nor adds one after start-up.
    EXPECT_EQ(reads, 1);
    // Not the first listed article, which a first load selects by itself.
    EXPECT_EQ(state->selectedId(), u"a"_s);
    ASSERT_TRUE(state->selectedArticle().has_value());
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

    state->selection().move(1);
    EXPECT_EQ(state->selectedId(), u"b"_s);
    // The list is c, b, a. The first of these moves reaches a and the second has nowhere to go, so
    // the selection stops at the end instead of wrapping round to c.
    state->selection().move(1);
    state->selection().move(1);
    EXPECT_EQ(state->selectedId(), u"a"_s);

    // The blanks around the query and its case are ignored: it matches the title "Zebra 斑马".
    state->setQuery(u"  ZEBRA "_s);
    EXPECT_EQ(idsOf(state->visibleArticles()), QStringList{u"c"_s});
    // Typing only filters. The selection stays on the hidden a until the search is committed,
    // which then picks the first listed article.
    EXPECT_EQ(state->selectedId(), u"a"_s);
    state->selection().commitSearch();
    EXPECT_EQ(state->selectedId(), u"c"_s);
    // A listed selection stays.
    state->selection().commitSearch();
    EXPECT_EQ(state->selectedId(), u"c"_s);

    state->selectSection(DesktopNavSection::recycleBin);
    waitUntilQuiet();
    // The recycle bin lists no articles to move through, so the key leaves the selection alone.
    state->selection().move(1);
    EXPECT_EQ(state->selectedId(), u"c"_s);
}

TEST_F(WorkspaceStateTest, TheSearchListsBodyHitsOfTheWholeLibraryBelowTheFiltersMatches)
{
    insert(articleRow(u"a"_s, 3));
    insert(articleRow(u"b"_s, 2));
    ArticleRow c = articleRow(u"c"_s, 1);
    c.title = u"量子纠缠入门"_s;
    insert(c);
    insert(articleRow(u"d"_s, 4));
    // The phrase stands in bold inside a longer body, so the hit has to come from within the text
    // and not from its start.
    writeBody(u"a"_s, u"# 第一章\n\n前面的话很长，然后谈到**量子纠缠**的实验。"_s);
    writeBody(u"b"_s, u"别处的文章也说量子纠缠。"_s);
    writeBody(u"d"_s, u"毫不相干的正文。"_s);
    // The collection holds a and c. With b outside it and d without the phrase, the test can tell
    // the filter's reach from the body search's.
    const Collection shelf = runTask(collections_.createCollection(u"物理"_s));
    runTask(collections_.addToCollection(u"a"_s, shelf.id));
    runTask(collections_.addToCollection(u"c"_s, shelf.id));
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->selectSection(DesktopNavSection::collection(shelf.id));
    waitUntilQuiet();

    // The filter answers at once; the body search once the typing pauses.
    state->setQuery(u"量子纠缠"_s);
    EXPECT_EQ(idsOf(state->visibleArticles()), QStringList{u"c"_s});
    // The clock has not moved since the query was set, so the delayed search cannot have run yet.
    EXPECT_TRUE(state->search().hits().isEmpty());
    clock_.advance(DesktopWorkspaceFullTextSearch::kDelay);
    ASSERT_TRUE(waitFor([&] { return !state->search().hits().isEmpty(); }));
    // Over the whole library, newest saved first: b outside the collection too; c is the filter's.
    EXPECT_EQ(hitIds(*state), (QStringList{u"b"_s, u"a"_s}));
    for (const ArticleSearchResult& hit : state->search().hits()) {
        EXPECT_EQ(hit.field, ArticleMatchField::Content);
        ASSERT_TRUE(hit.snippet);
        EXPECT_TRUE(hit.snippet->contains(u"量子纠缠"_s)) << hit.snippet->toStdString();
    }
    // The filter's match comes first although the order of age alone would also give c, b, a; b is
    // listed here only because of its body.
    EXPECT_EQ(idsOf(state->listedArticles()), (QStringList{u"c"_s, u"b"_s, u"a"_s}));

    // The keys reach the hits, and a hit stays selected through a reload.
    state->selection().select(u"c"_s);
    // Steps from the last row of the filter to the first hit, so the two parts act as one list.
    state->selection().move(1);
    EXPECT_EQ(state->selectedId(), u"b"_s);
    reload(*state);
    waitUntilQuiet();
    EXPECT_EQ(state->selectedId(), u"b"_s);
    EXPECT_EQ(hitIds(*state), (QStringList{u"b"_s, u"a"_s}));

    // A newer query wins over one still waiting; a blank one takes the hits away at once.
    state->setQuery(u"别处"_s);
    state->setQuery(u"前面的话"_s);
    clock_.advance(DesktopWorkspaceFullTextSearch::kDelay);
    ASSERT_TRUE(waitFor([&] { return hitIds(*state) == QStringList{u"a"_s}; }));
    state->setQuery(u"  "_s);
    EXPECT_TRUE(state->search().hits().isEmpty());
    // A blank query filters nothing out, so the whole collection is back and b, which was only a
    // hit, is gone.
    EXPECT_EQ(idsOf(state->listedArticles()), (QStringList{u"c"_s, u"a"_s}));
}

TEST_F(WorkspaceStateTest, ShiftAndCtrlClicksSelectSeveralRowsAndAPlainClickEndsThat)
{
    // The ages fall from 4 to 1, so the list reads d, c, b, a. The ranges and orders below follow
    // that, not the alphabet.
    for (const auto& [id, minutes] : {std::pair{u"a"_s, 4}, {u"b"_s, 3}, {u"c"_s, 2}, {u"d"_s, 1}})
        insert(articleRow(id, minutes));
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->selection().select(u"d"_s);

    // The range runs from the selected d down to b and takes in c between them.
    state->selection().extendTo(u"b"_s);
    EXPECT_EQ(state->selection().multiSelection(), (QStringList{u"d"_s, u"c"_s, u"b"_s}));
    EXPECT_EQ(state->selectedId(), u"d"_s) << "the reader keeps its article";
    state->selection().toggle(u"c"_s);
    state->selection().toggle(u"a"_s);
    EXPECT_EQ(state->selection().multiSelection(), (QStringList{u"d"_s, u"b"_s, u"a"_s}));
    // Leaving the reader's article hands the reader to the last row chosen.
    state->selection().toggle(u"d"_s);
    EXPECT_EQ(state->selection().multiSelection(), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(state->selectedId(), u"a"_s);
    state->selection().toggle(u"b"_s);
    EXPECT_TRUE(state->selection().multiSelection().isEmpty()) << "one row is a plain selection";
    EXPECT_EQ(state->selectedId(), u"a"_s);

    state->selection().toggle(u"c"_s);
    // Given in list order and not in the order of the clicks: a was chosen before c.
    EXPECT_EQ(state->selection().multiSelection(), (QStringList{u"c"_s, u"a"_s}));
    // A filter that hides a row takes it out; a plain click ends the selection of several.
    state->setQuery(u"文章 c"_s);
    EXPECT_TRUE(state->selection().multiSelection().isEmpty());
    state->setQuery({});
    state->selection().extendTo(u"d"_s);
    // All four rows means that the range reaches from d at the top to a at the bottom.
    EXPECT_EQ(state->selection().multiSelection().size(), 4);
    state->selection().select(u"b"_s);
    EXPECT_TRUE(state->selection().multiSelection().isEmpty());
    EXPECT_EQ(state->selectedId(), u"b"_s);
}

TEST_F(WorkspaceStateTest, TheLayoutModeDecidesTheSidebar)
{
    auto twoPane = makeState(DesktopLayoutMode::TwoPane);
    EXPECT_TRUE(twoPane->columns().sidebarCollapsed());
    twoPane->columns().setLayoutMode(DesktopLayoutMode::ThreePane);
    EXPECT_FALSE(twoPane->columns().sidebarCollapsed());

    // Without a list pane the sidebar is the only navigation.
    twoPane->selectSection(DesktopNavSection::recycleBin);
    twoPane->columns().setLayoutMode(DesktopLayoutMode::TwoPane);
    EXPECT_FALSE(twoPane->columns().sidebarCollapsed());
    twoPane->columns().setLayoutMode(DesktopLayoutMode::ThreePane);
    twoPane->selectSection(DesktopNavSection::all);
    twoPane->columns().setLayoutMode(DesktopLayoutMode::TwoPane);
    EXPECT_TRUE(twoPane->columns().sidebarCollapsed());

    // Opens the sidebar by hand while two-pane mode is still set, so the mode's choice is a
    // default and not a lock.
    twoPane->columns().toggleSidebar();
    EXPECT_FALSE(twoPane->columns().sidebarCollapsed());
    EXPECT_FALSE(makeState(DesktopLayoutMode::ThreePane)->columns().sidebarCollapsed());
    // Nothing above waited for a load; this lets any work still running end before the state is
    // destroyed.
    waitUntilQuiet();
}

TEST_F(WorkspaceStateTest, TheInspectorTogglesOnlyWithASelectionAndLogsEachChange)
{
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    // The library is empty, so nothing is selected and the call must neither open the inspector
    // nor log.
    state->columns().toggleInspectorForSelection();
    EXPECT_FALSE(state->columns().inspectorOpen());

    insertBareLink(u"bare"_s);
    // The insert was not announced, so the list has to be reloaded by hand; that reload also
    // selects the only row.
    reload(*state);
    ASSERT_EQ(state->selectedId(), u"bare"_s);
    state->columns().toggleInspectorForSelection();
    EXPECT_TRUE(state->columns().inspectorOpen());
    // Already open, so this changes nothing and logs nothing. Of the four calls in this test, only
    // the opening and the closing one give an event.
    state->columns().setInspectorOpen(true);
    state->columns().toggleInspectorForSelection();
    EXPECT_FALSE(state->columns().inspectorOpen());

    const auto events = behaviors("desktop_inspector_toggled");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["input"]["open"], true);
    EXPECT_EQ(events[1]["input"]["open"], false);
}

TEST_F(WorkspaceStateTest, AGoneCollectionFallsBackToAllArticlesWithoutLogging)
{
    insert(articleRow(u"a"_s, 1));
    const Collection collection = runTask(collections_.createCollection(u"精读"_s, u"慢慢看"_s));
    runTask(collections_.addToCollection(u"a"_s, collection.id));
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    state->selectSection(DesktopNavSection::collection(collection.id));
    // Waits for the collection's articles, which shows that its data is loaded before its title
    // and description are read.
    ASSERT_TRUE(waitFor([&] { return state->currentCollectionArticleIds().contains(u"a"_s); }));
    EXPECT_EQ(state->listTitle(), u"精读"_s);
    EXPECT_EQ(state->currentCollectionDescription(), u"慢慢看"_s);
    // Taken after the section was chosen, so that choice is already in the number and only a
    // logged fallback could raise it.
    const size_t logged = behaviors("desktop_section_selected").size();

    // No section is chosen by the test here: the state leaves the deleted collection by itself
    // once it learns of the change.
    runTask(collections_.deleteCollection(collection.id));
    ASSERT_TRUE(waitFor([&] { return state->section() == DesktopNavSection::all; }));
    EXPECT_EQ(behaviors("desktop_section_selected").size(), logged);
    EXPECT_FALSE(state->currentCollectionDescription().has_value());
}

// The sync state is for showing; the rows a run pulled come with the library's announcement.
TEST_F(WorkspaceStateTest, RowsASyncRunPulledReloadTheListAndTheSyncPhasesDoNot)
{
    auto state = makeState();
    ASSERT_TRUE(waitFor([&] { return !state->loading(); }));
    // Written behind the repository's back, as a sync engine writes it.
    insert(articleRow(u"pulled"_s));
    for (const SyncGateway::Phase phase :
         {SyncGateway::Phase::Syncing, SyncGateway::Phase::Failed, SyncGateway::Phase::Ok})
        sync_.setPhase(phase);
    // Gives the phases time to set off a reload, which would have found the row already in the
    // library. The list staying empty shows that none did.
    waitUntilQuiet();
    EXPECT_TRUE(state->articles().isEmpty());
    // The announcement alone brings the row in; nothing else has changed since the empty list was
    // checked.
    repository_.store().notifyDataChanged({.pulledBySync = true});
    EXPECT_TRUE(waitFor([&] { return state->articles().size() == 1; }));
}

} // namespace
