// The phone library's answer to saves: saving cards, the filter switch, the outcome toasts, the
// capture prompt one at a time, the clipboard banner and the stale-article card.

#include "account/src/async/detached_task.h"
#include "app/features/shell/phone/library_list_model.h"
#include "app/features/shell/phone/library_screen_parts.h"
#include "tests/app/features/shell/phone_fixture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

class LibrarySaveProgressTest : public PhoneTest {
protected:
    // Reads the rows the list would show, not the pending urls, so a save that is followed but
    // hidden by the filter doesn't appear here.
    QStringList savingUrls()
    {
        QStringList urls;
        for (const LibraryRow& row : state().view().rows) {
            if (row.kind == LibraryRow::Kind::saving)
                urls.append(row.url);
        }
        return urls;
    }
};

} // namespace

TEST_F(LibrarySaveProgressTest, ASavedUrlShowsItsSavingCardThenItsCardAndToasts)
{
    const std::string url = "https://news.example/post";
    // The reply is held back for 400 ms so that the saving card stays long enough for the polling
    // below to see it.
    parser_.script(url, FakeParseReply::json({{"code", 0},
                                              {"msg", "ok"},
                                              {"data",
                                               {{"source", "generic"},
                                                {"content", "# 标题\n\n正文一段。"},
                                                {"title", "新文章"},
                                                {"author", ""},
                                                {"publishTime", ""}}}})
                            .after(std::chrono::milliseconds(400)));
    makeShell();
    EXPECT_EQ(library().statusView()->kind(), LibraryStatusView::Kind::emptyLibrary);

    // The save starts from the event loop, once the wait below lets it run. With the window as
    // context, the timer's call is dropped if the window goes first.
    QTimer::singleShot(0, &window_, [this, url] {
        // The coroutine lambda captures nothing and takes the repository and url as parameters.
        // Parameters are kept in the coroutine's frame, while captures would die with the
        // temporary lambda at its first suspension.
        startDetached(
            [](ArticleRepository* repository, QString url) -> QCoro::Task<> {
                QCoro::Task<Article> saving = repository->saveFromUrl(url);
                co_await std::move(saving);
            }(&repository_, QString::fromStdString(url)),
            u"test"_s);
    });
    ASSERT_TRUE(waitFor([this] { return !savingUrls().isEmpty(); }));
    EXPECT_TRUE(library().listShown()) << "the saving card stands in the empty library";
    ASSERT_TRUE(waitFor([this] { return toastText() == u"已存进手机"_s; }, std::chrono::seconds(10)));
    waitUntilQuiet();
    // Once all is quiet the card must have given way to one article, not stand beside it.
    EXPECT_TRUE(savingUrls().isEmpty());
    ASSERT_EQ(state().view().visible.size(), 1);
    EXPECT_EQ(state().view().visible[0].title, u"新文章"_s);
}

TEST_F(LibrarySaveProgressTest, ASaveUnderStarredSwitchesToUnreadAndLogsItRecentStays)
{
    insert(articleRow(u"a"_s));
    makeShell();
    // Each case gives the filter before the save, the filter expected after it, and whether the
    // saving card shows. Only starred is left for another filter; recent stays but hides the card.
    struct Case {
        LibraryFilter from;
        LibraryFilter to;
        bool cardShown;
    };
    // Counted from the table: starred to unread adds 1 and the other two add nothing, so one log
    // entry is expected. The setFilter calls in the loop must therefore not be logged as automatic
    // switches.
    int switches = 0;
    for (const Case& c : {Case{LibraryFilter::starred, LibraryFilter::unread, true},
                          Case{LibraryFilter::recent, LibraryFilter::recent, false},
                          Case{LibraryFilter::all, LibraryFilter::all, true}}) {
        state().setFilter(c.from);
        // A url of its own for each case keeps one case's card from answering for another.
        const QString url = u"https://new.example/"_s + libraryFilterName(c.from);
        push(saveEvent(url, SavePhase::Parsing));
        EXPECT_EQ(state().filter(), c.to) << libraryFilterName(c.from).toStdString();
        EXPECT_EQ(savingUrls().contains(url), c.cardShown) << libraryFilterName(c.from).toStdString();
        if (c.from != c.to)
            ++switches;
        // Ends the save, so the next case starts with nothing pending. The toast is expected under
        // recent too, where no card was shown.
        push(saveEvent(url, SavePhase::Failed));
        EXPECT_EQ(toastText(), u"保存失败，请稍后重试"_s);
        EXPECT_FALSE(toast_.visibleToastShowsCheckMark());
        EXPECT_TRUE(state().pendingUrls().isEmpty());
    }
    const auto logged = behaviors("library_filter_auto_switch");
    ASSERT_EQ(int(logged.size()), switches);
    EXPECT_EQ(logged[0]["input"]["from"], "starred");
    EXPECT_EQ(logged[0]["input"]["to"], "unread");
}

TEST_F(LibrarySaveProgressTest, OutcomeToastsSayWhatHappenedAndOnlyForSavesStartedHere)
{
    ArticleRow first = articleRow(u"dup"_s);
    // A fixed local date and time, because the duplicate toast names the day: 5 March gives 3月5日.
    first.savedAt = QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch();
    insert(first);
    insert(articleRow(u"back"_s));
    insert(articleRow(u"elsewhere"_s));
    makeShell();

    // No Parsing event comes first, yet a duplicate still gets its toast, unlike the Done event
    // for "elsewhere" below.
    push(saveEvent(u"https://example.com/dup"_s, SavePhase::Duplicate, stored(u"dup"_s)));
    EXPECT_EQ(toastText(), u"已在库中（3月5日存过），未重复收藏"_s);
    EXPECT_TRUE(state().pendingUrls().isEmpty()) << "a duplicate brings no card";

    // Clears the last toast, so its text can't be mistaken for the next outcome.
    toast_.show(nullptr, {});
    push(saveEvent(u"https://example.com/back"_s, SavePhase::Parsing));
    // The closing true marks the article as restored, which picks this wording over the plain
    // 已存进手机 that the last case gets without it.
    push(saveEvent(u"https://example.com/back"_s, SavePhase::Done, stored(u"back"_s), std::nullopt, true));
    EXPECT_EQ(toastText(), u"已在回收站找到，已恢复原文与划线"_s);

    toast_.show(nullptr, {});
    push(saveEvent(u"https://example.com/elsewhere"_s, SavePhase::Done, stored(u"elsewhere"_s)));
    EXPECT_EQ(toastText(), QString()) << "a save started before this screen existed";

    // A load that finds the article takes its card away before the outcome arrives.
    push(saveEvent(u"https://example.com/raced"_s, SavePhase::Parsing));
    // The row is put in beneath the screen, so a reload has to be started by hand before the state
    // can match it to the pending url.
    insert(articleRow(u"raced"_s));
    state().startReload();
    waitUntilQuiet();
    EXPECT_TRUE(state().pendingUrls().isEmpty());
    // The url is no longer pending here, yet the toast is still due, so having seen a save start
    // must be remembered apart from the pending urls.
    push(saveEvent(u"https://example.com/raced"_s, SavePhase::Done, stored(u"raced"_s)));
    EXPECT_EQ(toastText(), u"已存进手机"_s) << "the outcome of a save seen starting here";
}

TEST_F(LibrarySaveProgressTest, ASecondCapturePromptToastsInsteadOfOpeningAnotherSheet)
{
    ArticleRow bare = articleRow(u"bare"_s);
    // Without a content path the finished save counts as a bare link, which brings the capture
    // prompt instead of the success toast.
    bare.contentPath = std::nullopt;
    insert(bare);
    makeShell();
    const Article article = stored(u"bare"_s);
    // Both events carry the article's own url, so the Done is matched to the save that started
    // here.
    push(saveEvent(article.url, SavePhase::Parsing));
    push(saveEvent(article.url, SavePhase::Done, article));
    ASSERT_TRUE(waitFor([] { return visibleButton(u"用内置浏览器抓取"_s) != nullptr; }));
    EXPECT_TRUE(state().capturePromptOpen());
    EXPECT_EQ(toastText(), QString()) << "the prompt stands in for 已存进手机";

    // Asked for while the first sheet is still open, this call has to finish with a toast. If it
    // waited for an answer, runTask would not return, since the button is clicked only afterwards.
    runTask(state().promptCaptureFallback(article, u"refetch"_s));
    EXPECT_EQ(toastText(), u"链接已存，正文抓取失败"_s);
    EXPECT_FALSE(toast_.visibleToastShowsCheckMark()) << "a failure is no success";

    QTest::mouseClick(visibleButton(u"用内置浏览器抓取"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return !state().capturePromptOpen(); }));
    EXPECT_EQ(opened_, QStringList{u"original:bare:capture"_s});
    const auto shown = behaviors("capture_prompt_shown");
    // Just one prompt is logged, and its surface is "save": the refused "refetch" request leaves
    // no entry. The first sheet still works and opens the original page for capture.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["input"]["surface"], "save");
    EXPECT_EQ(behaviors("capture_fallback_accepted").size(), 1u);
}

TEST_F(LibrarySaveProgressTest, TheClipboardBannerSavesOrIgnoresTheOfferedLink)
{
    makeShell();
    LibraryClipboardBanner& banner = *library().clipboardBanner();
    EXPECT_FALSE(banner.isVisible());

    clock_.advance(std::chrono::minutes(2));
    QGuiApplication::clipboard()->setText(u"https://offer.example/a"_s);
    // runTask sees the check through, and the wait after it lets the screen take up the offer.
    runTask(inbox_.checkClipboard());
    waitUntilQuiet();
    ASSERT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.offeredUrl(), u"https://offer.example/a"_s);

    QTest::mouseClick(banner.dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(banner.isVisible());
    runTask(inbox_.checkClipboard());
    waitUntilQuiet();
    EXPECT_FALSE(banner.isVisible()) << "an ignored link is not offered again";

    clock_.advance(std::chrono::minutes(2));
    // A second link is needed, as the first has been dismissed and must not be offered again.
    QGuiApplication::clipboard()->setText(u"https://offer.example/b"_s);
    runTask(inbox_.checkClipboard());
    waitUntilQuiet();
    ASSERT_TRUE(banner.isVisible());
    QTest::mouseClick(banner.saveButton(), Qt::LeftButton);
    // The banner goes at the click, without waiting for the save's outcome.
    EXPECT_FALSE(banner.isVisible());
    // The unknown page ends as a bare link: its saving card goes and the capture prompt follows.
    ASSERT_TRUE(waitFor([] { return visibleButton(u"先不了"_s) != nullptr; }, std::chrono::seconds(10)));
    QTest::mouseClick(visibleButton(u"先不了"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return !state().capturePromptOpen(); }));
    waitUntilQuiet();
    // Turning down the capture keeps the bare link as an article. The count of one also shows that
    // the dismissed link was never stored.
    ASSERT_EQ(state().view().visible.size(), 1);
    EXPECT_EQ(state().view().visible[0].url, u"https://offer.example/b"_s);
}

TEST_F(LibrarySaveProgressTest, TheStaleCardAtFourteenDaysNotJustBeforeNorWithTheSettingOff)
{
    // The age is in minutes: 13 × 1440 + 23 × 60 = 20100, one hour short of the 20160 that make
    // fourteen days.
    ArticleRow almost = articleRow(u"almost"_s, 13 * 24 * 60 + 23 * 60);
    insert(almost);
    insert(articleRow(u"fresh"_s));
    makeShell();
    EXPECT_EQ(state().staleArticle(), std::nullopt);

    // Exactly 20160 minutes, so the limit itself already counts as stale.
    insert(articleRow(u"old"_s, 14 * 24 * 60));
    state().startReload();
    waitUntilQuiet();
    ASSERT_TRUE(state().staleArticle().has_value());
    EXPECT_EQ(state().staleArticle()->id, u"old"_s);
    // The stale card takes row 0, above the articles, which is why the tap below aims at that row.
    EXPECT_EQ(library().model()->rowAt(0).kind, LibraryRow::Kind::stale);

    // A tap on the card opens its article.
    tap(0);
    ASSERT_TRUE(waitFor([this] { return opened_ == QStringList{u"old"_s}; }));

    // No reload follows: the setting alone must drop the card at once and let an article move up
    // to row 0.
    settings_.setStale(false);
    EXPECT_EQ(state().staleArticle(), std::nullopt);
    EXPECT_EQ(library().model()->rowAt(0).kind, LibraryRow::Kind::article);
}
