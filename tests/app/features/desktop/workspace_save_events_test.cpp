// The workspace's answer to save progress: rows for saves in flight, the selection of the new
// article and one toast per outcome.

#include "tests/app/features/desktop/workspace_fixture.h"

using namespace Qt::StringLiterals;

namespace {

using WorkspaceSaveEventsTest = WorkspaceTest;

TEST_F(WorkspaceSaveEventsTest, ParsingAddsARowOnlyForAUrlThatIsNeitherSavedNorPending)
{
    insert(articleRow(u"a"_s));
    auto state = loadedState();

    // Of the four events only two add a row. The third repeats a pending link, and the fourth
    // names the URL that row "a" already has in the library. The list puts the newest first, so /2
    // stands before /1.
    push(saveEvent(u"https://new.example/1"_s, SavePhase::Parsing));
    push(saveEvent(u"https://new.example/2"_s, SavePhase::Parsing));
    push(saveEvent(u"https://new.example/1"_s, SavePhase::Parsing));
    push(saveEvent(u"https://example.com/a"_s, SavePhase::Parsing));
    EXPECT_EQ(state->saves().pendingUrls(),
              (QStringList{u"https://new.example/2"_s, u"https://new.example/1"_s}));

    // A failure takes away only the row of its own URL, and its text follows the fixed words of
    // the toast.
    push(saveEvent(u"https://new.example/1"_s, SavePhase::Failed, std::nullopt, u"超时"_s));
    EXPECT_EQ(state->saves().pendingUrls(), QStringList{u"https://new.example/2"_s});
    EXPECT_EQ(toasts_, QStringList{kFailureMark + u"收藏失败：超时"_s});
}

// One outcome event and what must follow from it. The cases use designated initializers, so fields
// must be named in the order declared here, and those left out keep their defaults: no error, no
// toast, an article not listed before.
struct OutcomeCase {
    const char* name;
    SavePhase phase;
    bool bareLink = false;
    bool restored = false;
    // The article is in the library already when the event arrives.
    bool listedBefore = false;
    std::optional<QString> error = std::nullopt;
    QStringList toasts = {};
    // The id selected afterwards; the new article is "n", the one selected before is "old".
    QString selected = {};
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name when a
// check fails, where it would otherwise dump the struct's bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkspaceSaveOutcomeTest : public WorkspaceSaveEventsTest,
                                 public testing::WithParamInterface<OutcomeCase> {};

TEST_P(WorkspaceSaveOutcomeTest, EndsTheRowThenSelectsAndToastsAsTheOutcomeSays)
{
    const OutcomeCase& c = GetParam();
    // The second argument is an age in minutes and the list runs newest first. "old" at 10
    // therefore stays ahead of an "n" listed before at 20, and the first load selects "old" in
    // every case.
    insert(articleRow(u"old"_s, 10));
    if (c.listedBefore)
        insert(articleRow(u"n"_s, 20));
    auto state = loadedState();
    ASSERT_EQ(state->selectedId(), u"old"_s);
    const QString url = u"https://example.com/n"_s;
    push(saveEvent(url, SavePhase::Parsing));

    // Inserted after the load, the article is in the library but not yet in the state's list, so
    // selecting it takes a reload. Without a content path it is a bare link, whose toast reports
    // that the text could not be fetched.
    if (!c.listedBefore) {
        ArticleRow row = articleRow(u"n"_s, 0);
        if (c.bareLink)
            row.contentPath = std::nullopt;
        insert(row);
    }
    SaveEvent outcome = saveEvent(url, c.phase, std::nullopt, c.error, c.restored);
    // A failed save has no article to hand over, so its event goes out without one and the
    // selection must stay on "old".
    if (c.phase == SavePhase::Done || c.phase == SavePhase::Duplicate)
        outcome.article = stored(u"n"_s);
    push(outcome);
    // Where "old" is expected this wait passes at once, because it is already selected. Waiting
    // for quiet then gives a wrong, late selection time to happen, and the check at the end
    // catches it.
    ASSERT_TRUE(waitFor([&] { return state->selectedId() == c.selected; }));
    waitUntilQuiet();

    EXPECT_TRUE(state->saves().pendingUrls().isEmpty());
    EXPECT_EQ(toasts_, c.toasts);
    EXPECT_EQ(state->selectedId(), c.selected);
}

// The last argument turns each case's name into the test's suffix, so names must be unique and may
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WorkspaceSaveOutcomeTest,
    testing::Values(OutcomeCase{.name = "NewArticle",
                                .phase = SavePhase::Done,
                                .toasts = {u"已收藏《文章 n》"_s},
                                .selected = u"n"_s},
                    OutcomeCase{.name = "BareLink",
                                .phase = SavePhase::Done,
                                .bareLink = true,
                                .toasts = {kFailureMark + u"已收藏《文章 n》，正文抓取失败"_s},
                                .selected = u"n"_s},
                    OutcomeCase{.name = "BareLinkWithItsReason",
                                .phase = SavePhase::Done,
                                .bareLink = true,
                                .error = u"网页太大"_s,
                                .toasts = {kFailureMark + u"已收藏《文章 n》，正文抓取失败：网页太大"_s},
                                .selected = u"n"_s},
                    OutcomeCase{.name = "Restored",
                                .phase = SavePhase::Done,
                                .restored = true,
                                .toasts = {u"已在回收站找回《文章 n》"_s},
                                .selected = u"n"_s},
                    // A re-fetched article the list already held: no toast, and the selection stays.
                    OutcomeCase{.name = "AlreadyListed",
                                .phase = SavePhase::Done,
                                .listedBefore = true,
                                .selected = u"old"_s},
                    OutcomeCase{.name = "Duplicate",
                                .phase = SavePhase::Duplicate,
                                .listedBefore = true,
                                .toasts = {u"文章已在文库中，已为你定位"_s},
                                .selected = u"n"_s},
                    OutcomeCase{.name = "FailedWithText",
                                .phase = SavePhase::Failed,
                                .error = u"网络不可用"_s,
                                .toasts = {kFailureMark + u"收藏失败：网络不可用"_s},
                                .selected = u"old"_s},
                    OutcomeCase{.name = "FailedWithoutText",
                                .phase = SavePhase::Failed,
                                .toasts = {kFailureMark + u"收藏失败：请检查链接"_s},
                                .selected = u"old"_s}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// Differs from the "AlreadyListed" case in one point: here "n" enters the list after the Parsing
// event, not before it. That is enough for the outcome to select it and to show the toast of a new
// article.
TEST_F(WorkspaceSaveEventsTest, AnArticleThatTheSavesOwnReloadBroughtInIsStillNew)
{
    insert(articleRow(u"old"_s, 10));
    auto state = loadedState();
    push(saveEvent(u"https://example.com/n"_s, SavePhase::Parsing));
    // The change the save announced reloads the list before its outcome arrives.
    insert(articleRow(u"n"_s, 0));
    reload(*state);
    ASSERT_EQ(state->articles().size(), 2);
    ASSERT_EQ(state->selectedId(), u"old"_s);

    // Taken after the explicit reload, so any read counted beyond this number was started by the
    // outcome.
    const int readsBefore = reads_.started();
    push(saveEvent(u"https://example.com/n"_s, SavePhase::Done, stored(u"n"_s)));
    ASSERT_TRUE(waitFor([&] { return state->selectedId() == u"n"_s; }));
    EXPECT_EQ(toasts_, QStringList{u"已收藏《文章 n》"_s});
    // The save's change was read once; its outcome reads the library no second time.
    waitUntilQuiet();
    EXPECT_EQ(reads_.started(), readsBefore);
}

TEST_F(WorkspaceSaveEventsTest, ADuplicateSelectsWithoutReloadOrChangeOfSection)
{
    ArticleRow starred = articleRow(u"s"_s, 5);
    starred.starred = 1;
    insert(starred);
    // Not starred, so it lies outside the section that is open when the duplicate arrives, and yet
    // it has to be selected.
    insert(articleRow(u"plain"_s, 1));
    auto state = loadedState();
    state->selectSection(DesktopNavSection::starred);
    waitUntilQuiet();
    // Connected only once the change of section has settled, so the count covers the duplicate
    // alone.
    int rebuilds = 0;
    QObject::connect(state.get(), &DesktopWorkspaceShellState::changed, [&rebuilds] { ++rebuilds; });
    // Written behind the workspace's back: only a reload would show it.
    insert(articleRow(u"unseen"_s, 0));

    push(saveEvent(u"https://example.com/plain"_s, SavePhase::Duplicate, stored(u"plain"_s)));
    waitUntilQuiet();
    EXPECT_EQ(state->selectedId(), u"plain"_s);
    EXPECT_EQ(state->section(), DesktopNavSection::starred);
    EXPECT_EQ(rebuilds, 1);
    // articles() covers the whole library, whatever the section: "s" and "plain" make 2. A reload
    // would have found "unseen" as well and made it 3.
    EXPECT_EQ(state->articles().size(), 2);
}

TEST_F(WorkspaceSaveEventsTest, ASaveThatEndsInAnotherSectionToastsButKeepsTheSelection)
{
    ArticleRow starred = articleRow(u"s"_s, 5);
    starred.starred = 1;
    insert(starred);
    auto state = loadedState();
    state->selectSection(DesktopNavSection::starred);
    ASSERT_TRUE(waitFor([&] { return state->selectedId() == u"s"_s; }));

    insert(articleRow(u"n"_s, 0));
    push(saveEvent(u"https://example.com/n"_s, SavePhase::Done, stored(u"n"_s)));
    // The new article is not starred, so the open section does not list it. The growth from 1 to 2
    // in the whole library shows that the reload has happened, and only then does an unchanged
    // selection mean anything.
    ASSERT_TRUE(waitFor([&] { return state->articles().size() == 2; }));
    EXPECT_EQ(state->selectedId(), u"s"_s);
    EXPECT_EQ(toasts_, QStringList{u"已收藏《文章 n》"_s});
}

TEST_F(WorkspaceSaveEventsTest, ARealSaveShowsItsRowThenTheSelectedArticle)
{
    // The page is registered with the fixture's parser before the save, which is then run through
    // the repository. No event is pushed by hand in this test: the progress comes from the save
    // itself.
    parser_.addPage("https://news.example/post", {.source = "generic",
                                                  .content = "# 标题\n\n正文第一段。",
                                                  .title = "一篇新文章",
                                                  .author = "作者",
                                                  .publishTime = ""});
    insert(articleRow(u"old"_s, 10));
    auto state = loadedState();

    QStringList pendingSeen;
    // The pending row is gone again by the time the save has ended, so it has to be caught on the
    // way. Empty lists are passed over, which keeps the last one that held a row.
    QObject::connect(state.get(), &DesktopWorkspaceShellState::changed, [&] {
        if (!state->saves().pendingUrls().isEmpty())
            pendingSeen = state->saves().pendingUrls();
    });
    const Article saved = runTask(repository_.saveFromUrl(u"https://news.example/post"_s));
    ASSERT_TRUE(waitFor([&] { return state->selectedId() == saved.id; }));

    EXPECT_EQ(pendingSeen, QStringList{u"https://news.example/post"_s});
    EXPECT_TRUE(state->saves().pendingUrls().isEmpty());
    // The fresh article goes ahead of "old", which is ten minutes older.
    EXPECT_EQ(idsOf(state->visibleArticles()).first(), saved.id);
    EXPECT_EQ(toasts_, QStringList{u"已收藏《一篇新文章》"_s});
}

} // namespace
