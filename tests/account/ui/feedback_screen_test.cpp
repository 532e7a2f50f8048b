// The feedback form and its history against the fake account server, which keeps what each
// device sent and lets the test answer it.

#include "account/src/ui/screens/about_texts.h"
#include "tests/account/ui/about_screens_fixture.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Each test calls launch() first and then openFeedback(). The helpers below work the form and its
// history through their own widgets, and server_ shows what arrived.
class FeedbackScreenTest : public AboutScreensFixture {
protected:
    // Replaces title and content outright, but leaves the contact field as it stands when no
    // contact is given. Whatever a stored email or an earlier call put there then survives.
    static void fill(FeedbackScreen* screen, const QString& title, const QString& content,
                     std::optional<QString> contact = std::nullopt)
    {
        screen->titleField()->setText(title);
        screen->contentField()->setText(content);
        if (contact)
            screen->contactField()->setText(*contact);
    }
    // Submits and waits for the outcome's message.
    void submitAndWait(FeedbackScreen* screen, const QString& outcome)
    {
        // The bar of an earlier submission goes first. Two submissions in a row can end with the
        // same message, as with a blank title and then blank content, and the old bar would pass
        // for the new outcome.
        VaskMessageBar::hideCurrent(&window_);
        press(screen->submitButton());
        // A failed ASSERT leaves only this helper. The calling test carries on with its next line.
        ASSERT_TRUE(barShows(outcome));
        ASSERT_FALSE(screen->isSubmitting());
    }
    FeedbackHistoryScreen* openHistory(FeedbackScreen* screen)
    {
        press(screen->link(u"我的反馈"_s));
        // The page is recognised by its type as the stack's current widget, and the wait covers
        // the time until it gets there. EXPECT is used because ASSERT cannot stand in a function
        // that returns a value.
        EXPECT_TRUE(waitFor([&] { return qobject_cast<FeedbackHistoryScreen*>(stack_->currentWidget()); }));
        auto* history = qobject_cast<FeedbackHistoryScreen*>(stack_->currentWidget());
        // If the page never came, history is null and the condition stays false until the 5 s are
        // over. The caller then gets a null pointer back.
        EXPECT_TRUE(waitFor([&] { return history && !history->isLoading(); }, 5s, "the history"));
        return history;
    }
    // Returns the wording of each VaskText below the page that has this object name. Rows of the
    // history share their names, so the size of the result also tells how many rows show that
    // element.
    static QStringList texts(QWidget* page, const QString& name)
    {
        QStringList found;
        for (const VaskText* text : page->findChildren<VaskText*>(name))
            found.append(text->text());
        return found;
    }
    // One label for each status chip on the page, so comparing with a whole list checks the number
    // of entries as well as their wording.
    static QStringList chips(QWidget* page)
    {
        QStringList found;
        for (const FeedbackStatusChip* chip : page->findChildren<FeedbackStatusChip*>())
            found.append(chip->label());
        return found;
    }
};

TEST(FeedbackTexts, MailLinkTimeAndLogHeader)
{
    const TovaniAccountConfig config = lumoraAccountConfig(u"1.4.0"_s, u"12"_s);
    // The address goes through QUrl and QUrlQuery and is compared decoded, so the test fixes what
    // a mail program will read and not one particular way of escaping it.
    const QUrl mail(feedbackMailAddress(config));
    EXPECT_EQ(mail.scheme(), u"mailto"_s);
    EXPECT_EQ(mail.path(), config.makerProfile.contactEmail);
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue(u"subject"_s, QUrl::FullyDecoded), u"Lumora意见反馈"_s);
    EXPECT_EQ(query.queryItemValue(u"body"_s, QUrl::FullyDecoded),
              u"请详细描述你的问题或建议，我会尽快回复。"_s);
    EXPECT_FALSE(feedbackMailAddress(config).contains(u' ')) << "encoded, not raw";

    // Zero and negative times count as no time at all and give an empty text, not a date around
    // 1970.
    EXPECT_EQ(feedbackTimeText(0), QString());
    EXPECT_EQ(feedbackTimeText(-5), QString());
    // The moment is built in local time and turned into milliseconds, so the expected text holds
    // in whatever time zone the test runs. Month, day, hour and minute are all single digits: 3,
    // 5, 9 and 7 must come out as 03-05 09:07.
    const QDateTime local(QDate(2026, 3, 5), QTime(9, 7));
    EXPECT_EQ(feedbackTimeText(local.toMSecsSinceEpoch()), u"2026-03-05 09:07"_s);

    using Header = QList<QPair<QString, QString>>;
    EXPECT_EQ(feedbackLogHeader(config),
              (Header{{u"应用"_s, u"Lumora"_s}, {u"应用版本"_s, u"1.4.0 (12)"_s}}));
    // Without a version text and with a request version of 0, the whole version row is left out.
    // It does not appear with an empty value or as "(0)".
    TovaniAccountConfig bare = config;
    bare.appVersion.clear();
    bare.requestVersion = 0;
    EXPECT_EQ(feedbackLogHeader(bare), (Header{{u"应用"_s, u"Lumora"_s}}));
}

TEST_F(FeedbackScreenTest, AProblemReportWithLogsReachesTheFakeAndItsReplyComesBack)
{
    launch();
    UnifiedLog::info(u"Reader"_s, u"opened article 42"_s);
    // The record has to be written before the form gathers the logs, because the test later looks
    // for its text in what was sent.
    UnifiedLog::waitForWritesForTesting();
    FeedbackScreen* screen = openFeedback();
    EXPECT_EQ(screen->kind(), 0);
    EXPECT_TRUE(screen->attachLogsBox()->isChecked());
    shoot(u"feedback-warm"_s);
    // The blanks around title and content are there on purpose: the fake must receive both
    // trimmed.
    fill(screen, u"  划线消失了  "_s, u" 打开文章后划线不见 "_s, u"wx: reader"_s);
    submitAndWait(screen, u"已收到你的反馈，右上角「我的反馈」可看处理进展"_s);

    const std::vector<FakeFeedback> sent = server_.feedback();
    // An ASSERT, because the checks below index into the list and would read past its end if
    // nothing had arrived.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field(u"title"_s), "划线消失了");
    EXPECT_EQ(sent[0].field(u"content"_s), "打开文章后划线不见");
    EXPECT_EQ(sent[0].field(u"contact"_s), "wx: reader");
    EXPECT_EQ(sent[0].field(u"kind"_s), "0");
    EXPECT_EQ(sent[0].field(u"appId"_s), "1011");
    // The submission carries the device id from storage. The history request names the same id,
    // which is how a device gets its own entries back.
    EXPECT_EQ(sent[0].deviceId, runTask(storage_.getDeviceId()).toStdString());
    EXPECT_NE(sent[0].field(u"logs"_s).find("opened article 42"), std::string::npos)
        << "the log lines go along";
    // Success empties the three text fields, so another press cannot send the same report again.
    EXPECT_TRUE(screen->titleField()->text().isEmpty());
    EXPECT_TRUE(screen->contentField()->text().isEmpty());
    EXPECT_TRUE(screen->contactField()->text().isEmpty());
    EXPECT_EQ(screen->kind(), 0) << "the kind stays";

    FeedbackHistoryScreen* history = openHistory(screen);
    ASSERT_EQ(history->body(), FeedbackHistoryScreen::Body::List);
    // Comparing with a one-element list proves both the title and that there is no second entry.
    EXPECT_EQ(texts(history, u"feedbackTitle"_s), QStringList{u"划线消失了"_s});
    EXPECT_EQ(chips(history), QStringList{u"待处理"_s});
    EXPECT_EQ(texts(history, u"feedbackTime"_s).size(), 1);

    // Status 1 and a reply are set on the server while the history is already open. Pressing
    // refresh then fetches the list again, and the chip has to move from 待处理 (status 0) to 处理中.
    ASSERT_TRUE(server_.answerFeedback(sent[0].id, 1, "已定位，下个版本修复"));
    press(history->findChild<QAbstractButton*>(u"feedbackHistoryRefresh"_s));
    ASSERT_TRUE(waitFor([&] { return chips(history) == QStringList{u"处理中"_s}; }, 5s, "the reply"));
    // The server stores only the answer itself; the "回复：" in front is added for display.
    EXPECT_EQ(texts(history, u"feedbackReplyText"_s), QStringList{u"回复：已定位，下个版本修复"_s});
    shoot(u"feedback-history-warm"_s);
    setPaper(true);
    shoot(u"feedback-history-night"_s);
}

TEST_F(FeedbackScreenTest, BlankTitleOrContentSendsNothing)
{
    launch();
    FeedbackScreen* screen = openFeedback();
    // Three blanks are as good as no title. The second round turns it around, with a good title
    // and content made of blanks and a line break.
    fill(screen, u"   "_s, u"内容"_s);
    submitAndWait(screen, u"标题和内容必须填写"_s);
    fill(screen, u"标题"_s, u" \n "_s);
    submitAndWait(screen, u"标题和内容必须填写"_s);
    // Counted after both rounds: neither press got as far as a request, so the check runs before
    // anything is sent.
    EXPECT_TRUE(server_.requestsTo("/feedback/submit").empty());
    EXPECT_EQ(screen->titleField()->text(), u"标题"_s) << "the typed text stays";
}

// However low the window, the submit button stands whole, below the part that scrolls.
TEST_F(FeedbackScreenTest, TheSubmitButtonIsWholeInALowWindow)
{
    launch();
    FeedbackScreen* screen = openFeedback();
    // One low window and one of ordinary height, on the same screen, so the layout has to adapt to
    // a resize and not just to its first size.
    for (const int height : {420, 720}) {
        window_.resize(900, height);
        ASSERT_TRUE(waitFor([&] { return window_.height() == height; }));
        // A resize reaches the layout through posted events. Measured earlier, the button could
        // still have its old place.
        ASSERT_TRUE(waitForPostedEvents());
        QAbstractButton* submit = screen->submitButton();
        ASSERT_TRUE(submit->isVisible());
        // visibleRegion() leaves out what a parent clips away. If it equals the full rectangle, no
        // part of the button is cut off by a scrolling area.
        EXPECT_EQ(submit->visibleRegion().boundingRect(), submit->rect()) << height;
        // The button's corner is mapped to window coordinates, because its own rectangle starts at
        // 0,0 and says nothing about where it lies in the window.
        const QRect inWindow(submit->mapTo(&window_, QPoint(0, 0)), submit->size());
        EXPECT_TRUE(window_.rect().contains(inWindow)) << height;
    }
}

TEST_F(FeedbackScreenTest, LogsGoOnlyWithATickedProblemReport)
{
    launch();
    // There must be something in the log, or the empty "logs" fields checked at the end would
    // prove nothing.
    UnifiedLog::info(u"Reader"_s, u"something to attach"_s);
    UnifiedLog::waitForWritesForTesting();
    FeedbackScreen* screen = openFeedback();

    // The box starts ticked on a problem report, so this press takes the tick away. That matters
    // further down, where returning to kind 0 must tick it again.
    press(screen->attachLogsBox());
    EXPECT_FALSE(screen->attachLogs());
    // Card 1 is the suggestion and card 0 the problem report. The card's number is also the "kind"
    // sent to the server.
    press(screen->kindCard(1));
    EXPECT_EQ(screen->kind(), 1);
    EXPECT_FALSE(screen->attachLogsRow()->isVisible()) << "a suggestion has no log row";
    shoot(u"feedback-suggestion-warm"_s);
    fill(screen, u"建议"_s, u"加一个夜间模式的定时"_s);
    submitAndWait(screen, u"已收到你的反馈，右上角「我的反馈」可看处理进展"_s);
    EXPECT_EQ(screen->kind(), 1);

    press(screen->kindCard(0));
    EXPECT_TRUE(screen->attachLogsRow()->isVisible());
    EXPECT_TRUE(screen->attachLogsBox()->isChecked()) << "back on a report the box is on again";
    // The whole row toggles.
    QTest::mouseClick(screen->attachLogsRow(), Qt::LeftButton, {},
                      QPoint(screen->attachLogsRow()->width() - 10, 8));
    // The click fell 10 pixels from the row's right edge, and it must untick the box just as a
    // press on the box does.
    EXPECT_FALSE(screen->attachLogs());
    fill(screen, u"问题"_s, u"不带日志"_s);
    submitAndWait(screen, u"已收到你的反馈，右上角「我的反馈」可看处理进展"_s);

    const std::vector<FakeFeedback> sent = server_.feedback();
    // The entries stand in the order they were sent: first the suggestion, then the report with
    // its box unticked.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].field(u"kind"_s), "1");
    EXPECT_EQ(sent[0].field(u"logs"_s), "") << "a suggestion never carries logs";
    EXPECT_EQ(sent[1].field(u"kind"_s), "0");
    EXPECT_EQ(sent[1].field(u"logs"_s), "") << "an unticked report carries none";
}

TEST_F(FeedbackScreenTest, TheStoredEmailFillsOnlyAnEmptyContact)
{
    launch();
    // This form is opened before anyone signs in, so there is no session to take an email from.
    FeedbackScreen* bare = openFeedback();
    waitForPostedEvents();
    EXPECT_TRUE(bare->contactField()->text().isEmpty()) << "no session, nothing to fill";

    signIn("reader@lumora.test");
    FeedbackScreen* empty = openFeedback();
    // The email arrives some time after the form opens, so the test waits for the text instead of
    // reading it once.
    ASSERT_TRUE(waitFor([&] { return empty->contactField()->text() == u"reader@lumora.test"_s; }));

    // Built by hand and not through openFeedback(), so that the contact is already typed when the
    // page is pushed.
    auto* typed = new FeedbackScreen(account());
    typed->contactField()->setText(u"wx: mine"_s);
    push(typed);
    waitForPostedEvents();
    // Nothing signals that a fill did not happen. The extra 100 ms give a late one the chance to
    // overwrite the text and fail the test.
    runEventLoopFor(100ms);
    EXPECT_EQ(typed->contactField()->text(), u"wx: mine"_s);
}

TEST_F(FeedbackScreenTest, ASecondTapWhileSubmittingSendsNothing)
{
    launch();
    FeedbackScreen* screen = openFeedback();
    press(screen->kindCard(1));
    fill(screen, u"标题"_s, u"内容"_s);
    // The reply is held back for 400 ms, which keeps the first submission under way while the
    // second is tried. Code 600 is the service's success, so the one that counts still ends well.
    server_.scriptOnce("POST", "/feedback/submit",
                       FakeAccountReply{200,
                                        Json{{"code", 600}, {"msg", "ok"}, {"data", {{"id", "x"}}}}.dump(),
                                        "application/json", 400ms});
    press(screen->submitButton());
    ASSERT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    // A disabled button would swallow a click. Calling submit() directly shows that the method
    // itself refuses to start twice.
    runTask(screen->submit());
    ASSERT_TRUE(barShows(u"已收到你的反馈，右上角「我的反馈」可看处理进展"_s));
    EXPECT_EQ(server_.requestsTo("/feedback/submit").size(), 1u);
}

TEST_F(FeedbackScreenTest, ARefusedSubmissionKeepsTheTextAndShowsTheServersWord)
{
    launch();
    FeedbackScreen* screen = openFeedback();
    press(screen->kindCard(1));
    fill(screen, u"标题"_s, u"内容"_s);
    // A readable reply with a code other than 600 has its message shown word for word. The 502
    // with plain text below has no such message, so the form shows its general network text
    // instead.
    server_.scriptOnce("POST", "/feedback/submit", FakeAccountReply::envelope(610, "今天提交太多了"));
    submitAndWait(screen, u"今天提交太多了"_s);
    server_.scriptOnce("POST", "/feedback/submit", FakeAccountReply::text("down", 502));
    submitAndWait(screen, u"网络异常，请稍后再试"_s);
    // After two failures in a row the typed title is still there and the button works again, so
    // the user can simply retry.
    EXPECT_EQ(screen->titleField()->text(), u"标题"_s);
    EXPECT_TRUE(screen->submitButton()->isEnabled());
}

TEST_F(FeedbackScreenTest, TheHistoryShowsStatusesTimesAndItsFourBodies)
{
    launch();
    const QString deviceId = runTask(storage_.getDeviceId());
    FeedbackScreen* screen = openFeedback();
    FeedbackHistoryScreen* history = openHistory(screen);
    // This device has sent nothing yet, so the fake answers with an empty list. That is a body of
    // its own and not an error.
    EXPECT_EQ(history->body(), FeedbackHistoryScreen::Body::Empty);
    EXPECT_EQ(texts(history, u"feedbackHistoryEmpty"_s), QStringList{u"还没有提交过反馈"_s});
    EXPECT_NE(history->findChild<QAbstractButton*>(u"feedbackHistoryRefresh"_s), nullptr)
        << "the empty list can still be refreshed";

    // Three uneven entries: the first has a creation time of 0, the second lacks content and
    // reply, and the third has only a title and a status. The list has to show all of them.
    const Json list = Json::array({
        Json{{"title", "甲"}, {"content", "c"}, {"status", 2}, {"reply", ""}, {"createdAt", 0}},
        Json{{"title", "乙"}, {"status", 3}, {"createdAt", 1772672820000}},
        Json{{"title", "丙"}, {"status", -1}},
    });
    server_.scriptOnce("POST", "/feedback/list", FakeAccountReply::envelope(600, "ok", Json{{"list", list}}));
    press(history->findChild<QAbstractButton*>(u"feedbackHistoryRefresh"_s));
    ASSERT_TRUE(waitFor([&] { return history->body() == FeedbackHistoryScreen::Body::List; }));
    // Only 0 and 1 have their own wording. The values 2, 3 and even -1 all read 已处理.
    EXPECT_EQ(chips(history), (QStringList{u"已处理"_s, u"已处理"_s, u"已处理"_s}));
    // Just the second entry has a positive time. The first has 0 and the third none, which leaves
    // one time label for three rows.
    EXPECT_EQ(texts(history, u"feedbackTime"_s).size(), 1) << "a time of 0 shows none";
    EXPECT_EQ(server_.requestsTo("/feedback/list").back().field(u"deviceId"_s), deviceId);

    // Code 611 makes the reload fail, and the 300 ms delay leaves room to look at the page while
    // it is still loading.
    server_.scriptOnce(
        "POST", "/feedback/list",
        FakeAccountReply{200, FakeAccountReply::envelope(611, "").body, "application/json", 300ms});
    press(history->findChild<QAbstractButton*>(u"feedbackHistoryRefresh"_s));
    EXPECT_TRUE(history->isLoading());
    EXPECT_EQ(history->body(), FeedbackHistoryScreen::Body::List) << "the last list stays while it reloads";
    ASSERT_TRUE(waitFor([&] { return history->body() == FeedbackHistoryScreen::Body::Error; }));
    // The reply's message is empty, so the page falls back on its own words.
    EXPECT_EQ(texts(history, u"feedbackHistoryErrorText"_s), QStringList{u"获取反馈列表失败"_s});
    shoot(u"feedback-history-error-warm"_s);
    auto* retry = history->findChild<QAbstractButton*>(u"feedbackHistoryRetry"_s);
    ASSERT_NE(retry, nullptr);
    // The good list is scripted again because each scripted reply serves a single request. The
    // retry has to bring the page from Error back to List.
    server_.scriptOnce("POST", "/feedback/list", FakeAccountReply::envelope(600, "ok", Json{{"list", list}}));
    press(retry);
    ASSERT_TRUE(waitFor([&] { return history->body() == FeedbackHistoryScreen::Body::List; }));
    EXPECT_EQ(chips(history).size(), 3);
}

TEST_F(FeedbackScreenTest, TheLogFileIsSavedWhereTheUserChooses)
{
    launch();
    FeedbackScreen* screen = openFeedback();
    // Writes still under way must finish before the files are deleted, or a late one could bring a
    // log file back and spoil the "no log" case.
    UnifiedLog::waitForWritesForTesting();
    const std::optional<QString> folder = UnifiedLog::logDirPath();
    ASSERT_TRUE(folder.has_value());
    QDirIterator files(*folder, QDir::Files);
    while (files.hasNext())
        QFile::remove(files.next());
    press(screen->link(u"发送日志文件"_s));
    EXPECT_TRUE(barShows(u"暂无本地日志"_s));
    // Without a log there is nothing to offer, so the user is not asked for a place to save it.
    EXPECT_TRUE(desktop_.suggested.isEmpty());

    UnifiedLog::info(u"Reader"_s, u"a record to export"_s);
    // The fake desktop gives this path as the user's choice in the save dialog.
    desktop_.answer = home_.path() + u"/saved-log.txt"_s;
    press(screen->link(u"发送日志文件"_s));
    // The share ends by showing the saved file's folder.
    ASSERT_TRUE(waitFor([&] { return !desktop_.shown.isEmpty(); }, 5s, "the saved file"));
    // One suggestion over both presses: the first ended before the dialog.
    EXPECT_EQ(desktop_.suggested.size(), 1);
    QFile saved(*desktop_.answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    // The saved file carries the header rows with app name and version besides the record itself.
    EXPECT_TRUE(text.contains(u"Lumora"_s));
    EXPECT_TRUE(text.contains(u"1.4.0 (12)"_s));
    EXPECT_TRUE(text.contains(u"a record to export"_s));
}

TEST_F(FeedbackScreenTest, TheMailAndTheQuestionnaireOpenOutside)
{
    launch();
    // Takes over links of both schemes, so that no mail program or browser starts during the test.
    UrlRecorder opened({u"mailto"_s, u"https"_s});
    FeedbackScreen* screen = openFeedback();
    press(screen->link(u"邮件反馈"_s));
    press(screen->link(u"反馈问卷"_s));
    // Both must have arrived before the list is indexed. They stand in the order of the presses,
    // mail first.
    ASSERT_TRUE(waitFor([&] { return opened.opened.size() == 2; }));
    EXPECT_EQ(opened.opened[0], QUrl(feedbackMailAddress(lumoraConfig())));
    EXPECT_EQ(opened.opened[1], QUrl(lumoraConfig().makerProfile.feedbackFormUrl));
}

} // namespace
