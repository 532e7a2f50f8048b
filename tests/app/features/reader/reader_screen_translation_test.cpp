/*
 * Drives the reader screen's translation from the byline entry, with a scripted chat server
 * standing in for the model and a clock the tests move by hand. A tap reaches the screen as a page
 * message, the screen loads the AI config, the translation service sends blocks and a title to the
 * server, and the result comes back as entry text, toasts, stored files and a rebuilt page. The
 * first suite does this over fake pages. The second repeats the main path over a real web view,
 * where a click in the page starts it. Work is asynchronous, so tests wait for a condition before
 * they check the rest.
 */
#include "account/src/ui/vask_actions_bar.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet.h"
#include "account/src/ui/vask_sheet_host.h"
#include "app/core/platform/reader_web_page.h"
#include "app/core/theme/app_theme.h"
#include "app/features/ai/ai_http.h"
#include "app/features/ai/ai_service.h"
#include "app/features/reader/translation/reader_translation.h"
#include "app/features/reader/translation/translation_service.h"
#include "app/features/reader/translation/translation_store.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/screenshots.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

// Enough Latin letters for the language detector, in five paragraphs.
const QString kLatinArticle = u"# Reading slowly\n\n"
                              u"Reading slowly lets the words settle before the next ones arrive.\n\n"
                              u"Most of what we skim is gone by the evening, and we know it.\n\n"
                              u"A slower pace keeps the thread of an argument in view.\n\n"
                              u"So take the long way through the pages that matter."_s;

// The config is taken by value, so the coroutine owns its copy and later changes to the fixture's
// config do not reach a load already under way.
QCoro::Task<AiConfig> givenConfig(AiConfig config)
{
    co_return config;
}

// The settings sheet as a user closes it without saving.
QCoro::Task<> closedSheet()
{
    co_return;
}

} // namespace

// Holds the chain that a translation runs through: server, network, AI service, translation
// service. These belong to the fixture and not to a screen, which is why a test can close its
// reader and still see a run finish.
class ReaderTranslationTest : public ReaderScreenTest {
protected:
    // The title answer comes wrapped in 「」, as a model may send it. The web view test expects the
    // bare 慢读 in the byline, so the brackets must be gone by then.
    ReaderTranslationTest() { fake_.translate({.titleAnswer = "「慢读」"}); }

    ReaderScreenServices translatingServices()
    {
        ReaderScreenServices given = services();
        // Both callbacks read the fixture when they are called. A test may therefore change
        // `config_` after the screen is open, and the next load sees the new value.
        given.translation = ReaderTranslationServices{.service = &translation_,
                                                      .loadAiConfig = [this] { return givenConfig(config_); },
                                                      .openAiSettings =
                                                          [this](QWidget*) {
                                                              // Counted at the call itself, before the returned
                                                              // task is awaited, so a test can wait on the number.
                                                              ++settingsOpened_;
                                                              return closedSheet();
                                                          }};
        return given;
    }

    // Opens a screen and takes it through its first load. A switch between source and Chinese
    // builds another page, so tests call `load` again after one before they look at the new page.
    std::unique_ptr<ReaderScreen> openTranslating(const Article& article)
    {
        auto screen = std::make_unique<ReaderScreen>(pushed(article), translatingServices());
        screen->resize(900, 680);
        screen->show();
        load(*screen);
        return screen;
    }

    Article saveLatin(const QString& markdown = kLatinArticle)
    {
        return await(repository_.saveManual(u"Why Read Slowly"_s, markdown));
    }

    // The base URL is the fake server's, so requests made with this config land in `fake_`, where
    // the tests count them.
    void giveKey() { config_ = {u"sk-test"_s, fake_.baseUrl(), u"model-x"_s, AiProtocol::openaiCompatible}; }

    // Reads the toast through its accessible name. With no toast the result is an empty string,
    // which is what the test of a closed reader compares with.
    QString toastText() const
    {
        QWidget* toast = toast_.visibleToast();
        return toast ? toast->accessibleName() : QString();
    }

    // Reads the HTML file the screen prepared, not the live page, so scripts run later do not show
    // here. The path changes with the prepared page: call this after the switch being checked.
    static QString renderedPage(const ReaderScreen& screen)
    {
        QFile file(screen.preparedPage().renderHtmlPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The page's "translateTap" message.
    void tapEntry(ReaderScreen& screen) { post(*pageOf(screen), {{"type", "translateTap"}}); }

    // Title requests go to the same server and would blur the count. A run that sends one title
    // request and one batch of five blocks counts as 1 here.
    size_t blockRequests() const
    {
        size_t count = 0;
        for (const RecordedRequest& request : fake_.requests())
            count += FakeChatServer::isTitleRequest(request) ? 0 : 1;
        return count;
    }

    FakeChatServer fake_;
    // Declaration order matters from here on: `ai_` is built from `network_` and `translation_`
    // from `ai_`. Members are destroyed in reverse, so the users go before what they use.
    QNetworkAccessManager network_;
    AiService ai_{network_};
    // Five seconds is longer than the slowest answer scripted in these tests, 2500 ms.
    TranslationService translation_{ai_, {.silence = std::chrono::seconds(5)}};
    // Empty at the start, which is the state without a key. Tests that need a run call `giveKey`
    // first.
    AiConfig config_{};
    int settingsOpened_ = 0;
};

TEST_F(ReaderTranslationTest, ALatinArticleOffersTheEntryAndAChineseOneDoesNot)
{
    auto latin = openTranslating(saveLatin());
    EXPECT_EQ(latin->tools().translation->bylineTranslateEntry(), u"翻译全文"_s);
    EXPECT_TRUE(renderedPage(*latin).contains(u"orlo-byline-translate-btn"_s));
    EXPECT_TRUE(renderedPage(*latin).contains(u"翻译全文"_s));

    auto chinese = openTranslating(saveArticle());
    // No entry is `nullopt`, not an empty label, and the button is then left out of the HTML as
    // well.
    EXPECT_EQ(chinese->tools().translation->bylineTranslateEntry(), std::nullopt);
    EXPECT_FALSE(renderedPage(*chinese).contains(u"orlo-byline-translate-btn"_s));
}

TEST_F(ReaderTranslationTest, WithoutAKeyATapOpensTheSettingsAndSendsNothing)
{
    auto screen = openTranslating(saveLatin());
    tapEntry(*screen);

    // The config is loaded asynchronously, so the tap returns before the settings are asked for.
    // The checks below hold only after this wait.
    ASSERT_TRUE(waitFor([&] { return settingsOpened_ == 1; }));
    EXPECT_EQ(toastText(), u"翻译用你自己的 AI Key · 先去配置"_s);
    EXPECT_FALSE(screen->tools().translation->translating());
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(ReaderTranslationTest, ARunCountsUpThenShowsChineseAndSwitchesWithoutRequests)
{
    giveKey();
    const Article article = saveLatin();
    auto screen = openTranslating(article);
    // A plain pointer to the page that is open before the run. It is good only until the Chinese
    // page replaces it.
    FakeReaderBridge* page = pageOf(*screen);
    tapEntry(*screen);

    // The old page goes once the Chinese one is built: read its scripts while it is the reader's.
    QStringList entryTexts;
    // Taken after the screen has its page, so any higher count later means that another page was
    // built.
    const int made = bridges_.createdCount();
    ASSERT_TRUE(waitFor([&] {
        // The counts and the pointer are compared before `page` is used, because it may be gone
        // once a newer page exists. The last texts read while it was current stay in `entryTexts`.
        if (bridges_.createdCount() == made && bridges_.latest() == page)
            entryTexts = page->scriptsStartingWith(u"var el=document.getElementById("_s);
        return bridges_.createdCount() > made && screen->bridge();
    }));
    // The heading and four paragraphs make five blocks. They travel in a single request, so the
    // count goes from 0/5 straight to 5/5 with no step between.
    EXPECT_EQ(
        entryTexts,
        QStringList(
            {u"var el=document.getElementById(\"orlo-byline-translate-btn\");if(el)el.textContent=\"翻译中 0/5\";"_s,
             u"var el=document.getElementById(\"orlo-byline-translate-btn\");if(el)el.textContent=\"翻译中 5/5\";"_s}));
    EXPECT_EQ(toastText(), u"翻译完成"_s);
    load(*screen);
    EXPECT_FALSE(screen->tools().translation->translating());
    EXPECT_EQ(screen->tools().translation->bylineTranslateEntry(), u"切回原文"_s);
    EXPECT_TRUE(renderedPage(*screen).contains(u"译文：Reading slowly lets"_s));
    EXPECT_TRUE(renderedPage(*screen).contains(u"慢读"_s)); // the translated title in the header
    const QString folder = screen->preparedPage().articleFolder;
    EXPECT_TRUE(TranslationStore::loadBlocking(folder)->prefersZh());
    // Title requests are included in this total, so the comparison after the two switches would
    // catch a repeated title request as well as repeated blocks.
    const size_t sent = fake_.requests().size();
    EXPECT_EQ(blockRequests(), 1u);

    // "切回原文", then "中文阅读": only the view changes.
    tapEntry(*screen);
    // The flag belongs to the prepared page, so it turns only when the page for the other view is
    // ready. Loading before that would act on the old one.
    ASSERT_TRUE(waitFor([&] { return !screen->preparedPage().translation.showingTranslation; }));
    load(*screen);
    EXPECT_EQ(screen->tools().translation->bylineTranslateEntry(), u"中文阅读"_s);
    EXPECT_FALSE(TranslationStore::loadBlocking(folder)->prefersZh());
    tapEntry(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->preparedPage().translation.showingTranslation; }));
    load(*screen);
    EXPECT_EQ(fake_.requests().size(), sent);

    // A highlight taken on the Chinese text shows only there; reopening keeps the last view.
    Highlight onChinese;
    // The fake translations start with 译文, as the rendered page above shows, so this quote can be
    // found in the Chinese text.
    onChinese.quote = u"译文"_s;
    onChinese.createdAt = clock_.now();
    onChinese.anchorLang = HighlightAnchorLang::Zh;
    const Highlight stored = await(annotationStore_.addHighlight(article.id, onChinese));
    // The reader goes first and pending writes are then let through, so the reopened one reads the
    // view and highlight from storage in their final state.
    screen.reset();
    waitForWrites();
    auto reopened = openTranslating(article);
    EXPECT_TRUE(reopened->preparedPage().translation.showingTranslation);
    EXPECT_TRUE(
        pageOf(*reopened)->scriptsStartingWith(u"window.loadArticle("_s).join(QString()).contains(stored.id));
    tapEntry(*reopened);
    ASSERT_TRUE(waitFor([&] { return !reopened->preparedPage().translation.showingTranslation; }));
    FakeReaderBridge* source = load(*reopened);
    // The source page is handed its article without the Chinese highlight: its id is absent from
    // the load script, not just hidden in the page.
    EXPECT_FALSE(source->scriptsStartingWith(u"window.loadArticle("_s).join(QString()).contains(stored.id));
}

TEST_F(ReaderTranslationTest, ChineseHighlightsAskBeforeARunAndCancelChangesNothing)
{
    giveKey();
    const Article article = saveLatin();
    Highlight onChinese;
    onChinese.quote = u"旧译文"_s;
    onChinese.createdAt = clock_.now();
    onChinese.anchorLang = HighlightAnchorLang::Zh;
    await(annotationStore_.addHighlight(article.id, onChinese));
    auto screen = openTranslating(article);
    tapEntry(*screen);

    VaskSheetHost* host = nullptr;
    // The sheet appears some turns after the tap. The lambda stores the host it finds, so `host`
    // is set whenever the wait succeeds.
    ASSERT_TRUE(waitFor([&] { return (host = VaskSheetHost::topmost(screen->window())) != nullptr; }));
    ASSERT_EQ(host->sheet()->actionsBar()->dangerButton()->text(), u"重翻"_s);
    // Cancel is the first secondary button; the danger button checked above would start the run.
    QTest::mouseClick(host->sheet()->actionsBar()->secondaryButtons().first(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return VaskSheetHost::topmost(screen->window()) == nullptr; }));
    // The next checks are that nothing happened. Work queued by the closing sheet must run first,
    // or they would pass too early.
    waitForPostedEvents();
    EXPECT_FALSE(screen->tools().translation->translating());
    EXPECT_TRUE(fake_.requests().empty());
    EXPECT_EQ(screen->tools().translation->bylineTranslateEntry(), u"翻译全文"_s);
}

TEST_F(ReaderTranslationTest, AnIncompleteRunSaysWhatIsMissingAndTheNextTapSendsOnlyThat)
{
    giveKey();
    // One of the five blocks is left out of two answers. That lets the first run end with a gap,
    // while the second tap can still complete the article.
    fake_.translate({.drop = {"Most of what"}, .dropTimes = 2});
    auto screen = openTranslating(saveLatin());
    FakeReaderBridge* page = pageOf(*screen);
    tapEntry(*screen);

    const QString told =
        u"1 段没翻成："_s + TranslationOutcome::kBlocksLeftOut + u"\n已存进度，再点一次只补缺失"_s;
    ASSERT_TRUE(waitFor([&] { return toastText() == told; }));
    // A failure: its mark, and time to read it well past a success's 1.4 s.
    EXPECT_FALSE(toast_.visibleToastShowsCheckMark());
    // After 4 s the message must still stand. The second advance is a whole reading time, so the
    // sum is past its end whatever that time comes to.
    clock_.advance(std::chrono::milliseconds(4000));
    EXPECT_EQ(toastText(), told);
    clock_.advance(toastReadingTime(told));
    EXPECT_EQ(toast_.visibleToast(), nullptr);
    // The toast can show before the run has wound up, so the entry's final script is read only
    // after this wait.
    ASSERT_TRUE(waitFor([&] { return !screen->tools().translation->translating(); }));
    // `page` is still the open page here: an incomplete run leaves the source view in place and
    // only resets the entry's text.
    EXPECT_EQ(
        page->scripts().last(),
        u"var el=document.getElementById(\"orlo-byline-translate-btn\");if(el)el.textContent=\"翻译全文\";"_s);
    EXPECT_FALSE(screen->preparedPage().translation.showingTranslation);

    tapEntry(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->preparedPage().translation.showingTranslation; }));
    const std::vector<RecordedRequest> requests = fake_.requests();
    // The four blocks already translated came from the saved progress; only the missing paragraph
    // is sent again.
    EXPECT_EQ(FakeChatServer::blocksSent(requests.back()),
              (std::vector<std::string>{"Most of what we skim is gone by the evening, and we know it."}));
}

TEST_F(ReaderTranslationTest, ARunWhoseRequestsFailSaysWhy)
{
    giveKey();
    // The same 401 answers whatever is asked, so none of the five blocks gets through and the
    // count in the message is 5.
    fake_.scriptAll(FakeChatReply::whole(401, R"({"error":{"message":"invalid api key"}})"));
    auto screen = openTranslating(saveLatin());
    tapEntry(*screen);

    // Waits for a part of the message and compares the whole afterwards, so a wrong reason shows
    // as a text difference and not as a timeout.
    ASSERT_TRUE(waitFor([&] { return toastText().contains(u"段没翻成"_s); }));
    EXPECT_EQ(toastText(), u"5 段没翻成："_s + aiFailureSentence(AiFailureCause::wrongKey) +
                               u"\n已存进度，再点一次只补缺失"_s);
    EXPECT_FALSE(toast_.visibleToastShowsCheckMark());
}

TEST_F(ReaderTranslationTest, NothingToTranslateIsSaidAndNothingWritten)
{
    giveKey();
    // A code block and an image hold no text to translate, and too few letters for the language to
    // be recognised.
    const Article article = saveLatin(u"```\ncode only\n```\n\n![](images/a.png)"_s);
    // The page build stored "unknown"; say it is Latin, as a meta from another device might.
    auto screen = openTranslating(article);
    const QString folder = screen->preparedPage().articleFolder;
    TranslationStore::saveBlocking(folder, TranslationMeta().copyWith({.language = u"latin"_s}));
    // The open screen has already settled its entry from the old meta. A new one must be built for
    // the stored language to count.
    screen.reset();
    screen = openTranslating(article);
    ASSERT_EQ(screen->tools().translation->bylineTranslateEntry(), u"翻译全文"_s);
    tapEntry(*screen);

    ASSERT_TRUE(waitFor([&] { return toastText() == u"这篇没有可翻译的正文"_s; }));
    ASSERT_TRUE(waitFor([&] { return !screen->tools().translation->translating(); }));
    EXPECT_TRUE(fake_.requests().empty());
    EXPECT_FALSE(QFile::exists(TranslationStore::zhPath(folder)));
}

TEST_F(ReaderTranslationTest, AReaderClosedMidRunSaysNothingAndReopensOnTheSource)
{
    giveKey();
    // The delay keeps a request in flight long enough for the reader to be closed in the middle of
    // the run.
    fake_.translate({.titleAnswer = "慢读", .delay = std::chrono::milliseconds(300)});
    const Article article = saveLatin();
    auto screen = openTranslating(article);
    const QString folder = screen->preparedPage().articleFolder;
    tapEntry(*screen);
    ASSERT_TRUE(waitFor([&] { return fake_.inFlight() > 0; }));
    screen.reset();

    // The screen is gone by now, so this file can only come from the run carrying on without it.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(TranslationStore::zhPath(folder)); }));
    waitForWrites();
    EXPECT_EQ(toastText(), QString());
    auto reopened = openTranslating(article);
    EXPECT_FALSE(reopened->preparedPage().translation.showingTranslation);
    // The translation is there but was never shown, so the view stays on the source and the entry
    // offers to switch, not to translate.
    EXPECT_EQ(reopened->tools().translation->bylineTranslateEntry(), u"中文阅读"_s);
}

TEST_F(ReaderTranslationTest, TheChineseViewWithoutATitleFetchesOneOnlyWithAKey)
{
    giveKey();
    const Article article = saveLatin();
    auto screen = openTranslating(article);
    tapEntry(*screen);
    // A full run is needed first: the title is fetched on its own only for an article that already
    // opens in Chinese.
    ASSERT_TRUE(waitFor([&] { return screen->preparedPage().translation.showingTranslation; }));
    load(*screen);
    const QString folder = screen->preparedPage().articleFolder;
    screen.reset();
    // Blanks just the title and keeps the rest of the meta, including the preference for Chinese.
    // Done with the reader closed, so no open screen holds the older meta.
    TranslationStore::saveBlocking(
        folder, TranslationStore::loadBlocking(folder)->copyWith({.translatedTitle = QString()}));

    // No key: nothing asked, the page keeps the source title.
    config_ = {};
    const size_t before = fake_.requests().size();
    auto keyless = openTranslating(article);
    ASSERT_TRUE(keyless->preparedPage().translation.showingTranslation);
    // Gives an unwanted title request the chance to go out before the totals are compared.
    waitForWrites();
    EXPECT_EQ(fake_.requests().size(), before);
    keyless.reset();

    giveKey();
    // Another pair of quotation marks, 『』, which must be stripped too: the script and the stored
    // title below hold the bare 慢读之道.
    fake_.translate({.titleAnswer = "『慢读之道』"});
    auto probed = openTranslating(article);
    FakeReaderBridge* page = pageOf(*probed);
    const QString script =
        u"var el=document.querySelector(\".byline-title\");if(el)el.textContent=\"慢读之道\";"
        u"document.title=\"慢读之道\";"_s;
    ASSERT_TRUE(waitFor([&] { return page->scripts().contains(script); }));
    EXPECT_EQ(TranslationStore::loadBlocking(folder)->translatedTitle, u"慢读之道"_s);
}

// The same over the real web view and page: the entry's script reaches the page's element, and a
// click on it starts the run.
class ReaderTranslationWebViewTest : public ReaderTranslationTest {
protected:
    // The pool outlives the single test, so views can be reused from one to the next. It is
    // released with the suite, not at program exit.
    static void SetUpTestSuite() { pool_ = std::make_unique<ReaderWebViewPool>(); }
    static void TearDownTestSuite() { pool_.reset(); }

    // Same services as the fake suite, with only the bridge factory replaced. The checks inside
    // are EXPECT because gtest's ASSERT needs a function that returns void, so a caller gets the
    // screen even after a failed wait.
    std::unique_ptr<ReaderScreen> openInWebView(const Article& article)
    {
        ReaderScreenServices real = translatingServices();
        real.bridgeFactory = webViewReaderBridges(*pool_);
        auto screen = std::make_unique<ReaderScreen>(pushed(article), real);
        screen->resize(900, 680);
        screen->move(0, 0);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }, std::chrono::seconds(30)));
        return screen;
    }

    QString evaluate(ReaderScreen& screen, const QString& expression)
    {
        auto* view = qobject_cast<QWebEngineView*>(screen.pageView());
        if (!view)
            return {};
        // Shared with the callback, which may still arrive after the wait has given up and this
        // function has returned. The optional tells "no answer yet" from an answer that is empty.
        auto result = std::make_shared<std::optional<QVariant>>();
        // World 0 is the page's own script world, so the expression sees the same globals as the
        // page's scripts.
        view->page()->runJavaScript(expression, 0, [result](const QVariant& value) { *result = value; });
        if (!waitFor([&] { return result->has_value(); }))
            return {};
        return result->value_or(QVariant()).toString();
    }

    QString entryText(ReaderScreen& screen)
    {
        return evaluate(screen, u"document.getElementById('orlo-byline-translate-btn').textContent"_s);
    }

    void click(ReaderScreen& screen)
    {
        // `click()` yields nothing, so the comma expression returns a string instead. The page's
        // click handlers have run by the time the answer is back.
        evaluate(screen, u"document.getElementById('orlo-byline-translate-btn').click(), 'ok'"_s);
    }

    static inline std::unique_ptr<ReaderWebViewPool> pool_;
};

TEST_F(ReaderTranslationWebViewTest, AClickOnTheEntryRunsAndThePageFollows)
{
    giveKey();
    // Without the delay the run could pass 0/5 between two polls and the wait below would miss it.
    fake_.translate({.titleAnswer = "「慢读」", .delay = std::chrono::milliseconds(300)});
    auto screen = openInWebView(saveLatin());
    EXPECT_EQ(entryText(*screen), u"翻译全文"_s);

    click(*screen);
    ASSERT_TRUE(waitFor([&] { return entryText(*screen) == u"翻译中 0/5"_s; }));
    ASSERT_TRUE(waitFor(
        [&] {
            // All three are needed: the prepared page turns first, the view then loads it, and the
            // entry's text shows that the new document is the one answering.
            return screen->preparedPage().translation.showingTranslation && !screen->isLoading() &&
                   entryText(*screen) == u"切回原文"_s;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(evaluate(*screen, u"document.querySelector('.byline-title').textContent"_s), u"慢读"_s);
    EXPECT_TRUE(evaluate(*screen, u"document.body.textContent"_s).contains(u"译文：Reading slowly lets"_s));
}

// Pictures of the byline entry in its states and of the re-translate sheet, in warm paper and
// night, for a person to look at: taken only when LUMORA_SCREENSHOT_DIR names a folder.
TEST_F(ReaderTranslationWebViewTest, Screenshots)
{
    const Screenshots shots(std::chrono::milliseconds(500));
    if (!shots.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    std::unique_ptr<ReaderScreen> screen;
    // The window as drawn, not the screen: see `Screenshots::ofWidget`.
    const auto shoot = [&](const QString& name) {
        shots.ofWidget(*screen->window(), name);
    };
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString name = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        theme_.setTheme(paper);
        // Long enough to take the picture of the running state before the answers arrive.
        fake_.translate({.titleAnswer = "慢读", .delay = std::chrono::milliseconds(2500)});
        const Article article = saveLatin();
        screen = openInWebView(article);
        shoot(u"translate-entry-offered-"_s + name);
        // The round before left a key behind, so it is cleared again to reach the settings.
        config_ = {};
        click(*screen);
        ASSERT_TRUE(waitFor([&] { return settingsOpened_ > 0; }));
        shoot(u"translate-no-key-"_s + name);
        settingsOpened_ = 0;
        giveKey();
        click(*screen);
        ASSERT_TRUE(waitFor([&] { return entryText(*screen).startsWith(u"翻译中"_s); }));
        shoot(u"translate-entry-running-"_s + name);
        ASSERT_TRUE(waitFor(
            [&] {
                return screen->preparedPage().translation.showingTranslation && !screen->isLoading() &&
                       entryText(*screen) == u"切回原文"_s;
            },
            std::chrono::seconds(30)));
        shoot(u"translate-entry-chinese-"_s + name);

        Highlight onChinese;
        onChinese.quote = u"译文"_s;
        onChinese.createdAt = clock_.now();
        onChinese.anchorLang = HighlightAnchorLang::Zh;
        await(annotationStore_.addHighlight(article.id, onChinese));
        // With the Chinese text gone but a Chinese highlight kept, a click asks about translating
        // again instead of switching the view.
        QFile::remove(TranslationStore::zhPath(screen->preparedPage().articleFolder));
        screen.reset();
        waitForWrites();
        screen = openInWebView(article);
        // The window's palette, as the app shell sets it for the paper theme: the sheet kit draws
        // by it.
        screen->setPalette(AppTheme::forPaperTheme(paper).palette());
        click(*screen);
        ASSERT_TRUE(waitFor([&] { return VaskSheetHost::topmost(screen->window()) != nullptr; }));
        shoot(u"translate-sheet-"_s + name);
        QTest::mouseClick(
            VaskSheetHost::topmost(screen->window())->sheet()->actionsBar()->secondaryButtons().first(),
            Qt::LeftButton);
        // The sheet must be gone before the next round replaces the screen it sits on.
        waitFor([&] { return VaskSheetHost::topmost(screen->window()) == nullptr; });
    }
}
