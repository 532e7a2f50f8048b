// The workspace's article actions and its sync on demand, against the real library.

#include "account/src/ui/vask_actions_bar.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/features/reader/http_url.h"
#include "tests/app/features/desktop/workspace_fixture.h"

#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Adds a lookup for the article actions, which take a whole Article rather than an id.
class WorkspaceActionsTest : public WorkspaceTest {
protected:
    // Returns a copy, which goes stale with the next change. The tests therefore look the article
    // up again before each action and each check.
    Article loaded(const DesktopWorkspaceShellState& state, const QString& id)
    {
        for (const Article& article : state.articles()) {
            if (article.id == id)
                return article;
        }
        // Marks the test as failed but lets it run on with an empty article.
        ADD_FAILURE() << "not loaded: " << id.toStdString();
        return {};
    }
};

// Recycles in the first round and purges in the second, on the same library. The prefix keeps the
// ids of the two rounds apart.
TEST_F(WorkspaceActionsTest, DeletingTheSelectedArticleSelectsTheFirstListedOne)
{
    for (const DesktopDeleteChoice choice : {DesktopDeleteChoice::Recycle, DesktopDeleteChoice::Purge}) {
        SCOPED_TRACE(int(choice));
        toasts_.clear();
        const QString prefix = choice == DesktopDeleteChoice::Recycle ? u"r"_s : u"p"_s;
        insert(articleRow(prefix + u"1"_s, 3));
        insert(articleRow(prefix + u"2"_s, 2));
        // The coroutine reads the choice out of the closure, so the closure has to live until the
        // coroutine has ended.
        screens_.confirmDelete = [choice](QWidget*, Article) -> QCoro::Task<DesktopDeleteChoice> {
            co_return choice;
        };
        auto state = loadedState();
        state->selection().select(prefix + u"1"_s);

        runTask(state->actions().deleteArticle(loaded(*state, prefix + u"1"_s)));
        // Compared with the first row listed instead of a fixed id, because r2 from the first
        // round is still there when p1 is deleted in the second.
        EXPECT_EQ(state->selectedId(), idsOf(state->visibleArticles()).first());
        EXPECT_FALSE(idsOf(state->articles()).contains(prefix + u"1"_s));
        EXPECT_EQ(toasts_,
                  QStringList{choice == DesktopDeleteChoice::Recycle ? u"已移入回收站"_s : u"已彻底删除"_s});
    }
}

// Follows one library through a cancelled batch, a single delete beside the selection, a batch
// that goes through and a selection of one. The two recorders show which of the two sheets was
// asked each time.
TEST_F(WorkspaceActionsTest, RowsSelectedTogetherAreDeletedThroughTheBatchSheet)
{
    for (const auto& [id, minutes] : {std::pair{u"a"_s, 4}, {u"b"_s, 3}, {u"c"_s, 2}, {u"d"_s, 1}})
        insert(articleRow(id, minutes));
    QList<int> batchCounts;
    // Captured by reference, so the test can change the answer between the calls.
    DesktopDeleteChoice answer = DesktopDeleteChoice::Cancel;
    screens_.confirmBatchDelete = [&](QWidget*, int count) -> QCoro::Task<DesktopDeleteChoice> {
        batchCounts.append(count);
        co_return answer;
    };
    QStringList singles;
    screens_.confirmDelete = [&](QWidget*, Article article) -> QCoro::Task<DesktopDeleteChoice> {
        singles.append(article.id);
        co_return DesktopDeleteChoice::Cancel;
    };
    auto state = loadedState();
    state->selection().select(u"d"_s);
    // From d up to b covers d, c and b: the three rows that the batch sheet is asked about.
    state->selection().extendTo(u"b"_s);

    // Cancelled: nothing goes and the rows stay selected.
    runTask(state->actions().deleteSelection());
    EXPECT_EQ(batchCounts, QList<int>{3});
    EXPECT_EQ(state->selection().multiSelection().size(), 3);
    // A row's "删除" outside the selection asks for that row alone.
    runTask(state->actions().deleteFromList(loaded(*state, u"a"_s)));
    EXPECT_EQ(singles, QStringList{u"a"_s});

    answer = DesktopDeleteChoice::Recycle;
    // c belongs to the selection, so its row's delete stands for all three rows, and the batch
    // sheet is asked for 3 a second time.
    runTask(state->actions().deleteFromList(loaded(*state, u"c"_s)));
    EXPECT_EQ(batchCounts, (QList<int>{3, 3}));
    EXPECT_EQ(idsOf(state->articles()), QStringList{u"a"_s});
    EXPECT_TRUE(state->selection().multiSelection().isEmpty());
    // The only toast so far: neither the cancelled batch nor the cancelled single delete left one.
    EXPECT_EQ(toasts_, QStringList{u"已将 3 篇文章移入回收站"_s});

    // One row selected: Delete asks about that article.
    state->selection().select(u"a"_s);
    runTask(state->actions().deleteSelection());
    EXPECT_EQ(singles, (QStringList{u"a"_s, u"a"_s}));
    // Still two batch questions; a selection of one goes to the single sheet.
    EXPECT_EQ(batchCounts.size(), 2);
}

TEST_F(WorkspaceActionsTest, ACancelledDeleteChangesNothing)
{
    insert(articleRow(u"a"_s));
    screens_.confirmDelete = [](QWidget*, Article) -> QCoro::Task<DesktopDeleteChoice> {
        co_return DesktopDeleteChoice::Cancel;
    };
    auto state = loadedState();
    runTask(state->actions().deleteArticle(loaded(*state, u"a"_s)));
    EXPECT_EQ(idsOf(state->articles()), QStringList{u"a"_s});
    EXPECT_TRUE(toasts_.isEmpty());
}

TEST_F(WorkspaceActionsTest, AFailedDeleteIsLoggedAndToldWithoutReload)
{
    insert(articleRow(u"a"_s));
    screens_.confirmDelete = [](QWidget*, Article) -> QCoro::Task<DesktopDeleteChoice> {
        co_return DesktopDeleteChoice::Recycle;
    };
    // Loaded before the trigger below is created, so only the delete can run into it.
    auto state = loadedState();
    // The database refuses every change of an article row.
    runTask(database_->execute(
        u"CREATE TRIGGER refuse BEFORE UPDATE ON articles BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    int rebuilds = 0;
    // Connected after the first load, so it counts only what the delete sets off.
    QObject::connect(state.get(), &DesktopWorkspaceShellState::changed, [&rebuilds] { ++rebuilds; });

    runTask(state->actions().deleteArticle(loaded(*state, u"a"_s)));
    // A reload could arrive late; without this wait the zero below might just be checked too
    // early.
    waitUntilQuiet();
    EXPECT_EQ(toasts_, QStringList{u"删除失败，请重试"_s});
    // The log line names the article, while the toast speaks only of the failure.
    EXPECT_EQ(messages("DesktopWorkspace", "error"), std::vector<std::string>{"delete failed (a)"});
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(idsOf(state->articles()), QStringList{u"a"_s});
}

// Each toggle has to show in the loaded list and counts as soon as its task has ended.
TEST_F(WorkspaceActionsTest, StarAndReadToggleTheRowInTheList)
{
    ArticleRow reading = articleRow(u"r"_s);
    // Starts as partly read, the one state that the toggle leaves but does not come back to: it
    // goes to unread, then to read.
    reading.status = 1;
    reading.readProgress = 0.4;
    insert(reading);
    auto state = loadedState();

    runTask(state->actions().toggleStar(loaded(*state, u"r"_s)));
    EXPECT_TRUE(loaded(*state, u"r"_s).starred);
    EXPECT_EQ(state->counts().starred, 1);
    // A reading article becomes unread.
    runTask(state->actions().toggleRead(loaded(*state, u"r"_s)));
    EXPECT_EQ(loaded(*state, u"r"_s).status, ArticleStatus::Unread);
    runTask(state->actions().toggleRead(loaded(*state, u"r"_s)));
    EXPECT_EQ(loaded(*state, u"r"_s).status, ArticleStatus::Read);
}

// Takes a out of the collection that is being shown, so that only b stays listed, and then tries
// the same where no collection is shown.
TEST_F(WorkspaceActionsTest, RemovingFromTheShownCollectionTakesTheRowAway)
{
    insert(articleRow(u"a"_s, 2));
    insert(articleRow(u"b"_s, 1));
    const Collection collection = runTask(collections_.createCollection(u"合集一"_s));
    runTask(collections_.addToCollection(u"a"_s, collection.id));
    runTask(collections_.addToCollection(u"b"_s, collection.id));
    auto state = loadedState();
    EXPECT_EQ(state->primaryCollectionNames().value(u"a"_s), u"合集一"_s);
    state->selectSection(DesktopNavSection::collection(collection.id));
    ASSERT_TRUE(waitFor([&] { return state->visibleArticles().size() == 2; }));

    runTask(state->actions().removeFromCurrentCollection(loaded(*state, u"a"_s)));
    EXPECT_EQ(idsOf(state->visibleArticles()), QStringList{u"b"_s});
    EXPECT_EQ(toasts_, QStringList{u"已从当前合集移出"_s});

    // Outside a collection there is nothing to remove from.
    state->selectSection(DesktopNavSection::all);
    // Lets the change of section settle before b is looked up in the list.
    waitUntilQuiet();
    runTask(state->actions().removeFromCurrentCollection(loaded(*state, u"b"_s)));
    // The count is still one, so the second call said nothing.
    EXPECT_EQ(toasts_.size(), 1);
}

// Copying is a plain call with no task to run, so the clipboard, the toast and the log are checked
// straight after it.
TEST_F(WorkspaceActionsTest, CopyingTheLinkPutsItOnTheClipboardAndLogsIt)
{
    insert(articleRow(u"a"_s));
    auto state = loadedState();
    state->actions().copyLink(loaded(*state, u"a"_s));
    EXPECT_EQ(copied_, QStringList{u"https://example.com/a"_s});
    EXPECT_EQ(toasts_, QStringList{u"已复制原文链接"_s});
    const auto events = behaviors("article_link_copied");
    ASSERT_EQ(events.size(), 1u);
    // The logged event identifies the article by its id.
    EXPECT_EQ(events[0]["input"]["id"], "a");
}

TEST_F(WorkspaceActionsTest, TheSourcePageOpensOnlyForAWebAddressAndReloadsWhenClosed)
{
    ArticleRow manual = articleRow(u"m"_s);
    manual.url = u"javascript:alert(1)"_s;
    insert(manual);
    insertBareLink(u"bare"_s);
    // Keeps the article's id together with the capture flag, since the flag is what sets a bare
    // link apart.
    QList<std::pair<QString, bool>> opened;
    screens_.openOriginal = [&opened](QWidget*, Article article, bool capture) -> QCoro::Task<> {
        opened.append({article.id, capture});
        co_return;
    };
    auto state = loadedState();

    runTask(state->actions().openSourcePage(loaded(*state, u"m"_s)));
    // An address that is not http or https ends in a toast, and the screen is never asked to open.
    EXPECT_EQ(toasts_, QStringList{u"原文链接不可用"_s});
    EXPECT_TRUE(opened.isEmpty());
    // A bare link opens with automatic capture.
    runTask(state->actions().openSourcePage(loaded(*state, u"bare"_s)));
    EXPECT_EQ(opened, (QList<std::pair<QString, bool>>{{u"bare"_s, true}}));
}

TEST_F(WorkspaceActionsTest, TheSourcePageOpensForExactlyTheLinksTheReaderOpens)
{
    struct Case {
        QString url;
        bool opens;
    };
    // The accepted links include blanks around and inside the address, an upper-case scheme and
    // host, and a query with a fragment. The refused ones each have another scheme.
    const QList<Case> cases = {
        {u"https://example.com/a"_s, true},
        {u"  https://example.com/trimmed  "_s, true},
        {u"HTTPS://EXAMPLE.COM/UPPER"_s, true},
        {u"https://example.com/a page with spaces"_s, true},
        {u"https://mp.weixin.qq.com/s?__biz=MzA5==&mid=1#wechat_redirect"_s, true},
        {u"javascript:alert(1)"_s, false},
        {u"ftp://example.com/file"_s, false},
        {u"mailto:someone@example.com"_s, false},
    };
    for (int i = 0; i < cases.size(); ++i) {
        // The position in the table becomes the id, u0 to u7, which ties each link to its row in
        // the second loop.
        ArticleRow row = articleRow(u"u"_s + QString::number(i));
        row.url = cases[i].url;
        insert(row);
    }
    QStringList opened;
    screens_.openOriginal = [&opened](QWidget*, Article article, bool) -> QCoro::Task<> {
        opened.append(article.id);
        co_return;
    };
    auto state = loadedState();
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.url.toStdString());
        const QString id = u"u"_s + QString::number(i);
        opened.clear();
        toasts_.clear();
        runTask(state->actions().openSourcePage(loaded(*state, id)));
        // Each case ends in exactly one of the two: the screen opens for that article, or the
        // toast appears.
        EXPECT_EQ(opened, c.opens ? QStringList{id} : QStringList{});
        EXPECT_EQ(toasts_, c.opens ? QStringList{} : QStringList{u"原文链接不可用"_s});
        // The reader decides the same.
        EXPECT_EQ(tryParseHttpUrl(c.url).has_value(), c.opens);
    }
}

TEST_F(WorkspaceActionsTest, ARefetchThatBringsNoBodySaysSo)
{
    insert(articleRow(u"a"_s));
    auto state = loadedState();
    // An article with a body is not fetched again.
    runTask(state->actions().refetchBody(loaded(*state, u"a"_s)));
    EXPECT_EQ(toasts_, (QStringList{u"正在重新解析正文…"_s, u"自动解析仍失败，可手动补正文或打开原文"_s}));
}

TEST_F(WorkspaceActionsTest, ARefetchThatBringsTheBodySelectsTheArticle)
{
    // The test parser answers for the bare link's address with a page that has a body, so the
    // refetch has something to store.
    parser_.addPage(
        "https://example.com/bare",
        {.source = "generic", .content = "正文终于来了。", .title = "补全", .author = "", .publishTime = ""});
    insertBareLink(u"bare"_s, 5);
    insert(articleRow(u"other"_s, 1));
    auto state = loadedState();
    // Another article is selected first; otherwise the selection of the bare one could not be
    // credited to the refetch.
    state->selection().select(u"other"_s);

    runTask(state->actions().refetchBody(loaded(*state, u"bare"_s)));
    EXPECT_EQ(toasts_, (QStringList{u"正在重新解析正文…"_s, u"正文解析成功"_s}));
    EXPECT_EQ(state->selectedId(), u"bare"_s);
    // Fatal, because the next line reads through the optional.
    ASSERT_TRUE(state->selectedArticle().has_value());
    EXPECT_TRUE(state->selectedArticle()->contentPath.has_value());
}

// One way a sync can end. No outcome at all means that no target is configured; an outcome with an
// error is a failure, and one without is a success.
struct SyncCase {
    const char* name;
    std::optional<SyncGateway::Outcome> outcome;
    QString toast;
    bool reloads;
};

// GoogleTest finds this by its name and the argument's namespace, and prints the case's name
// instead of its raw bytes.
void PrintTo(const SyncCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkspaceSyncTest : public WorkspaceActionsTest, public testing::WithParamInterface<SyncCase> {};

// The library gains a row behind the state's back, after the load. It is listed only if syncNow()
// reloads, so the number of articles, 1 or 0, tells whether it did.
TEST_P(WorkspaceSyncTest, ToastsTheOutcomeAndReloadsOnlyAfterSuccess)
{
    const SyncCase& c = GetParam();
    auto state = loadedState();
    insert(articleRow(u"pulled"_s));
    sync_.nextOutcome = c.outcome;
    runTask(state->actions().syncNow(u"侧栏"_s));
    EXPECT_EQ(sync_.triggers, QStringList{u"侧栏"_s});
    EXPECT_EQ(toasts_, QStringList{c.toast});
    EXPECT_EQ(state->articles().size(), c.reloads ? 1 : 0);
}

// The success toast is built from the outcome's numbers, 3 pulled and 1 pushed, and the failure
// toast from its error text. The names become part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WorkspaceSyncTest,
    testing::Values(SyncCase{"NoTarget", std::nullopt, u"请先在设置中配置云同步（WebDAV 或 S3）"_s, false},
                    SyncCase{"Success", SyncGateway::Outcome{.pulled = 3, .pushed = 1},
                             u"同步完成：拉取 3 · 推送 1"_s, true},
                    SyncCase{"Busy", SyncGateway::Outcome{.error = u"上一次同步还在进行"_s},
                             u"同步失败：上一次同步还在进行"_s, false}),
    [](const testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

// This test provides none of the three screens, and each call has to answer with a toast of its
// own.
TEST_F(WorkspaceActionsTest, ScreensThatHaveNotArrivedSaySoInsteadOfDoingNothing)
{
    insert(articleRow(u"a"_s));
    auto state = loadedState();
    runTask(state->actions().addArticle());
    runTask(state->actions().addToCollection(loaded(*state, u"a"_s)));
    runTask(state->actions().createCollection());
    EXPECT_EQ(toasts_, (QStringList{u"即将推出"_s, u"即将推出"_s, u"即将推出"_s}));
}

TEST_F(WorkspaceActionsTest, TheAddSheetCompletesABareLinkAndReloadsAskingForIt)
{
    insertBareLink(u"bare"_s, 5);
    insert(articleRow(u"other"_s, 1));
    std::optional<QString> completing;
    // Plays the sheet: it stores the body first and calls onSaved() after that, so the reload
    // finds the body. It reads the id without a check, which holds because the test passes one.
    screens_.addArticle = [&](QWidget*, std::optional<QString> id,
                              std::function<void()> onSaved) -> QCoro::Task<> {
        completing = id;
        runTask(repository_.updateContent(*id, u"手动补上的正文"_s));
        onSaved();
        co_return;
    };
    auto state = loadedState();
    state->selection().select(u"other"_s);
    runTask(state->actions().addArticle(u"bare"_s));
    EXPECT_EQ(completing, u"bare"_s);
    // Waits for the reload that onSaved() asked for; it has to move the selection from the other
    // article to the completed one.
    ASSERT_TRUE(waitFor([&] { return state->selectedId() == u"bare"_s; }));
    EXPECT_TRUE(state->selectedArticle()->contentPath.has_value());
}

} // namespace

// Leaves confirmDelete alone, so the real sheet opens and has to be answered through its button.
TEST_F(WorkspaceActionsTest, WithoutAnInjectedChoiceTheLibrarysDeleteSheetDecides)
{
    insert(articleRow(u"a"_s));
    QWidget window;
    window.resize(1000, 700);
    auto state = loadedState();
    // The sheet opens inside the context widget, which is why it can be found among the window's
    // children.
    state->setContext(&window);

    // Held instead of run to its end, because it cannot finish before the sheet is answered.
    // Running it here would block before the click.
    QCoro::Task<> deleting = state->actions().deleteArticle(loaded(*state, u"a"_s));
    ArticleDeleteSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = window.findChild<ArticleDeleteSheet*>()) != nullptr; }));
    VaskButton* recycle = sheet->sheet()->actionsBar()->dangerButton();
    ASSERT_NE(recycle, nullptr);
    EXPECT_EQ(recycle->text(), u"移入回收站"_s);
    recycle->click();
    runTask(std::move(deleting));

    EXPECT_TRUE(state->articles().isEmpty());
    EXPECT_EQ(toasts_, QStringList{u"已移入回收站"_s});
    // One entry in the bin tells recycling from purging; the empty list alone would fit both.
    EXPECT_EQ(runTask(recycleBin_.recycleBinCount()), 1);
}

// Opens the real sheet once in a light theme and once at night, and compares its danger button and
// panel with the roles of the app's theme.
TEST_F(WorkspaceActionsTest, TheDeleteSheetIsDrawnInTheAppsThemeNotTheSheetKits)
{
    insert(articleRow(u"a"_s));
    QWidget window;
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto state = loadedState();
    state->setContext(&window);

    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        SCOPED_TRACE(int(paper));
        // Set before the sheet opens, so that each sheet is built under the theme it is checked
        // against.
        theme_.setTheme(paper);
        const AppThemeRoles roles = AppTheme::forPaperTheme(paper).roles();
        QCoro::Task<> deleting = state->actions().deleteArticle(loaded(*state, u"a"_s));
        ArticleDeleteSheet* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = window.findChild<ArticleDeleteSheet*>()) != nullptr; }));
        VaskButton* recycle = sheet->sheet()->actionsBar()->dangerButton();
        ASSERT_NE(recycle, nullptr);
        EXPECT_EQ(recycle->fillColor().rgba(), roles.error.rgba());
        // The panel's own fill, beside the text.
        const QImage panel = sheet->panel()->grab().toImage();
        // Four pixels in from the left edge at half height.
        EXPECT_EQ(QColor(panel.pixel(4, panel.height() / 2)).rgb(), roles.surface.rgb());
        // Closing without a choice cancels. The pending task can then end, and the article is
        // still there for the second round.
        sheet->close();
        runTask(std::move(deleting));
    }
    // The app's danger colours, day and night, and its night surface.
    EXPECT_EQ(AppTheme::forPaperTheme(PaperTheme::warmPaper).roles().error.rgb(), 0xFFD5484A);
    // The loop compares the sheet only with the theme's own roles; the fixed values here also
    // catch a change in those.
    EXPECT_EQ(AppTheme::forPaperTheme(PaperTheme::night).roles().error.rgb(), 0xFFFF9C90);
    EXPECT_EQ(AppTheme::forPaperTheme(PaperTheme::night).roles().surface.rgb(), 0xFF1A1D24);
    // Both sheets were closed unanswered, so nothing may have reached the bin.
    EXPECT_EQ(runTask(recycleBin_.recycleBinCount()), 0);
}
