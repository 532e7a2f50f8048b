/*
 * Drives the reader screen against a fake page bridge, a clock moved by hand and a real database,
 * and checks what the page, the layers around it and the stored rows show afterwards. A test saves
 * an article, opens it as pushed or embedded, and lets the page finish, which hands the article
 * over through loadArticle. From there it posts page messages, advances the clock or changes theme
 * and data, then reads back scripts, sessions, behaviors and logs. Database results are read after
 * waitForWrites, and timed steps need the clock advanced first. The last test checks the loading
 * cover alone.
 */
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/options/reader_appearance.h"
#include "app/features/reader/reader_chrome.h"
#include "app/features/reader/reader_embed_controller.h"
#include "app/features/reader/reader_embedding.h"
#include "app/features/reader/reader_screen_layers.h"
#include "tests/app/features/reader/hostile_markdown.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/event_loop_gaps.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <iostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Turns a missing row into -1, so a comparison with a status number fails instead of reading an
// empty optional. The numbers the tests compare with are 0 for unread, 1 for reading and 2 for
// read.
int statusOf(const std::optional<ArticleRow>& row)
{
    return row ? static_cast<int>(row->status) : -1;
}

// A highlight over "慢一点读" in the second block of saveArticle's text.
Highlight slowlyHighlight()
{
    Highlight highlight;
    highlight.quote = u"慢一点读"_s;
    highlight.startPos = {1, 6};
    highlight.endPos = {1, 10};
    return highlight;
}

} // namespace

// --- where an article opens ---------------------------------------------------------------------

struct OpenCase {
    const char* name;
    // GoogleTest finds this by argument lookup and prints the case name in a failure; without it
    // the struct would appear as raw bytes.
    friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
    double savedProgress;
    // A place asked for by whoever opens the reader. It wins over savedProgress when set.
    std::optional<double> anchor;
    std::optional<QString> query;
    // The fraction of the page expected after limits and exceptions are applied, between 0 and 1.
    double opensAt;
};

// Joins the fixture with the parameter interface, so one TEST_P body can use both the fixture's
// helpers and GetParam.
class ReaderScreenOpensAt : public ReaderScreenTest, public testing::WithParamInterface<OpenCase> {};

// The opening place must agree in three spots: the argument of loadArticle, the screen's own
// progress object and the page file on disk. A change to how the place is chosen has to reach all
// of them.
TEST_P(ReaderScreenOpensAt, ThePageIsBuiltAndLoadedAtThatPlace)
{
    const OpenCase& c = GetParam();
    const Article article = saveArticle(u"开卷"_s, ArticleStatus::Reading, c.savedProgress);
    ReaderScreenConfig config = pushed(article);
    config.anchorPercent = c.anchor;
    config.initialSearchQuery = c.query;
    auto screen = openLoaded(std::move(config));
    FakeReaderBridge* page = pageOf(*screen);
    ASSERT_NE(page, nullptr);

    const nlohmann::json arguments = loadArticleArguments(*page);
    ASSERT_TRUE(arguments.is_array());
    // The order is fixed: 0 is null here, 1 the options, 2 the highlights, 3 the opening place and
    // 4 the article notes. Other tests index this array by the same positions.
    ASSERT_EQ(arguments.size(), 5u);
    EXPECT_TRUE(arguments[0].is_null());
    EXPECT_DOUBLE_EQ(arguments[3].get<double>(), c.opensAt);
    EXPECT_DOUBLE_EQ(screen->progress().restorePercent(), c.opensAt);

    // The page file lies in the article's folder and starts at the same place.
    const QString articleFolder = QFileInfo(*article.contentPath).path();
    // The folder given to the page is the whole home and not just the article's own, because the
    // fonts named in the options lie under home in reader/fonts.
    EXPECT_EQ(page->loadedFolder(), home_.path());
    EXPECT_EQ(page->loadedFile(), articleFolder + u"/render.html"_s);
    // Reads the file that was really written, since the fake page does not run it. The place must
    // be there as a script variable, printed by decimalText in the same form as the build uses.
    QFile html(page->loadedFile());
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(html.readAll()).contains(u"window.__restorePercent="_s + decimalText(c.opensAt)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderScreenOpensAt,
    testing::Values(OpenCase{"barelyBegun", 0.03, std::nullopt, std::nullopt, 0.0},
                    OpenCase{"halfway", 0.5, std::nullopt, std::nullopt, 0.5},
                    OpenCase{"practicallyFinished", 0.97, std::nullopt, std::nullopt, 0.0},
                    OpenCase{"anchorPastTheEnd", 0.5, 1.4, std::nullopt, 1.0},
                    OpenCase{"searchQuery", 0.5, std::nullopt, u"慢"_s, 0.0}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST_F(ReaderScreenTest, TheLoadedPageGetsTheOptionsHighlightsAndNotes)
{
    const Article article = saveArticle();
    Highlight highlight = slowlyHighlight();
    highlight.notes = {HighlightNote{.id = u"note-1"_s, .content = u"说得对"_s, .createdAt = clock_.now()}};
    // The returned highlight carries the id given on storing, which the page's copy is compared
    // with below.
    const Highlight stored = await(annotationStore_.addHighlight(article.id, highlight));
    await(annotationStore_.addArticleNote(article.id, u"读完了"_s));

    // Opened without finishing the page, so the loading state can be looked at before load lets it
    // go on.
    auto screen = open(pushed(article));
    // Until the page has its article, the cover hides everything else.
    FakeReaderBridge* page = pageOf(*screen);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(screen->layers().cover->isVisible());
    EXPECT_FALSE(screen->layers().topBar->isVisible());
    EXPECT_FALSE(screen->layers().capsule->isVisible());

    load(*screen);
    const nlohmann::json arguments = loadArticleArguments(*page);
    ASSERT_EQ(arguments.size(), 5u);
    EXPECT_EQ(arguments[1]["background"], "#FFFFFF");
    EXPECT_EQ(arguments[1]["isDark"], false);
    EXPECT_EQ(arguments[1]["fontSize"], 18);
    // Only the ending is compared, as the start depends on where the test's home lies.
    EXPECT_TRUE(QString::fromStdString(arguments[1]["fontsBaseUri"].get<std::string>())
                    .endsWith(u"/reader/fonts/"_s));
    ASSERT_EQ(arguments[2].size(), 1u);
    EXPECT_EQ(arguments[2][0]["id"], stored.id.toStdString());
    // The text of the thought also travels as a single string, beside the list of notes that the
    // member order test spells out.
    EXPECT_EQ(arguments[2][0]["note"], "说得对");
    ASSERT_EQ(arguments[4].size(), 1u);
    EXPECT_EQ(arguments[4][0]["content"], "读完了");

    EXPECT_FALSE(screen->layers().cover->isVisible());
    EXPECT_TRUE(screen->layers().topBar->isVisible());
    EXPECT_TRUE(screen->layers().capsule->isVisible());
    EXPECT_TRUE(screen->layers().capsule->hasNotes());
    // One highlight, its one thought and one article note.
    EXPECT_EQ(screen->tools().notes->assetsCount(), 3);

    // Opening is reported once. A start at the top counts as not restored, and the anchor member
    // is left out altogether when no anchor was given, rather than sent as null.
    const auto opens = behaviors("reader_open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0]["input"]["articleId"], article.id.toStdString());
    EXPECT_EQ(opens[0]["input"]["highlights"], 1);
    EXPECT_EQ(opens[0]["input"]["restored"], false);
    EXPECT_FALSE(opens[0]["input"].contains("anchorPercent"));
}

// The reader must ask for its highlights and notes as it is made, so that they queue ahead of
// later work. If it asked only once the page had finished, the blocked worker would keep
// loadArticle waiting and the wait below would run out.
TEST_F(ReaderScreenTest, TheFirstPageDoesNotWaitForDatabaseWorkAskedForAfterTheReaderWasMade)
{
    const Article article = saveArticle();
    await(annotationStore_.addHighlight(article.id, slowlyHighlight()));
    await(annotationStore_.addArticleNote(article.id, u"读完了"_s));

    auto screen = open(pushed(article));
    // Like the workspace's read of a whole library at start: it holds the database's one worker.
    std::atomic<bool> released = false;
    // Occupies the worker until released turns true. It is queued after open on purpose: the reads
    // the reader needs are already ahead of it.
    QCoro::Task<int> holding = database_->run([&released](DbSession&) {
        while (!released)
            QThread::msleep(1);
        return 0;
    });
    // Runs on every way out, a failed assertion included. The flag has to be set before the await,
    // or the task would loop forever. The await then keeps the flag alive until the worker has
    // stopped reading it, as the task holds it by reference.
    const auto release = qScopeGuard([&] {
        released = true;
        await(std::move(holding));
    });
    FakeReaderBridge* page = pageOf(*screen);
    ASSERT_NE(page, nullptr);
    page->finishPage();
    // Loading ends here while the worker is still held, which is the proof that nothing on this
    // path waits behind it.
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    const nlohmann::json arguments = loadArticleArguments(*page);
    ASSERT_EQ(arguments.size(), 5u);
    EXPECT_EQ(arguments[2].size(), 1u);
    EXPECT_EQ(arguments[4].size(), 1u);
}

// Compares whole script strings rather than parsed values, because nlohmann::json sorts object
// members by name and would hide a changed order. Numbers are compared as written too: 18.0 and
// not 18.
TEST_F(ReaderScreenTest, ScriptArgumentsKeepTheMemberOrderThePageReads)
{
    const Article article = saveArticle();
    Highlight highlight = slowlyHighlight();
    // A fixed id lets the expected scripts be written out in full.
    highlight.id = u"hl-1"_s;
    highlight.prefix = u"为什么要"_s;
    highlight.suffix = u"。"_s;
    highlight.type = HighlightType::Wavy;
    highlight.color = HighlightColor::Yellow;
    // Created at the clock's present time, and the clock is not moved in this test, so the time
    // text stays 刚刚 in each script.
    highlight.notes = {HighlightNote{.id = u"note-1"_s, .content = u"说得对"_s, .createdAt = clock_.now()}};
    await(annotationStore_.addHighlight(article.id, highlight));
    const ArticleNote articleNote = await(annotationStore_.addArticleNote(article.id, u"读完了"_s));

    auto screen = openLoaded(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);
    ASSERT_NE(page, nullptr);

    // The fonts address is a fully encoded file URL with a closing slash, so characters in the
    // home path that need escaping match what the page is given.
    const QString fonts =
        QUrl::fromLocalFile(home_.path() + u"/reader/fonts/"_s).toString(QUrl::FullyEncoded);
    // Builds the options object as it should appear in the script. Just the two colours and the
    // dark flag differ between the first load and the switch to night; the other members must come
    // through the theme change untouched.
    const auto options = [&fonts](const QString& background, const QString& color, bool dark) -> QString {
        return uR"({"background":")"_s + background + uR"(","color":")"_s + color +
               uR"(","fontSize":18.0,"lineHeight":1.8,"pagePadding":24.0,"fontFamily":"system","isDark":)"_s +
               (dark ? u"true"_s : u"false"_s) +
               uR"(,"notesVisible":false,"topInset":0.0,"bottomInset":0.0,"fontsBaseUri":")"_s + fonts +
               u"\"}"_s;
    };
    // The HTML made from the note has its closing tag written as <\/p>. The backslash is part of
    // the expected text: inside a script string it means a plain slash, yet the characters </
    // never stand together.
    const QString noteJson =
        uR"({"id":"note-1","content":"说得对","contentHtml":"<p>说得对<\/p>\n","timeText":"刚刚"})"_s;
    const QString highlightJson =
        uR"({"id":"hl-1","type":"wavy","color":"yellow","origin":"manual","text":"慢一点读","note":"说得对","notes":[)"_s +
        noteJson +
        uR"(],"prefix":"为什么要","suffix":"。","startPos":{"block":1,"offset":6},"endPos":{"block":1,"offset":10}})"_s;
    const QString articleNoteJson =
        uR"({"id":")"_s + articleNote.id +
        uR"(","content":"读完了","contentHtml":"<p>读完了<\/p>\n","timeText":"刚刚"})"_s;
    // Comparing with a list of one also proves that loadArticle ran once.
    EXPECT_EQ(page->scriptsStartingWith(u"window.loadArticle("_s),
              QStringList{u"window.loadArticle(null, "_s + options(u"#FFFFFF"_s, u"#171717"_s, false) +
                          u", ["_s + highlightJson + u"], 0.0, ["_s + articleNoteJson + u"]);"_s});

    theme_.setTheme(PaperTheme::night);
    // The theme change reaches the page through the event loop, so the script has to be waited
    // for.
    ASSERT_TRUE(waitFor([&] { return !page->scriptsStartingWith(u"window.applyOptions("_s).isEmpty(); }));
    const ReaderSkin night = ReaderSkin::night;
    EXPECT_EQ(
        page->scriptsStartingWith(u"window.applyOptions("_s),
        QStringList{u"window.applyOptions("_s +
                    options(readerColorToHex(night.background()), readerColorToHex(night.textColor()), true) +
                    u");"_s});

    // Drops the earlier scripts so that the checks below see what the refresh alone sent.
    page->clearScripts();
    repository_.store().notifyDataChanged({.pulledBySync = true});
    // The article notes come last in a refresh. Once their script is there, the highlight scripts
    // can be checked without a wait of their own.
    ASSERT_TRUE(waitFor([&] { return !page->scriptsStartingWith(u"window.setArticleNotes("_s).isEmpty(); }));
    EXPECT_EQ(
        page->scriptsStartingWith(u"window.addHighlight("_s),
        QStringList{uR"(window.addHighlight("hl-1", "wavy", "yellow", {"block":1,"offset":6}, )"
                    uR"({"block":1,"offset":10}, "说得对", "慢一点读", "为什么要", "。", "manual");)"_s});
    EXPECT_EQ(page->scriptsStartingWith(u"window.setHighlightNotes("_s),
              QStringList{u"window.setHighlightNotes(\"hl-1\", ["_s + noteJson + u"]);"_s});
    EXPECT_EQ(page->scriptsStartingWith(u"window.setArticleNotes("_s),
              QStringList{u"window.setArticleNotes(["_s + articleNoteJson + u"]);"_s});
}

// The mark comes 120 ms after the load: nothing at 119 ms, one script at 120. The query is trimmed
// at both ends, while the space and the quotation marks within it are kept, the marks escaped for
// the script string.
TEST_F(ReaderScreenTest, ASearchQueryIsMarkedOnTheLoadedPageAfterAMoment)
{
    ReaderScreenConfig config = pushed(saveArticle());
    config.initialSearchQuery = u"  慢一点 \"读\"  "_s;
    auto screen = openLoaded(std::move(config));
    FakeReaderBridge* page = pageOf(*screen);
    const QString mark = u"window.highlightAndScrollToQuery("_s;
    EXPECT_TRUE(page->scriptsStartingWith(mark).isEmpty());
    clock_.advance(119ms);
    EXPECT_TRUE(page->scriptsStartingWith(mark).isEmpty());
    clock_.advance(1ms);
    EXPECT_EQ(page->scriptsStartingWith(mark),
              QStringList{u"window.highlightAndScrollToQuery(\"慢一点 \\\"读\\\"\");"_s});
}

// --- progress, status and sessions -------------------------------------------------------------

TEST_F(ReaderScreenTest, ReachingTheEndMarksReadAndScrollingBackKeepsIt)
{
    const Article article = saveArticle();
    auto screen = openLoaded(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);
    ASSERT_NE(page, nullptr);

    // Hides the capsule first, so that its return can only come from reaching the end.
    scroll(*page, 40, 400); // the capsule goes
    ASSERT_FALSE(screen->layers().capsule->isShownState());
    post(*page, {{"type", "progress"}, {"percent", 0.4}});
    post(*page, {{"type", "progress"}, {"percent", 0.98}});
    EXPECT_TRUE(screen->layers().capsule->isShownState());
    // Progress is not written at once while reading goes on; this lets the waiting save fall due.
    // waitForWrites then lets the database finish it.
    clock_.advance(1s);
    waitForWrites();
    EXPECT_EQ(statusOf(stored(article.id)), 2);
    EXPECT_DOUBLE_EQ(stored(article.id)->readProgress, 0.98);
    EXPECT_EQ(screen->currentArticle().status, ArticleStatus::Read);

    // Once an article is read, going back to 0.3 must lower neither the status nor the stored
    // 0.98.
    post(*page, {{"type", "progress"}, {"percent", 0.3}});
    clock_.advance(1s);
    waitForWrites();
    EXPECT_EQ(statusOf(stored(article.id)), 2);
    EXPECT_DOUBLE_EQ(stored(article.id)->readProgress, 0.98);

    // The pushed reader counted its reading from the page load to its end.
    clock_.advance(60s);
    // Destroying the screen ends its session, so the row can be read right after.
    screen.reset();
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].articleId, article.id);
    // The two advances of 1 s above and the 60 s here make 62 s.
    EXPECT_EQ(rows[0].durationMs, 62'000);
    EXPECT_EQ(agentPushes_, 1);
}

// The clock is not moved between the message and the closing, so the delayed save cannot have run.
// The stored 0.42 has to come from the closing itself.
TEST_F(ReaderScreenTest, ReopeningReturnsToTheSavedPlace)
{
    const Article article = saveArticle();
    {
        auto screen = openLoaded(pushed(article));
        post(*pageOf(*screen), {{"type", "progress"}, {"percent", 0.42}});
    } // leaving saves at once
    waitForWrites();
    EXPECT_EQ(statusOf(stored(article.id)), 1);

    // Reads the article from the database again. The older copy still holds the place from before
    // the visit.
    auto again = openLoaded(pushed(*await(repository_.byId(article.id))));
    EXPECT_DOUBLE_EQ(loadArticleArguments(*pageOf(*again))[3].get<double>(), 0.42);
}

// A session starts with the loaded page and not with the opening, so a reader closed before that
// leaves the article unread and adds no row.
TEST_F(ReaderScreenTest, APushedReaderClosedWhileLoadingSavesNothing)
{
    const Article article = saveArticle(u"未读"_s, ArticleStatus::Unread, 0);
    auto screen = open(pushed(article));
    ASSERT_NE(pageOf(*screen), nullptr);
    screen.reset();
    waitForWrites();
    EXPECT_EQ(statusOf(stored(article.id)), 0);
    EXPECT_TRUE(sessions().empty());
}

// One length of stay on an embedded reader, and whether it counts as reading.
struct DwellCase {
    const char* name;
    friend void PrintTo(const DwellCase& c, std::ostream* os) { *os << c.name; }
    std::chrono::milliseconds shown;
    bool engaged;
};

class ReaderScreenEmbeddedDwell : public ReaderScreenTest, public testing::WithParamInterface<DwellCase> {};

// An embedded reader may just be passing by in the list, so it starts no session on load as a
// pushed one does. Staying shown long enough, or a tap, starts it; until then closing must leave
// the article's row as it was.
TEST_P(ReaderScreenEmbeddedDwell, OnlyAReaderShownLongEnoughCounts)
{
    const DwellCase& c = GetParam();
    const Article article = saveArticle(u"停留"_s, ArticleStatus::Unread, 0);
    auto screen = openLoaded(embedded(article));
    EXPECT_FALSE(screen->progress().readingStarted());
    clock_.advance(c.shown);
    EXPECT_EQ(screen->progress().readingStarted(), c.engaged);
    // Reading time to be counted after the dwell has engaged the reader.
    if (c.engaged)
        clock_.advance(10s);
    screen.reset();
    waitForWrites();

    const auto rows = sessions();
    const auto engagements = behaviors("reader_engaged");
    if (!c.engaged) {
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(engagements.empty());
        EXPECT_EQ(statusOf(stored(article.id)), 0);
        // The time of last reading is part of what must stay untouched, not just the status.
        EXPECT_FALSE(stored(article.id)->lastReadAt.has_value());
        return;
    }
    ASSERT_EQ(engagements.size(), 1u);
    EXPECT_EQ(engagements[0]["input"]["signal"], "dwell");
    ASSERT_EQ(rows.size(), 1u);
    // The session starts when the reader engages and not when the page loads: 5 s of dwell and 10
    // s after it give 10 s, not 15.
    EXPECT_EQ(rows[0].durationMs, 10'000);
    // Engaging saved the unread article as being read.
    EXPECT_EQ(statusOf(stored(article.id)), 1);
}

// The two cases stand on either side of the limit: 4 s is not enough, and 5 s exactly is.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderScreenEmbeddedDwell,
                         testing::Values(DwellCase{"fourSeconds", 4s, false},
                                         DwellCase{"fiveSeconds", 5s, true}),
                         [](const testing::TestParamInfo<DwellCase>& info) {
                             return std::string(info.param.name);
                         });

// The messages that must not count come first, because engaging is not undone and a later check
// would tell nothing. A page can report progress without the reader having touched it, so progress
// is no sign of reading here.
TEST_F(ReaderScreenTest, AnEmbeddedReaderEngagesOnAPageTapAndNotOnProgress)
{
    auto screen = openLoaded(embedded(saveArticle()));
    FakeReaderBridge* page = pageOf(*screen);
    post(*page, {{"type", "progress"}, {"percent", 0.2}});
    post(*page, {{"type", "log"}, {"message", "hi"}});
    EXPECT_FALSE(screen->progress().readingStarted());
    post(*page, {{"type", "tap"}});
    EXPECT_TRUE(screen->progress().readingStarted());
    const auto engagements = behaviors("reader_engaged");
    ASSERT_EQ(engagements.size(), 1u);
    EXPECT_EQ(engagements[0]["input"]["signal"], "interact");
}

// Hiding the application writes the session at once, while the screen is still open. The 5 minutes
// away fall between two sessions and count in neither, giving 30 s and 20 s.
TEST_F(ReaderScreenTest, LeavingTheForegroundEndsTheSessionAndComingBackStartsAnother)
{
    const Article article = saveArticle();
    auto screen = openLoaded(pushed(article));
    clock_.advance(30s);
    screen->handleApplicationState(Qt::ApplicationHidden);
    EXPECT_EQ(sessions().size(), 1u);
    clock_.advance(5min);
    screen->handleApplicationState(Qt::ApplicationActive);
    clock_.advance(20s);
    screen.reset();
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].durationMs, 30'000);
    EXPECT_EQ(rows[1].durationMs, 20'000);
}

// Losing focus is enough in the desktop pane; the application need not be hidden. The tap is
// needed first, since without it there would be no session to end.
TEST_F(ReaderScreenTest, AnEmbeddedReaderEndsItsSessionWhenTheWindowLosesFocus)
{
    auto screen = openLoaded(embedded(saveArticle()));
    post(*pageOf(*screen), {{"type", "tap"}});
    clock_.advance(12s);
    screen->handleApplicationState(Qt::ApplicationInactive);
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].durationMs, 12'000);
}

// --- the capsule while scrolling ---------------------------------------------------------------

struct ScrollCase {
    const char* name;
    friend void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }
    // Starts the case with a hidden capsule, for the steps that should bring it back.
    bool hideFirst;
    // A positive delta goes down the page. The steps are fed in order, as the sum depends on what
    // came before.
    std::vector<std::pair<double, double>> steps; // delta, scrollY
    bool shown;
};

class ReaderScreenCapsule : public ReaderScreenTest, public testing::WithParamInterface<ScrollCase> {};

// Small steps are added up while the direction holds, and the capsule changes only once the sum is
// large enough. The hidden state and the passing on of mouse events must change together, or an
// unseen capsule would swallow clicks meant for the page.
TEST_P(ReaderScreenCapsule, FollowsTheSummedScrolling)
{
    const ScrollCase& c = GetParam();
    auto screen = openLoaded(pushed(saveArticle()));
    FakeReaderBridge* page = pageOf(*screen);
    if (c.hideFirst) {
        // A single step of 40 is enough to hide it. The position 500 is far from the top, where
        // the capsule would show regardless.
        scroll(*page, 40, 500);
        ASSERT_FALSE(screen->layers().capsule->isShownState());
    }
    for (const auto& [delta, scrollY] : c.steps)
        scroll(*page, delta, scrollY);
    EXPECT_EQ(screen->layers().capsule->isShownState(), c.shown);
    // Hidden, touches go through to the page.
    EXPECT_EQ(screen->layers().capsule->testAttribute(Qt::WA_TransparentForMouseEvents), !c.shown);
}

// Down 20 and 10 makes 30 and hides. With 5 up in between, the sum begins again and the last 20
// alone does not hide. Upwards, 10 is too little, while 10 and 7 make 17 and show it. Near the
// top, at 24, the capsule shows even though the step goes down.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderScreenCapsule,
    testing::Values(ScrollCase{"downTwentyThenTenHides", false, {{20, 200}, {10, 210}}, false},
                    ScrollCase{
                        "aChangeOfDirectionRestartsTheSum", false, {{20, 200}, {-5, 195}, {20, 215}}, true},
                    ScrollCase{"upTenThenSevenShows", true, {{-10, 490}, {-7, 483}}, true},
                    ScrollCase{"upTenAloneKeepsItHidden", true, {{-10, 490}}, false},
                    ScrollCase{"nearTheTopShows", true, {{5, 24}}, true}),
    [](const testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

// The tap is sent both with the capsule shown and with it hidden. The second message carries the
// action toggle, and it still only shows.
TEST_F(ReaderScreenTest, APageTapShowsAHiddenCapsuleAndNeverHidesIt)
{
    auto screen = openLoaded(pushed(saveArticle()));
    FakeReaderBridge* page = pageOf(*screen);
    post(*page, {{"type", "tap"}});
    EXPECT_TRUE(screen->layers().capsule->isShownState());
    scroll(*page, 40, 500);
    post(*page, {{
                     "type",
                     "tap",
                 },
                 {"action", "toggle"}});
    EXPECT_TRUE(screen->layers().capsule->isShownState());
}

// --- the top bar ---------------------------------------------------------------------------------

TEST_F(ReaderScreenTest, ThePushedBarHasBackAndMoreOnly)
{
    auto screen = openLoaded(pushed(saveArticle()));
    ReaderTopBar* bar = screen->layers().topBar;
    using B = ReaderTopBar::Button;
    EXPECT_NE(bar->button(B::back), nullptr);
    EXPECT_NE(bar->button(B::more), nullptr);
    for (const B absent : {B::navigation, B::find, B::typography, B::inspector})
        EXPECT_EQ(bar->button(absent), nullptr) << static_cast<int>(absent);
    EXPECT_EQ(bar->button(B::back)->toolTip(), u"返回"_s);
    EXPECT_EQ(bar->button(B::more)->toolTip(), u"文章详情与更多"_s);
}

// The bar takes its open and collapsed states from the workspace, through embedding(). A click
// does not change them by itself; it only reports the wish, which the toggle counters record.
TEST_F(ReaderScreenTest, TheEmbeddedBarFollowsTheWorkspaceFlags)
{
    const Article article = saveArticle();
    Highlight highlight;
    highlight.quote = u"慢"_s;
    await(annotationStore_.addHighlight(article.id, highlight));
    auto screen = openLoaded(embedded(article));
    ReaderTopBar* bar = screen->layers().topBar;
    using B = ReaderTopBar::Button;
    EXPECT_EQ(bar->button(B::back), nullptr);
    // The embedded reader has no capsule, so its pointer is null and not merely hidden.
    EXPECT_EQ(screen->layers().capsule, nullptr);
    EXPECT_EQ(bar->button(B::find)->toolTip(), u"文内查找"_s);
    EXPECT_EQ(bar->button(B::typography)->toolTip(), u"排版与主题"_s);
    EXPECT_EQ(bar->button(B::navigation)->toolTip(), u"收起导航栏"_s);
    EXPECT_EQ(bar->button(B::inspector)->toolTip(), u"展开伴读检查器"_s);
    EXPECT_FALSE(bar->button(B::inspector)->isActive());
    // The badge counts the article's annotations: the one highlight stored above.
    EXPECT_EQ(bar->button(B::inspector)->badge(), u"1"_s);

    screen->embedding().setInspectorOpen(true);
    screen->embedding().setNavigationCollapsed(true);
    EXPECT_EQ(bar->button(B::inspector)->toolTip(), u"收起伴读检查器"_s);
    EXPECT_TRUE(bar->button(B::inspector)->isActive());
    EXPECT_EQ(bar->button(B::navigation)->toolTip(), u"展开导航栏"_s);

    bar->button(B::inspector)->click();
    bar->button(B::navigation)->click();
    EXPECT_EQ(inspectorToggles_, 1);
    EXPECT_EQ(navigationToggles_, 1);
}

// The edge lies at a scroll position of 80 and is exclusive: 81 shows the title, 80 hides it
// again. The size of the step plays no part.
TEST_F(ReaderScreenTest, TheTitleShowsPastItsEdgeAndATapOnItScrollsToTheTop)
{
    auto screen = openLoaded(pushed(saveArticle(u"一篇长文"_s)));
    FakeReaderBridge* page = pageOf(*screen);
    ReaderTopBar* bar = screen->layers().topBar;
    EXPECT_FALSE(bar->titleTargetShown());
    scroll(*page, 10, 81);
    EXPECT_TRUE(bar->titleTargetShown());
    EXPECT_EQ(bar->state().title, u"一篇长文"_s);
    scroll(*page, -10, 80);
    EXPECT_FALSE(bar->titleTargetShown());

    // Emptied so that the whole list can be compared, which also shows that the click ran nothing
    // besides the scroll.
    page->clearScripts();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->titleArea().center());
    EXPECT_EQ(page->scripts(), QStringList{u"window.scrollTo({ top: 0, behavior: \"smooth\" });"_s});
}

TEST_F(ReaderScreenTest, AButtonWhoseSheetHasNotArrivedOnlyLogs)
{
    auto screen = openLoaded(embedded(saveArticle()));
    screen->layers().topBar->button(ReaderTopBar::Button::typography)->click();
    // Log records are read back from where they are written, so the writes must be finished first.
    waitForWrites();
    EXPECT_EQ(messages("Reader", "debug").back(), "typography panel is not available yet");
}

TEST_F(ReaderScreenTest, ATitleLongPressCopiesTheTitle)
{
    auto screen = openLoaded(pushed(saveArticle(u"可复制的标题"_s)));
    post(*pageOf(*screen), {{"type", "titleLongPress"}});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"可复制的标题"_s);
    // The copy is confirmed by a toast, as the clipboard gives no sign of its own.
    ASSERT_NE(toast_.visibleToast(), nullptr);
}

// --- theme, sync and the desktop workspace's handle --------------------------------------------

TEST_F(ReaderScreenTest, OnlyASwitchIntoOrOutOfNightPushesTheOptions)
{
    auto screen = openLoaded(pushed(saveArticle()));
    FakeReaderBridge* page = pageOf(*screen);
    const QString apply = u"window.applyOptions("_s;

    theme_.setTheme(PaperTheme::pureWhite);
    theme_.setTheme(PaperTheme::sageGreen);
    // A notice still queued would make the checks for absence pass too early; this lets it arrive
    // first.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(page->scriptsStartingWith(apply).isEmpty());
    EXPECT_TRUE(page->backgrounds().isEmpty());

    theme_.setTheme(PaperTheme::night);
    ASSERT_TRUE(waitFor([&] { return page->scriptsStartingWith(apply).size() == 1; }));
    EXPECT_EQ(page->backgrounds(), QList<QColor>{QColor(0, 0, 0)});
    EXPECT_TRUE(page->scriptsStartingWith(apply).first().contains(u"\"isDark\":true"_s));
    // Night is laid over the reader's own choice and does not replace it. The effective options
    // turn to night while the stored ones stay on paper, which is how leaving night finds the way
    // back.
    EXPECT_EQ(screen->effectiveOptions().skin(), ReaderSkin::night);
    EXPECT_EQ(screen->appearance().options().skin(), ReaderSkin::paper);

    theme_.setTheme(PaperTheme::warmPaper);
    ASSERT_TRUE(waitFor([&] { return page->scriptsStartingWith(apply).size() == 2; }));
    EXPECT_EQ(page->backgrounds().last(), QColor(Qt::white));
    // Gives a doubled push the chance to show up before the count is taken again.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(page->scriptsStartingWith(apply).size(), 2);
}

// A notice alone does not say whether the page is behind. Local writers update the page
// themselves, so just a notice marked pulledBySync makes the screen read again and bring the page
// in line.
TEST_F(ReaderScreenTest, RowsASyncRunPulledBringTheAnnotationsInLineAndLocalChangesDoNot)
{
    const Article article = saveArticle();
    Highlight kept;
    kept.quote = u"留下"_s;
    kept.id = u"hl-1"_s;
    Highlight dropped;
    dropped.quote = u"删掉"_s;
    dropped.id = u"hl-2"_s;
    await(annotationStore_.addHighlight(article.id, kept));
    await(annotationStore_.addHighlight(article.id, dropped));
    auto screen = openLoaded(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);
    ASSERT_EQ(screen->highlights().list().size(), 2);

    // Elsewhere: one highlight went, a note came.
    await(annotationStore_.removeHighlight(u"hl-2"_s));
    await(annotationStore_.addArticleNote(article.id, u"同步来的读后记"_s));
    page->clearScripts();

    // A change of this device's: its writer has put it on the page already.
    repository_.store().notifyDataChanged();
    // A refresh would read the highlights, then the notes, and only then run scripts.
    waitForWrites();
    waitForWrites();
    EXPECT_TRUE(page->scripts().isEmpty());

    repository_.store().notifyDataChanged({.pulledBySync = true});
    ASSERT_TRUE(waitFor([&] { return !page->scriptsStartingWith(u"window.setArticleNotes("_s).isEmpty(); }));
    EXPECT_EQ(page->scriptsStartingWith(u"window.removeHighlight("_s),
              QStringList{u"window.removeHighlight(\"hl-2\");"_s});
    // A highlight that stayed is sent again as well, since its content may have changed elsewhere.
    // Its empty prefix and suffix go out as empty strings.
    const QStringList added = page->scriptsStartingWith(u"window.addHighlight(\"hl-1\""_s);
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added.first().endsWith(u"\"留下\", \"\", \"\", \"manual\");"_s))
        << added.first().toStdString();
    // An empty list is sent too, so that notes removed elsewhere also vanish from the page.
    EXPECT_EQ(page->scriptsStartingWith(u"window.setHighlightNotes(\"hl-1\", [])"_s).size(), 1);
    EXPECT_TRUE(
        page->scriptsStartingWith(u"window.setArticleNotes("_s).first().contains(u"同步来的读后记"_s));
    EXPECT_EQ(screen->highlights().list().size(), 1);
    EXPECT_EQ(screen->tools().notes->articleNotes().notes().size(), 1);
}

// Scripts run before the page has its article would find nothing to act on. The refresh therefore
// stays silent, and what it read goes into the arguments of loadArticle instead.
TEST_F(ReaderScreenTest, ASyncBeforeThePageStartedRunsNoScriptAndThePageGetsWhatItPulled)
{
    const Article article = saveArticle();
    auto screen = open(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);
    // Pulled after the reader was made.
    await(annotationStore_.addHighlight(article.id, slowlyHighlight()));
    repository_.store().notifyDataChanged({.pulledBySync = true});
    // A refresh would read the highlights, then the notes, and only then run scripts.
    waitForWrites();
    waitForWrites();
    EXPECT_TRUE(page->scripts().isEmpty());

    load(*screen);
    EXPECT_EQ(loadArticleArguments(*page)[2].size(), 1u);
}

TEST_F(ReaderScreenTest, TheWorkspaceScrollsAndRefreshesThroughItsController)
{
    const Article article = saveArticle();
    ReaderEmbedController controller;
    auto screen = openLoaded(embedded(article, &controller));
    FakeReaderBridge* page = pageOf(*screen);
    EXPECT_EQ(controller.attachedReader(), screen.get());

    page->clearScripts();
    // Cut to the end of the page: 1.7 goes out as 1.0.
    controller.scrollToPercent(1.7);
    EXPECT_EQ(page->scripts(), QStringList{u"window.scrollToPercent(1.0);"_s});

    Highlight highlight;
    highlight.quote = u"检查器里划的"_s;
    highlight.id = u"hl-9"_s;
    await(annotationStore_.addHighlight(article.id, highlight));
    // The workspace can await the refresh, so the script and the new count are there without
    // further waiting.
    await(controller.refreshAnnotations());
    EXPECT_EQ(page->scriptsStartingWith(u"window.addHighlight(\"hl-9\""_s).size(), 1);
    EXPECT_EQ(screen->tools().notes->assetsCount(), 1);

    // A reader takes itself off its controller as it goes. The controller here outlives it and
    // must not keep a pointer to it.
    screen.reset();
    EXPECT_EQ(controller.attachedReader(), nullptr);
    controller.scrollToPercent(0.5); // nothing attached: no effect, no error
    await(controller.refreshAnnotations());
}

// When the workspace changes articles, the new reader may register before the old one is gone. The
// old one may clear the registration only if it is still its own, or the newer reader would be cut
// off.
TEST_F(ReaderScreenTest, AnOlderReaderGoingAwayLeavesTheNewerRegistration)
{
    ReaderEmbedController controller;
    auto first = openLoaded(embedded(saveArticle(u"一"_s), &controller));
    auto second = openLoaded(embedded(saveArticle(u"二"_s), &controller));
    EXPECT_EQ(controller.attachedReader(), second.get());
    first.reset();
    EXPECT_EQ(controller.attachedReader(), second.get());
    FakeReaderBridge* page = pageOf(*second);
    page->clearScripts();
    controller.scrollToPercent(0.25);
    EXPECT_EQ(page->scripts(), QStringList{u"window.scrollToPercent(0.25);"_s});
}

// Swapping the controller moves the registration and leaves the page alone: the same bridge, one
// page created in total, and no return to loading.
TEST_F(ReaderScreenTest, ANewControllerForTheSameArticleOnlyRebinds)
{
    ReaderEmbedController before;
    ReaderEmbedController after;
    auto screen = openLoaded(embedded(saveArticle(), &before));
    ReaderWebViewBridge* page = screen->bridge();
    screen->embedding().setController(&after);
    EXPECT_EQ(before.attachedReader(), nullptr);
    EXPECT_EQ(after.attachedReader(), screen.get());
    EXPECT_EQ(screen->bridge(), page);
    EXPECT_EQ(bridges_.createdCount(), 1);
    EXPECT_FALSE(screen->isLoading());
}

// --- what goes wrong, back and reload ------------------------------------------------------------

TEST_F(ReaderScreenTest, AnArticleWithoutBodyShowsWhyAndBack)
{
    ArticleRow row = liveRow(u"bare-1"_s);
    row.url = u"notes://nowhere"_s;
    // With no stored body path there is nothing to build a page from, so the screen fails before
    // it creates a bridge.
    row.contentPath = std::nullopt;
    insert(row);
    auto screen = open(pushed(*await(repository_.byId(u"bare-1"_s))));
    ASSERT_TRUE(waitFor([&] { return screen->error().has_value(); }));
    EXPECT_EQ(*screen->error(), ReaderScreen::kBodyMissingMessage);
    EXPECT_EQ(bridges_.createdCount(), 0);
    EXPECT_TRUE(screen->layers().errorView->isVisible());
    EXPECT_EQ(screen->layers().errorView->message(), ReaderScreen::kBodyMissingMessage);
    EXPECT_TRUE(screen->layers().errorView->backButton()->isVisible());
    EXPECT_FALSE(screen->layers().cover->isVisible());
    EXPECT_FALSE(screen->layers().topBar->isVisible());
    EXPECT_FALSE(screen->layers().capsule->isVisible());

    int pops = 0;
    // The screen only asks to be closed; whoever opened it does the closing. That is why it is
    // still alive after the click and the count can be read.
    QObject::connect(screen.get(), &ReaderScreen::popRequested, screen.get(), [&pops] { ++pops; });
    screen->layers().errorView->backButton()->click();
    EXPECT_EQ(pops, 1);
}

// The stored path itself lies inside the article's folder, but the file there is a link that leads
// out. The check must therefore follow links and not just compare paths. The reader is told the
// same as for a missing file.
TEST_F(ReaderScreenTest, ABodyThatLeadsOutsideTheLibraryIsNotShownAndSaysSoInChinese)
{
    const Article article = saveArticle();
    const QString outside = home_.makeFolder(u"outside"_s) + u"/secret.md"_s;
    QFile secret(outside);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("# 别人的文件\n");
    secret.close();
    ASSERT_TRUE(QFile::remove(*article.contentPath));
    ASSERT_TRUE(QFile::link(outside, *article.contentPath));

    auto screen = open(pushed(article));
    ASSERT_TRUE(waitFor([&] { return screen->error().has_value(); }));
    EXPECT_EQ(*screen->error(),
              u"找不到这篇文章的正文文件（可能已被移走或删除）。请删除后重新保存这篇文章"_s);
    EXPECT_EQ(bridges_.createdCount(), 0);
}

// The message is chosen by the reported error: a file not found or access denied asks to fetch the
// body again, anything else, unreadable text included, to open the article again. The raw text
// goes to the log and stays off the screen.
TEST_F(ReaderScreenTest, APageThatFailsToLoadSaysWhatToDoAndLogsTheTechnicalText)
{
    struct Case {
        QString reported;
        QString shown;
    };
    const std::vector<Case> cases = {
        {u"-6 net::ERR_FILE_NOT_FOUND file:///x/render.html?load=3"_s,
         u"正文加载失败：正文文件不在资料库中，请重新抓取正文"_s},
        {u"-10 net::ERR_ACCESS_DENIED file:///x/render.html"_s,
         u"正文加载失败：正文文件不在资料库中，请重新抓取正文"_s},
        {u"-2 net::ERR_FAILED file:///x/render.html"_s, u"正文加载失败：页面没能打开，请重新打开这篇文章"_s},
        {u"garbled"_s, u"正文加载失败：页面没能打开，请重新打开这篇文章"_s},
    };
    const Article article = saveArticle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported.toStdString());
        auto screen = open(pushed(article));
        FakeReaderBridge* page = pageOf(*screen);
        ASSERT_NE(page, nullptr);
        // The failure is handled before this returns, so the checks follow without a wait.
        page->failLoad(c.reported);
        ASSERT_TRUE(screen->error().has_value());
        EXPECT_EQ(*screen->error(), c.shown);
        EXPECT_EQ(screen->layers().errorView->message(), c.shown);
        EXPECT_FALSE(screen->isLoading());
        // Asks whether the page view would show within the screen, whatever the state of the
        // window around it.
        EXPECT_FALSE(screen->pageView()->isVisibleTo(screen.get()));
        waitForWrites();
        EXPECT_EQ(messages("ReaderWeb", "error").back(),
                  "main frame load failed: " + c.reported.toStdString());
    }
}

// Both a path outside the library and a file that is gone end in the same message. The check has
// to come before the build, because building writes the page files into the folder of the body.
TEST_F(ReaderScreenTest, AnArticleWhoseFileIsNotInTheLibraryIsNotBuiltAndSaysSo)
{
    const QString notInLibrary =
        u"找不到这篇文章的正文文件（可能已被移走或删除）。请删除后重新保存这篇文章"_s;
    // Beside the test's home, outside the support folder.
    const QString outsideFolder = home_.path() + u"-elsewhere"_s;
    ASSERT_TRUE(QDir().mkpath(outsideFolder));
    // The folder lies outside the test's home, so it is removed here, also when an assertion ends
    // the test early.
    const auto cleanUp = qScopeGuard([&outsideFolder] { QDir(outsideFolder).removeRecursively(); });
    QFile outside(outsideFolder + u"/content.md"_s);
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("# 外面的正文\n");
    outside.close();

    ArticleRow stray = liveRow(u"stray-1"_s);
    stray.contentPath = outside.fileName();
    insert(stray);
    const Article gone = saveArticle(u"文件丢了"_s);
    ASSERT_TRUE(QFile::remove(*gone.contentPath));

    for (const Article& article : {*await(repository_.byId(u"stray-1"_s)), gone}) {
        SCOPED_TRACE(article.id.toStdString());
        auto screen = open(pushed(article));
        ASSERT_TRUE(waitFor([&] { return screen->error().has_value(); }));
        EXPECT_EQ(*screen->error(), notInLibrary);
        EXPECT_EQ(screen->layers().errorView->message(), notInLibrary);
    }
    EXPECT_EQ(bridges_.createdCount(), 0);
    // Nothing was written beside a file outside the library.
    EXPECT_EQ(QDir(outsideFolder).entryList(QDir::Files), QStringList{u"content.md"_s});
    waitForWrites();
    const std::vector<std::string> logged = messages("Reader", "error");
    // One record for each of the two articles, in the order they were opened.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "open reader failed for \"文章 stray-1\"");
}

TEST_F(ReaderScreenTest, AnyOtherFailureToBuildThePageIsShownInChineseOnly)
{
    // The reader folder cannot be made: a file stands in its place.
    QFile blocker(home_.path() + u"/reader"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The article itself is sound, so the failure comes from the build and not from the check of
    // the body. It gets a general message without technical text.
    auto screen = open(pushed(saveArticle()));
    ASSERT_TRUE(waitFor([&] { return screen->error().has_value(); }));
    EXPECT_EQ(*screen->error(), u"文章打开失败，请重试"_s);
    EXPECT_EQ(bridges_.createdCount(), 0);
}

// Scripts still waiting when their page goes must end without a result rather than fail. Both ways
// are tried, and the whole log is searched for errors afterwards.
TEST_F(ReaderScreenTest, APageReplacedWhileItsScriptsWaitEndsThemQuietly)
{
    // The reader goes away (another article was clicked) while the page still takes its article,
    // and a reload replaces the page while a script waits: neither is an error.
    const Article article = saveArticle();
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "reload" : "closed");
        auto screen = open(pushed(article));
        FakeReaderBridge* page = pageOf(*screen);
        ASSERT_NE(page, nullptr);
        // Keeps scripts unanswered, so loadArticle and the later clearSelection are both under way
        // when the page is taken away.
        page->holdScripts();
        page->finishPage();
        ASSERT_TRUE(waitFor([&] { return !page->scriptsStartingWith(u"window.loadArticle("_s).isEmpty(); }));
        screen->runPageScript(u"window.clearSelection();"_s);
        if (reload) {
            await(screen->reloadArticleContent());
            // The fresh page must load as usual, whatever became of the scripts of the old one.
            ASSERT_NE(load(*screen), nullptr);
        } else {
            screen.reset();
        }
        waitForWrites();
    }
    for (const auto& record : records())
        EXPECT_NE(record.value("type", ""), "error") << record.dump();
}

// Back saves without waiting for the delayed save, as the clock does not move here. The screen
// then asks to be closed, and maybePop has no objection.
TEST_F(ReaderScreenTest, BackSavesTheProgressAndAsksToClose)
{
    const Article article = saveArticle();
    auto screen = openLoaded(pushed(article));
    int pops = 0;
    QObject::connect(screen.get(), &ReaderScreen::popRequested, screen.get(), [&pops] { ++pops; });
    post(*pageOf(*screen), {{"type", "progress"}, {"percent", 0.6}});
    screen->layers().topBar->button(ReaderTopBar::Button::back)->click();
    EXPECT_EQ(pops, 1);
    waitForWrites();
    EXPECT_DOUBLE_EQ(stored(article.id)->readProgress, 0.6);
    EXPECT_TRUE(screen->maybePop());
}

// A saved place belongs to the old text and says nothing about the new one, so a reload starts at
// 0 although 0.5 is stored. The title is read again along with the body.
TEST_F(ReaderScreenTest, AReloadBuildsAFreshPageThatOpensAtTheTop)
{
    const Article article = saveArticle(u"旧标题"_s, ArticleStatus::Reading, 0.5);
    auto screen = openLoaded(pushed(article));
    ASSERT_DOUBLE_EQ(loadArticleArguments(*pageOf(*screen))[3].get<double>(), 0.5);

    await(repository_.updateContent(article.id, u"# 新正文\n\n改过了。\n"_s, u"新标题"_s));
    // When this returns, the new page is made but has not loaded; load then finishes it.
    await(screen->reloadArticleContent());
    EXPECT_TRUE(screen->isLoading());
    FakeReaderBridge* second = load(*screen);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(bridges_.createdCount(), 2);
    EXPECT_EQ(loadArticleArguments(*second).size(), 5u);
    EXPECT_DOUBLE_EQ(loadArticleArguments(*second)[3].get<double>(), 0.0);
    EXPECT_EQ(screen->currentArticle().title, u"新标题"_s);
    EXPECT_EQ(behaviors("reader_content_reloaded").size(), 1u);
}

// --- a page that does not load --------------------------------------------------------------------

TEST_F(ReaderScreenTest, APageThatDoesNotLoadInTimeOffersToTryAgain)
{
    const Article article = saveArticle(u"慢页"_s, ArticleStatus::Reading, 0.5);
    auto screen = open(embedded(article));
    FakeReaderBridge* stuck = pageOf(*screen);
    ASSERT_NE(stuck, nullptr);
    // One millisecond short of the limit, then the limit itself, to pin down the exact moment.
    clock_.advance(ReaderScreen::kPageLoadTimeout - 1ms);
    EXPECT_FALSE(screen->error().has_value());
    clock_.advance(1ms);
    ASSERT_TRUE(screen->error().has_value());
    EXPECT_EQ(*screen->error(), u"正文加载时间过长，请重试"_s);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(screen->layers().errorView->isVisible());
    EXPECT_TRUE(screen->layers().errorView->retryButton()->isVisible());
    EXPECT_FALSE(screen->layers().errorView->backButton()->isVisible()) << "the desktop pane has no back";

    screen->layers().errorView->retryButton()->click();
    EXPECT_TRUE(screen->isLoading());
    EXPECT_FALSE(screen->error().has_value());
    ASSERT_TRUE(waitFor(
        [&] {
            // The count alone is not enough: the second page may exist before the screen has taken
            // it as its bridge, and load works on the bridge of the screen.
            return bridges_.createdCount() == 2 && screen->bridge() && screen->bridge() == bridges_.latest();
        },
        std::chrono::seconds(20)));
    FakeReaderBridge* second = load(*screen);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(screen->error().has_value());
    EXPECT_DOUBLE_EQ(loadArticleArguments(*second)[3].get<double>(), 0.5) << "the same place";
    // Twice the limit passes after the load, so a timer left over from either page would show
    // itself here.
    clock_.advance(2 * ReaderScreen::kPageLoadTimeout);
    EXPECT_FALSE(screen->error().has_value());
    waitForWrites();
    EXPECT_EQ(
        messages("Reader", "warn"),
        std::vector<std::string>{"page did not load within 8000 ms article=" + article.id.toStdString()});
}

// The limit covers the time until the page has taken its article, not just the loading of the
// file. Both readers share one clock, so a single advance tests the loaded and the hanging one
// together.
TEST_F(ReaderScreenTest, OnlyAPageThatHasNotTakenItsArticleIsGivenUp)
{
    auto loaded = openLoaded(pushed(saveArticle()));
    // The page has finished loading, but its script never answers loadArticle.
    auto hanging = open(pushed(saveArticle(u"卡住"_s)));
    FakeReaderBridge* page = pageOf(*hanging);
    ASSERT_NE(page, nullptr);
    page->holdScripts();
    page->finishPage();
    ASSERT_TRUE(waitFor([&] { return !page->scriptsStartingWith(u"window.loadArticle("_s).isEmpty(); }));
    clock_.advance(ReaderScreen::kPageLoadTimeout);
    EXPECT_FALSE(loaded->error().has_value());
    ASSERT_TRUE(hanging->error().has_value());
    EXPECT_EQ(*hanging->error(), ReaderScreen::kPageLoadTimeoutMessage);
    EXPECT_TRUE(hanging->layers().errorView->retryButton()->isVisible());
    EXPECT_TRUE(hanging->layers().errorView->backButton()->isVisible());

    // A page that answers late is shown after all.
    page->releaseScripts();
    ASSERT_TRUE(waitFor([&] { return !hanging->error().has_value(); }));
    EXPECT_FALSE(hanging->isLoading());
    EXPECT_TRUE(hanging->pageView()->isVisibleTo(hanging.get()));
    EXPECT_FALSE(hanging->layers().errorView->isVisible());
}

// Measured in real time, unlike the tests on the hand-moved clock. Heavy builds must neither block
// the UI thread nor pile up and slow the next article once their readers are closed.
TEST_F(ReaderScreenTest, WideTableArticlesOneAfterAnotherLeaveTheWindowResponsive)
{
    const Article ordinary = saveArticle();
    const auto openOrdinary = [&] {
        QElapsedTimer timer;
        timer.start();
        auto screen = open(embedded(ordinary));
        EXPECT_NE(pageOf(*screen), nullptr);
        // Taken before the screen is destroyed, so closing it is not part of the time.
        return timer.elapsed();
    };
    openOrdinary(); // the first page of a run also copies the reader fonts
    const qint64 before = openOrdinary();
    // Saved before the gaps are measured, so that storing the large texts does not count as a
    // stretch.
    std::vector<Article> wide;
    for (int i = 0; i < 10; ++i)
        wide.push_back(await(repository_.saveManual(u"宽表 %1"_s.arg(i), hostile_markdown::wideTable720k())));

    // The longest stretch the UI thread gave no timer its turn.
    EventLoopGaps gaps;
    for (const Article& article : wide) {
        // The workspace opens each in turn, as a reader clicking down the list: the next click
        // comes while this page's build is under way (its page script already lies in the folder).
        auto screen = open(embedded(article));
        const QString script = QFileInfo(*article.contentPath).path() + u"/article-kernel.js"_s;
        // Waits only for the script file and then drops the screen, so the next article opens
        // while work for this one may still be going on.
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(script); }));
    }
    const qint64 after = openOrdinary();
    // A beat after the last open: no stretch goes unmeasured.
    const int beatsBefore = gaps.beats();
    // A stretch is known only when the beat that ends it comes. Waiting for one more beat takes in
    // the last open as well.
    ASSERT_TRUE(waitFor([&] { return gaps.beats() > beatsBefore; }));
    gaps.stop();

    std::cout << "[ timing ] ordinary article: " << before << " ms before, " << after
              << " ms after ten wide tables; longest UI stretch " << gaps.longestMs() << " ms\n";
    EXPECT_LT(gaps.longestMs(), 100);
    // The bound grows with the machine's own speed and leaves some room for chance: 40 ms before
    // allows less than 420 ms after.
    EXPECT_LT(after, before * 3 + 300);
}

// --- the loading cover ---------------------------------------------------------------------------

namespace {

// Draws the cover into an image and compares each pixel with the one in the top left corner. This
// relies on the ring keeping clear of that corner, which it does as long as it is drawn in the
// middle.
bool showsOnlyItsBackground(QWidget& cover)
{
    const QImage image = cover.grab().toImage();
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                return false;
        }
    }
    return true;
}

} // namespace

// A short load should not flash a ring, so the cover starts plain and draws it after a delay. This
// runs in real time, with no clock passed in. Hiding must reset the delay, or a second load would
// show the ring at once.
TEST(ReaderLoadingCoverTest, ItsRingAppearsOnlyOnceTheWaitIsNoticeable)
{
    ReaderLoadingCover cover;
    cover.resize(120, 120);
    cover.show();
    EXPECT_TRUE(showsOnlyItsBackground(cover));
    ASSERT_TRUE(waitFor([&] { return !showsOnlyItsBackground(cover); }));

    // Shown again, it waits again.
    cover.hide();
    cover.show();
    EXPECT_TRUE(showsOnlyItsBackground(cover));
}
