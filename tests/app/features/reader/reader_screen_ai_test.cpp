// The reader with its AI sheets over a real database and the fake chat service: "AI解读" on a
// selection streams the explanation and stores the conversation on one query anchor, "继续追问"
// reopens it without a request, the byline's "AI导读" streams an outline that the reader keeps and
// saves as an article note, and no key leads through the settings sheet.

#include "account/src/services/secure_store.h"
#include "app/features/ai/ai_service.h"
#include "app/features/reader/ai/article_outline_sheet.h"
#include "app/features/reader/ai/reader_ai.h"
#include "app/features/reader/ai/reader_ai_sheet.h"
#include "app/features/reader/ai/reader_assistant.h"
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes/reader_note_panel.h"
#include "app/features/reader/notes/reader_note_panel_cards.h"
#include "app/features/reader/notes/reader_note_panel_controller.h"
#include "app/features/reader/notes/reader_notes.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/selection/reader_selection_bubble.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/features/settings/ai_settings_sheet.h"
#include "app/features/settings/settings_controller.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/screenshots.h"
#include "tests/support/task_runner.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Adds what the AI sheets need to the reader fixture: a settings controller over an in-memory
// secure store, a chat server that replays scripted replies, and the AI service. A test scripts
// its replies, opens a reader through openWithAi, plays the page by posting messages, and then
// checks the sheet, the database and the number of requests the server got.
class ReaderScreenAiTest : public ReaderScreenTest {
protected:
    // Settings load asynchronously, so each test starts only once they are there. The check is an
    // EXPECT because gtest's ASSERT macros return from the function, which a constructor does not
    // allow.
    ReaderScreenAiTest()
    {
        EXPECT_TRUE(waitFor([this] { return settings_.isLoaded(); }));
    }

    // Points the AI configuration at the fake server, so that a request made after this lands in
    // fake_.requests(). The task is run before the test goes on. Tests about a missing key leave
    // this call out or make it late.
    void setKey(const QString& key = u"sk-fake-1234"_s)
    {
        runTask(settings_.setAiConfig(key, fake_.baseUrl() + u"/v1"_s, u"model-x"_s,
                                      AiProtocol::openaiCompatible));
    }

    // Opens a loaded reader like openLoaded of the base, but with the note and AI sheets filled
    // in, since services() hands over an empty set of sheets. The slots hold pointers to members
    // of this fixture, so the screen must go before the fixture does.
    std::unique_ptr<ReaderScreen> openWithAi(const Article& article)
    {
        ReaderScreenServices withAi = services();
        ReaderScreenSheets sheets;
        fillReaderNoteSlots(sheets);
        // The settings go in as a function rather than a pointer, so the reader asks for them when
        // it needs them.
        fillReaderAiSlots(sheets, {.ai = &ai_,
                                   .settings = [this] { return &settings_; },
                                   .annotationStore = &annotationStore_,
                                   .clock = &clock_,
                                   .toast = &toast_});
        withAi.sheets = sheets;
        auto screen = std::make_unique<ReaderScreen>(pushed(article), std::move(withAi));
        screen->resize(900, 680);
        screen->show();
        load(*screen);
        return screen;
    }

    // Plays the page reporting a selection. The numbers agree with each other: left 100 plus width
    // 160 gives the end point's x of 260, top 300 plus height 24 gives y 324, and offsets 7 to 11
    // span the four selected characters.
    void select(ReaderScreen& screen, FakeReaderBridge& page)
    {
        post(page, {{"type", "selection"},
                    {"text", "慢一点读"},
                    {"rect", {{"left", 100}, {"top", 300}, {"width", 160}, {"height", 24}}},
                    {"startPoint", {{"x", 100}, {"y", 324}, {"lineHeight", 24}}},
                    {"endPoint", {{"x", 260}, {"y", 324}, {"lineHeight", 24}}},
                    {"prefix", "讲为什么要"},
                    {"suffix", "。"},
                    {"startPos", {{"block", 1}, {"offset", 7}}},
                    {"endPos", {{"block", 1}, {"offset", 11}}}});
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(screen.tools().selection->selection().has_value());
    }

    // Takes the result of a lookup as it is: a null widget fails the check here instead of
    // crashing in the click. Events are delivered before the click so that pending layout and
    // deletion are done, and after it so that queued reactions have run.
    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitForPostedEvents());
        QTest::mouseClick(widget, Qt::LeftButton);
        waitForPostedEvents();
    }

    // The answer action of the sheet with this label.
    static QAbstractButton* action(QWidget* sheet, const QString& label)
    {
        // The answer actions share one object name, so label and visibility tell them apart. A
        // null result means that the action is not on offer, which tests check for as well.
        for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>(u"aiAnswerAction"_s)) {
            if (button->text() == label && button->isVisible())
                return button;
        }
        return nullptr;
    }

    QString toastText() const
    {
        // Reads the toast through its accessible name. With no toast showing the result is an
        // empty string, so a comparison fails without touching a null pointer.
        QWidget* toast = toast_.visibleToast();
        return toast ? toast->accessibleName() : QString();
    }

    QList<Highlight> storedHighlights(const QString& articleId)
    {
        // The reader stores highlights without anyone waiting for them, so those writes must end
        // before the table is read.
        waitForWrites();
        return await(annotationStore_.highlightsOf(articleId));
    }

    // Members are built in the order of their declaration, so the store has to stand before the
    // settings controller that is built on it.
    InMemorySecureStore secure_;
    SettingsController settings_{preferences_, secure_};
    FakeChatServer fake_;
    AiService ai_{network_};
};

} // namespace

// Follows one conversation from selection to storage and back. The explanation and one follow-up
// make two requests and three messages: answer, question, answer. Opening the stored thread again
// must leave both counts as they are.
TEST_F(ReaderScreenAiTest, ExplainingASelectionStoresOneQueryAnchorAndContinuingAsksNothing)
{
    setKey();
    const Article article = saveArticle();
    auto screen = openWithAi(article);
    FakeReaderBridge* page = pageOf(*screen);
    select(*screen, *page);
    // Both replies are queued before the first click and served in order. The part between the
    // markers is meant for the suggestion chip, so the first message must end up without it and
    // without the line break before it.
    fake_.script(FakeChatReply::openAiPieces({"慢读是精读。", "\n<<<SUGGESTIONS>>>为何要慢<<<END>>>"}));
    fake_.script(FakeChatReply::openAiPieces({"因为值得。"}));

    click(screen->tools().selection->bubble()->action(u"AI解读"_s));
    ReaderAiSheet* sheet = nullptr;
    // The sheet appears some time after the click, so the lookup is repeated until it finds one,
    // and the pointer is kept from within the condition.
    ASSERT_TRUE(waitFor([&] { return (sheet = screen->findChild<ReaderAiSheet*>()) != nullptr; }));
    // Opening the sheet gives up the selection in the reader.
    EXPECT_FALSE(screen->tools().selection->selection().has_value());
    // Not being busy is also true before the request has started, so the wait asks for a message
    // too.
    ASSERT_TRUE(waitFor(
        [&] { return !sheet->conversation().busy() && !sheet->conversation().messages().isEmpty(); }));
    EXPECT_EQ(sheet->conversation().messages().first().content, u"慢读是精读。"_s);
    // One pixel of tolerance covers the rounding of a height that is a fraction of the screen's.
    EXPECT_NEAR(sheet->panel()->height(), screen->height() * ReaderAiSheet::kMinRatio, 1);

    click(sheet->findChild<QAbstractButton*>(u"aiSuggestionChip"_s));
    // The request count guards against reading the idle state from before the follow-up began as
    // its end.
    ASSERT_TRUE(waitFor([&] { return fake_.requests().size() == 2 && !sheet->conversation().busy(); }));
    ASSERT_TRUE(waitFor([&] { return sheet->conversation().messages().size() == 3; }));
    click(sheet->findChild<QAbstractButton*>(u"aiSheetClose"_s));
    // From here on the old sheet pointer must not be used; it is assigned again when the thread is
    // reopened.
    ASSERT_TRUE(waitFor([&] { return screen->findChild<ReaderAiSheet*>() == nullptr; }));

    // The last state reaches the reader once the ones before it are stored.
    ASSERT_TRUE(waitFor([&] {
        // The size checks come first because calling first() on an empty list is not allowed.
        return screen->highlights().list().size() == 1 &&
               screen->highlights().list().first().aiThreads.size() == 1 &&
               screen->highlights().list().first().aiThreads.first().messages.size() == 3;
    }));
    // The reader's own list was checked above; this reads the table. One anchor with one thread of
    // three messages shows that the follow-up extended the stored conversation instead of adding a
    // second one.
    const QList<Highlight> stored = storedHighlights(article.id);
    ASSERT_EQ(stored.size(), 1);
    const Highlight& anchor = stored.first();
    EXPECT_EQ(anchor.origin, HighlightOrigin::Query);
    EXPECT_EQ(anchor.type, HighlightType::Straight);
    EXPECT_EQ(anchor.color, HighlightColor::Red);
    EXPECT_EQ(anchor.quote, u"慢一点读"_s);
    ASSERT_EQ(anchor.aiThreads.size(), 1);
    EXPECT_TRUE(anchor.aiThreads.first().id.startsWith(u"ait-"_s));
    ASSERT_EQ(anchor.aiThreads.first().messages.size(), 3);
    // Index 1 is the user's turn, and it holds the text of the chip that was clicked.
    EXPECT_EQ(anchor.aiThreads.first().messages[1].content, u"为何要慢"_s);

    screen->tools().notes->openNotePanel(anchor.id);
    ASSERT_NE(screen->tools().notes->notePanel().panel(), nullptr);
    EXPECT_TRUE(screen->tools().notes->notePanel().panel()->threadsHeaderText().startsWith(u"释义 1"_s));
    ASSERT_EQ(screen->tools().notes->notePanel().panel()->threadCards().size(), 1);
    ThreadCard* card = screen->tools().notes->notePanel().panel()->threadCards().first();
    // Three messages hold a single follow-up question, hence a count of 1 on the card.
    EXPECT_TRUE(card->shownTexts().contains(u"追问 1"_s)) << card->shownTexts().join(u'|').toStdString();

    click(card->action(u"继续追问"_s));
    ASSERT_TRUE(waitFor([&] { return (sheet = screen->findChild<ReaderAiSheet*>()) != nullptr; }));
    // Delivers what opening the sheet queued, so that a request started by it would show up in the
    // checks below.
    waitForPostedEvents();
    EXPECT_EQ(sheet->conversation().messages().size(), 3);
    EXPECT_FALSE(sheet->conversation().busy());
    EXPECT_EQ(fake_.requests().size(), 2u);
}

// Covers the life of an outline: streamed once, kept by the assistant, saved as a note, and shown
// again from the kept text in a second sheet. One scripted reply serves the whole test, and the
// final count of one request proves the reuse.
TEST_F(ReaderScreenAiTest, TheBylineOutlineIsKeptAndSavedAsAnArticleNote)
{
    setKey();
    const Article article = saveArticle();
    auto screen = openWithAi(article);
    FakeReaderBridge* page = pageOf(*screen);
    fake_.script(FakeChatReply::openAiPieces({"【一句话主旨】", "慢读值得。"}));

    post(*page, {{"type", "openAiOutline"}});
    ArticleOutlineSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = screen->findChild<ArticleOutlineSheet*>()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return screen->tools().assistant->cachedOutline().has_value(); }));
    // Expects both streamed pieces joined, so an outline kept after only the first piece would
    // fail here.
    EXPECT_EQ(*screen->tools().assistant->cachedOutline(), u"【一句话主旨】慢读值得。"_s);
    EXPECT_EQ(sheet->conversation().request().title, article.title);
    // The outline is asked for with the article's body, not just its title.
    EXPECT_TRUE(sheet->conversation().request().markdown.contains(u"第一段，讲为什么要慢一点读。"_s));
    EXPECT_NEAR(sheet->panel()->height(), screen->height() * ArticleOutlineSheet::kMinRatio, 1);

    click(action(sheet, u"存为读后记"_s));
    // The label changes once the note is stored, so the action is looked up anew under its new
    // text instead of through an earlier pointer.
    ASSERT_TRUE(waitFor([&] { return action(sheet, u"已存入读后记"_s) != nullptr; }));
    EXPECT_FALSE(action(sheet, u"已存入读后记"_s)->isEnabled());
    EXPECT_EQ(toastText(), u"已将 AI 导读存入读后记"_s);
    const QList<ArticleNote> notes = await(annotationStore_.articleNotesOf(article.id));
    ASSERT_EQ(notes.size(), 1);
    // The note is the outline followed by a blank line and the tag.
    EXPECT_EQ(notes.first().content, u"【一句话主旨】慢读值得。\n\n#AI导读"_s);
    // The new note must reach three places: the table, the reader's own list and the page, which
    // gets it through a script call.
    EXPECT_EQ(screen->tools().notes->articleNotes().notes().size(), 1);
    EXPECT_FALSE(page->scriptsStartingWith(u"window.setArticleNotes("_s).isEmpty());

    click(sheet->findChild<QAbstractButton*>(u"aiSheetClose"_s));
    ASSERT_TRUE(waitFor([&] { return screen->findChild<ArticleOutlineSheet*>() == nullptr; }));
    post(*page, {{"type", "openAiOutline"}});
    ASSERT_TRUE(waitFor([&] { return (sheet = screen->findChild<ArticleOutlineSheet*>()) != nullptr; }));
    waitForPostedEvents();
    EXPECT_EQ(sheet->conversation().messages().first().content, u"【一句话主旨】慢读值得。"_s);
    EXPECT_FALSE(sheet->conversation().streaming());
    EXPECT_EQ(fake_.requests().size(), 1u);
    // Saving is offered again in a new sheet.
    EXPECT_NE(action(sheet, u"存为读后记"_s), nullptr);
}

// Makes the database refuse the note and checks that the sheet reports it, stores nothing and lets
// the user try again.
TEST_F(ReaderScreenAiTest, ANoteThatIsNotStoredLeavesSavingOnOffer)
{
    const Article article = saveArticle();
    auto screen = openWithAi(article);
    FakeReaderBridge* page = pageOf(*screen);
    // With an outline already kept, the sheet opens on it and needs no request, so no reply is
    // scripted and the count stays at zero.
    screen->tools().assistant->setCachedOutline(u"纲要"_s);
    setKey();
    // The trigger aborts each insert into this table with an error, while reading it still works,
    // so the test can confirm below that it stayed empty.
    await(database_->execute(
        u"CREATE TRIGGER refuse_notes BEFORE INSERT ON article_notes BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s));

    post(*page, {{"type", "openAiOutline"}});
    ArticleOutlineSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = screen->findChild<ArticleOutlineSheet*>()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return action(sheet, u"存为读后记"_s) != nullptr; }));
    click(action(sheet, u"存为读后记"_s));
    ASSERT_TRUE(waitFor([&] { return toastText() == u"保存失败，请重试"_s; }));
    // The toast and the end of saving are waited for separately, so the test does not depend on
    // which comes first.
    ASSERT_TRUE(waitFor([&] { return !sheet->conversation().savingNote(); }));
    EXPECT_FALSE(sheet->conversation().savedAsNote());
    EXPECT_NE(action(sheet, u"存为读后记"_s), nullptr);
    EXPECT_TRUE(await(annotationStore_.articleNotesOf(article.id)).isEmpty());
    EXPECT_EQ(fake_.requests().size(), 0u);
}

// Without a key the sheet shows an invitation instead of a question field and sends nothing. Once
// a key is saved, the sheet that is still open starts the explanation by itself, with no second
// click on the selection.
TEST_F(ReaderScreenAiTest, WithoutAKeyTheInvitationLeadsToTheSettingsAndASavedKeyStartsTheExplanation)
{
    const Article article = saveArticle();
    auto screen = openWithAi(article);
    FakeReaderBridge* page = pageOf(*screen);
    select(*screen, *page);
    click(screen->tools().selection->bubble()->action(u"AI解读"_s));
    ReaderAiSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = screen->findChild<ReaderAiSheet*>()) != nullptr; }));
    waitForPostedEvents();
    EXPECT_NE(sheet->findChild<QWidget*>(u"aiConfigureCard"_s), nullptr);
    EXPECT_EQ(sheet->questionField(), nullptr);
    EXPECT_FALSE(sheet->findChild<QWidget*>(u"aiSheetSettings"_s)->isVisible());
    EXPECT_EQ(fake_.requests().size(), 0u);

    // Scripted ahead of the save, because saving the key is what sets off the request.
    fake_.script(FakeChatReply::openAiPieces({"解释来了"}));
    click(sheet->findChild<QAbstractButton*>(u"aiConfigureButton"_s));
    AiSettingsSheet* settings = nullptr;
    // Searched from the window, so the settings sheet is found even if it is not a child of the
    // reader screen.
    ASSERT_TRUE(
        waitFor([&] { return (settings = screen->window()->findChild<AiSettingsSheet*>()) != nullptr; }));
    settings->keyField()->setText(u"sk-new-5678"_s);
    // The address has to be the fake server's as well, or the request would not arrive there.
    settings->urlField()->setText(fake_.baseUrl() + u"/v1"_s);
    click(settings->findChild<QAbstractButton*>(u"aiSave"_s));
    ASSERT_TRUE(waitFor(
        [&] { return !sheet->conversation().messages().isEmpty() && !sheet->conversation().busy(); }));
    EXPECT_EQ(sheet->conversation().messages().first().content, u"解释来了"_s);
    EXPECT_EQ(fake_.requests().size(), 1u);
    // Shows that the request carried the key just typed in.
    EXPECT_EQ(fake_.requests()[0].header("authorization"), "Bearer sk-new-5678");
    EXPECT_NE(sheet->questionField(), nullptr);

    // Copying an answer.
    click(action(sheet, u"复制"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"解释来了"_s);
    EXPECT_EQ(toastText(), u"已复制到剪贴板"_s);
}

// Both sheets mid-conversation in warm paper and night, written where LUMORA_SHOTS points (a
// screen capture of the display when one is there, for looking at them as a user would).
TEST_F(ReaderScreenAiTest, ScreenshotsMidConversation)
{
    // The spinner turns and the list's scroll animation ends.
    const Screenshots shots(std::chrono::milliseconds(400), "LUMORA_SHOTS");
    if (!shots.wanted())
        GTEST_SKIP() << "LUMORA_SHOTS names no folder";
    setKey();
    // Renders the widget itself, and captures the whole display as a second picture with the
    // suffix "_root" only where DISPLAY is set.
    const auto shoot = [&](QWidget& screen, const QString& name) {
        shots.ofWidget(screen, name);
        if (qEnvironmentVariableIsSet("DISPLAY"))
            shots.ofScreen(name + u"_root"_s);
    };
    for (const PaperTheme theme : {PaperTheme::warmPaper, PaperTheme::night}) {
        theme_.setTheme(theme);
        // Ends each picture's name, as in "ai_sheet_answered_night", so the second theme does not
        // overwrite the first.
        const QString look = theme == PaperTheme::night ? u"night"_s : u"warm"_s;
        const Article article = saveArticle(u"慢读的理由：在信息洪流里守住注意力"_s);
        auto screen = openWithAi(article);
        screen->resize(1100, 760);
        FakeReaderBridge* page = pageOf(*screen);

        select(*screen, *page);
        // The answer mixes bold text, a list, inline code and a quote, so that one picture shows
        // how each of them is drawn.
        fake_.script(
            FakeChatReply::openAiPieces({"【核心定义】**慢读**不是读得慢，而是",
                                         "让注意力停在值得停留的句子上。\n\n- 作者在此处强调"
                                         "`节奏`的主动权\n- 反对以速度衡量阅读\n\n> 读得少，读得深。",
                                         "\n<<<SUGGESTIONS>>>怎样判断值得停留|慢读会不会低效<<<END>>>"}));
        click(screen->tools().selection->bubble()->action(u"AI解读"_s));
        ReaderAiSheet* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = screen->findChild<ReaderAiSheet*>()) != nullptr; }));
        ASSERT_TRUE(waitFor(
            [&] { return !sheet->conversation().busy() && !sheet->conversation().messages().isEmpty(); }));
        shoot(*screen, u"ai_sheet_answered_"_s + look);
        // The reply is held open after its first event, so the picture catches the sheet while an
        // answer is still streaming.
        fake_.script(FakeChatReply::stream()
                         .then(FakeChatReply::openAiEvent("看它是否改变了你对全文的理解："))
                         .heldOpen());
        sheet->conversation().sendFollowUp(u"怎样判断值得停留"_s);
        ASSERT_TRUE(waitFor([&] { return sheet->conversation().messages().last().content.size() > 3; }));
        shoot(*screen, u"ai_sheet_following_up_"_s + look);
        sheet->close();

        fake_.script(FakeChatReply::openAiPieces(
            {"### 一句话主旨\n慢读是对注意力的主动管理。\n\n### 论点脉络\n1. "
             "**现象**：信息过载让人只扫读；\n",
             "2. **诊断**：速度指标替代了理解；\n3. **处方**：以段落为单位停顿与复述。\n\n### 适读视角\n"
             "适合被碎片阅读困扰、想重建深读习惯的读者。"}));
        post(*page, {{"type", "openAiOutline"}});
        ArticleOutlineSheet* outline = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (outline = screen->findChild<ArticleOutlineSheet*>()) != nullptr; }));
        // The outline is kept once it is complete, so this wait puts the finished sheet in the
        // picture.
        ASSERT_TRUE(waitFor([&] { return screen->tools().assistant->cachedOutline().has_value(); }));
        shoot(*screen, u"outline_sheet_done_"_s + look);
        fake_.script(
            FakeChatReply::stream().then(FakeChatReply::openAiEvent("第三条论证最弱，因为")).heldOpen());
        outline->conversation().sendFollowUp(u"哪条论证最弱？"_s);
        ASSERT_TRUE(waitFor([&] { return outline->conversation().messages().last().content.size() > 3; }));
        shoot(*screen, u"outline_sheet_following_up_"_s + look);
        outline->close();
    }
}

// Tests the sheet on a plain widget without a reader, where the area's height of 700 is known and
// pixels convert directly into ratios.
TEST_F(ReaderScreenAiTest, TheSheetsGrowByTheirTopEdgeBetweenTheirOpeningHeightAnd95Percent)
{
    QWidget area;
    area.resize(900, 700);
    area.show();
    const ReaderAiDeps deps{.ai = &ai_, .settings = &settings_, .clock = &clock_, .newThreadId = [] {
                                return u"ait-1"_s;
                            }};
    ReaderAiRequest request;
    request.selectedText = u"段落"_s;
    auto* sheet = new ReaderAiSheet(&area, false, request, deps, toast_);
    waitForPostedEvents();
    // The height is cut down to whole pixels, hence the int() and an exact comparison.
    EXPECT_EQ(sheet->panel()->height(), int(700 * ReaderAiSheet::kMinRatio));
    // The sheet stays on the area's bottom edge, so a change of height moves its top edge alone.
    EXPECT_EQ(sheet->panel()->geometry().bottom(), area.rect().bottom());

    QWidget* handle = sheet->dragHandle();
    ASSERT_NE(handle, nullptr);
    // Sends press, move and release straight to the handle. A negative dy pulls it up and makes
    // the sheet taller.
    const auto drag = [&](int dy) {
        const QPointF start(handle->width() / 2.0, 5);
        const QPointF end = start + QPointF(0, dy);
        QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        // In Qt a move event names no button of its own; the held left button shows only in the
        // set of pressed buttons.
        QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(start) + QPointF(0, dy), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(start) + QPointF(0, dy),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    };
    drag(-140);
    // 140 of 700 pixels is 0.2 of the area's height, added to the opening ratio.
    EXPECT_NEAR(sheet->heightRatio(), ReaderAiSheet::kMinRatio + 0.2, 0.01);
    // A pull longer than the area is high has to stop exactly at the upper limit.
    drag(-1000);
    EXPECT_DOUBLE_EQ(sheet->heightRatio(), ReaderAiSheet::kMaxRatio);
    EXPECT_EQ(sheet->panel()->height(), int(700 * ReaderAiSheet::kMaxRatio));
    // Pulling it down stops at its opening height and does not close it.
    drag(2000);
    EXPECT_DOUBLE_EQ(sheet->heightRatio(), ReaderAiSheet::kMinRatio);
    EXPECT_TRUE(sheet->isVisible());
    // It follows the area it covers.
    area.resize(900, 500);
    waitForPostedEvents();
    // The ratio survives the resize and the height is worked out again from 500.
    EXPECT_EQ(sheet->panel()->height(), int(500 * ReaderAiSheet::kMinRatio));
    sheet->close();
}
