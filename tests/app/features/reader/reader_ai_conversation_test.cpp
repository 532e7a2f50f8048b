// The assistant's and the outline's conversations against the fake chat service: streaming,
// follow-ups and their history window, stop, retry, the thread handed to the store after every
// change, and the failures of the chat client shown with "重试".

#include "app/features/ai/ai_http.h"
#include "app/features/reader/ai/article_outline_conversation.h"
#include "app/features/reader/ai/reader_ai_conversation.h"
#include "tests/app/features/reader/reader_ai_fixture.h"

using namespace Qt::StringLiterals;

namespace {

using Sent = std::vector<std::pair<std::string, std::string>>;

// A store of threads that records every state it is handed.
struct ThreadStore {
    // Kept in the order of the handovers, so a test can check the path to the final state as well
    // as the state itself.
    std::vector<AiThread> stored;

    // The returned function holds this object's address, so the ThreadStore has to outlive the
    // conversation using it. The coroutine has no suspension point before the push, so a state is
    // recorded as soon as the function is called.
    AiThreadPersistQueue::Store store()
    {
        return [this](AiThread thread) -> QCoro::Task<> {
            stored.push_back(std::move(thread));
            co_return;
        };
    }
    // Needs at least one stored state, because back() on an empty vector is undefined. Tests
    // therefore wait for or assert a non-empty list first.
    const AiThread& last() const { return stored.back(); }
};

// Builds a thread as an earlier session would have left it; messages alternate or not exactly as
// the caller lists them.
AiThread threadOf(const QString& id, const QList<std::pair<AiRole, QString>>& messages)
{
    AiThread thread;
    thread.id = id;
    thread.createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0));
    // Differs from the "model-x" that setKey configures, so the two can be told apart in a stored
    // thread.
    thread.model = u"model-old"_s;
    for (const auto& [role, content] : messages)
        thread.messages.append(AiMessage{role, content, thread.createdAt});
    // The status follows from the last message: [Assistant, User] ends in an open question and is
    // Partial, while [Assistant] or an empty list is Complete.
    thread.status = messages.isEmpty() || messages.last().first == AiRole::Assistant
                        ? AiThreadStatus::Complete
                        : AiThreadStatus::Partial;
    return thread;
}

class ReaderAiConversationTest : public ReaderAiFixture {
protected:
    // Without a thread the conversation begins with a new explanation; with one it continues that
    // thread. The store points into this fixture, so the result must be destroyed before the
    // fixture is.
    std::unique_ptr<ReaderAiConversation> explain(std::optional<AiThread> thread = std::nullopt)
    {
        ReaderAiRequest request{.selectedText = u"慢读"_s,
                                .title = u"慢读的理由"_s,
                                .prefix = u"讲为什么要"_s,
                                .suffix = u"一点读"_s,
                                .thread = std::move(thread),
                                .onThreadChanged = threads_.store()};
        return std::make_unique<ReaderAiConversation>(std::move(request), deps());
    }

    // Says nothing about storage: the thread may reach the store after the conversation stops
    // being busy, so tests that read threads_ wait for that separately.
    static bool settled(const ReaderAiConversation& talk) { return !talk.busy(); }

    ThreadStore threads_;
};

class OutlineConversationTest : public ReaderAiFixture {
protected:
    // An absent cache and a blank one are separate inputs here; both are expected to lead to a new
    // outline.
    std::unique_ptr<ArticleOutlineConversation> outline(std::optional<QString> cached = std::nullopt)
    {
        ArticleOutlineRequest request{.title = u"慢读的理由"_s,
                                      .author = u"林"_s,
                                      .markdown = u"# 小标题\n\n第一段。"_s,
                                      .cachedOutline = std::move(cached),
                                      .onOutlineGenerated = [this](QString text) { generated_.append(text); },
                                      .onSaveAsNote = [this](QString text) -> QCoro::Task<bool> {
                                          // Recorded before the outcome is known, so saved_ lists
                                          // attempts, including those that then report failure.
                                          saved_.append(text);
                                          // Read at the time of the call, so a test can make one
                                          // save fail and the next succeed on the same
                                          // conversation.
                                          const bool succeeds = saveSucceeds_;
                                          co_return succeeds;
                                      }};
        return std::make_unique<ArticleOutlineConversation>(std::move(request), deps());
    }

    QStringList generated_;
    QStringList saved_;
    bool saveSucceeds_ = true;
};

} // namespace

TEST_F(ReaderAiConversationTest, FirstExplanationStreamsHidesTheSuggestionsBlockAndLandsANewThread)
{
    setKey();
    // Each piece waits for a release(), which lets the test look at the shown text between two
    // pieces. The suggestions block is split across two events on purpose, so its opening marker
    // arrives without its end.
    fake_.script(FakeChatReply::stream()
                     .thenAfterRelease(FakeChatReply::openAiEvent("【核心定义】慢读"))
                     .thenAfterRelease(FakeChatReply::openAiEvent("是精读。\n<<<SUGGESTIONS>>>为何"))
                     .thenAfterRelease(FakeChatReply::openAiEvent("要慢|怎样慢读<<<END>>>"))
                     .thenAfterRelease("data: [DONE]\n\n"));
    auto talk = explain();
    talk->startIfNeeded();
    ASSERT_TRUE(talk->busy());
    // The empty assistant message is there as soon as startIfNeeded returns, before any piece has
    // been released.
    ASSERT_EQ(talk->messages(), (QList<AiShownMessage>{{AiRole::Assistant, QString()}}));

    fake_.release();
    ASSERT_TRUE(waitFor([&] { return !talk->messages().first().content.isEmpty(); }));
    EXPECT_EQ(talk->messages().first().content, u"【核心定义】慢读"_s);
    fake_.release();
    // A block still arriving is never shown.
    ASSERT_TRUE(waitFor([&] { return talk->messages().first().content.endsWith(u"精读。"_s); }));
    // Two releases: one for the rest of the block, one for the [DONE] line that ends the stream.
    fake_.release(2);
    ASSERT_TRUE(waitFor([&] { return settled(*talk); }));

    EXPECT_EQ(talk->messages().first().content, u"【核心定义】慢读是精读。"_s);
    // The list is parsed from the joined text, not piece by piece: "为何" and "要慢|怎样慢读" become
    // "为何要慢|怎样慢读", which splits at the bar into two entries.
    EXPECT_EQ(talk->suggestions(), (QStringList{u"为何要慢"_s, u"怎样慢读"_s}));
    EXPECT_FALSE(talk->errorText());
    ASSERT_TRUE(waitFor([&] { return threads_.stored.size() == 1; }));
    const AiThread& thread = threads_.last();
    // The fixture's counter starts at 0 and is raised before use, so the first new thread is
    // ait-1.
    EXPECT_EQ(thread.id, u"ait-1"_s);
    EXPECT_EQ(thread.model, u"model-x"_s);
    EXPECT_EQ(thread.status, AiThreadStatus::Complete);
    // The opening request is not kept as a user message; a new thread begins with the answer,
    // without the suggestions block.
    ASSERT_EQ(thread.messages.size(), 1);
    EXPECT_EQ(thread.messages.first().content, u"【核心定义】慢读是精读。"_s);

    const Sent sent = sentMessages(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "system");
    // The prompt puts the selection in brackets between prefix and suffix, then repeats it alone
    // as the selected text.
    EXPECT_EQ(sent[1].second,
              "文章：《慢读的理由》\n前后语境：...讲为什么要【慢读】一点读...\n选中文本：\n慢读\n");
}

TEST_F(ReaderAiConversationTest, OpeningAThreadAsksNothingAndAThreadWithoutMessagesStartsAnew)
{
    setKey();
    // The last message is a question without an answer, yet opening such a thread must not ask it
    // again.
    auto kept = explain(threadOf(u"ait-7"_s, {{AiRole::Assistant, u"旧解释"_s}, {AiRole::User, u"追问"_s}}));
    kept->startIfNeeded();
    EXPECT_EQ(kept->messages().size(), 2);
    EXPECT_TRUE(kept->suggestions().isEmpty());
    EXPECT_FALSE(kept->busy());

    fake_.script(FakeChatReply::openAiPieces({"新的解释"}));
    auto empty = explain(threadOf(u"ait-empty"_s, {}));
    empty->startIfNeeded();
    ASSERT_TRUE(waitFor([&] { return settled(*empty) && !threads_.stored.empty(); }));
    // Counts both conversations, so it also shows that the kept thread sent nothing.
    EXPECT_EQ(requestCount(), 1u);
    // A thread without messages is replaced, not continued: the answer is stored under a new id.
    EXPECT_EQ(threads_.last().id, u"ait-1"_s);
    EXPECT_NE(threads_.last().id, u"ait-empty"_s);
}

TEST_F(ReaderAiConversationTest, FollowUpsSendTheLastSixMessagesAndGrowTheThread)
{
    setKey();
    fake_.scriptAll(FakeChatReply::openAiPieces({"答"}));
    // Seven stored messages, named by position. With the new question there are eight, so a window
    // of six begins at A2 and drops A0 and U1.
    auto talk = explain(threadOf(u"ait-7"_s, {{AiRole::Assistant, u"A0"_s},
                                              {AiRole::User, u"U1"_s},
                                              {AiRole::Assistant, u"A2"_s},
                                              {AiRole::User, u"U3"_s},
                                              {AiRole::Assistant, u"A4"_s},
                                              {AiRole::User, u"U5"_s},
                                              {AiRole::Assistant, u"A6"_s}}));
    talk->startIfNeeded();
    // The surrounding blanks must be gone both in the request and in the stored thread.
    talk->sendFollowUp(u"  U7  "_s);
    // Busy: a second question waits for nothing and is not sent.
    talk->sendFollowUp(u"再问"_s);
    ASSERT_TRUE(waitFor([&] { return settled(*talk); }));

    EXPECT_EQ(requestCount(), 1u);
    const Sent sent = sentMessages(0);
    // The window counts the new question: A2, U3, A4, U5, A6, U7. The user message before it
    // carries title and selection again, so the subject survives when the first explanation falls
    // out of the window. The system text is compared with itself, so its wording is not tested
    // here.
    const Sent expected{{"system", sent[0].second}, {"user", "文章：《慢读的理由》\n选中文本：慢读"},
                        {"assistant", "A2"},        {"user", "U3"},
                        {"assistant", "A4"},        {"user", "U5"},
                        {"assistant", "A6"},        {"user", "U7"}};
    EXPECT_EQ(sent, expected);

    // Seven old messages plus question and answer make nine. Waiting for that size skips earlier
    // states, such as the one holding the question without its answer.
    ASSERT_TRUE(waitFor([&] { return !threads_.stored.empty() && threads_.last().messages.size() == 9; }));
    EXPECT_EQ(threads_.last().id, u"ait-7"_s);
    EXPECT_EQ(threads_.last().status, AiThreadStatus::Complete);
    EXPECT_EQ(threads_.last().messages[7].content, u"U7"_s);
    EXPECT_EQ(threads_.last().messages[8].content, u"答"_s);
}

TEST_F(ReaderAiConversationTest, StopBeforeTheFirstPieceRemovesTheEmptyAnswerAndStopAfterPiecesKeepsThem)
{
    setKey();
    fake_.script(FakeChatReply::stream().heldOpen());
    auto talk = explain();
    talk->startIfNeeded();
    // The request has to reach the service before the stop, or there would be no connection whose
    // closing could be observed below.
    ASSERT_TRUE(waitFor([&] { return fake_.inFlight() == 1; }));
    talk->stopGenerating();
    // Stopping takes effect at once, without waiting for the network: the empty answer is removed,
    // and with nothing to keep no thread is stored.
    EXPECT_TRUE(talk->messages().isEmpty());
    EXPECT_FALSE(talk->busy());
    ASSERT_TRUE(waitFor([&] { return fake_.clientsGone() == 1; }));
    EXPECT_TRUE(threads_.stored.empty());

    // The settings closed with a key: the explanation starts again.
    fake_.script(FakeChatReply::openAiPieces({"解释"}));
    // Works as a restart because the stop left the message list empty and a key is set.
    talk->settingsClosed();
    ASSERT_TRUE(waitFor([&] { return settled(*talk) && !threads_.stored.empty(); }));

    // One piece and then an open stream, so the answer cannot finish by itself and only the stop
    // ends it.
    fake_.script(FakeChatReply::stream().then(FakeChatReply::openAiEvent("半个回答")).heldOpen());
    talk->sendFollowUp(u"继续"_s);
    ASSERT_TRUE(waitFor([&] { return talk->messages().last().content == u"半个回答"_s; }));
    talk->stopGenerating();
    // Explanation, question and the half answer.
    ASSERT_TRUE(waitFor([&] { return threads_.last().messages.size() == 3; }));
    EXPECT_EQ(threads_.last().messages.last().content, u"半个回答"_s);
    // A stopped answer that has text closes its round, so the thread is Complete; Partial is for a
    // question left without an answer.
    EXPECT_EQ(threads_.last().status, AiThreadStatus::Complete);
}

TEST_F(ReaderAiConversationTest, AnAnswerOfOnlySuggestionsIsEmptyAndRetryAsksAgain)
{
    setKey();
    // Once the block is cut out no text remains, so this counts as an empty answer even though the
    // service replied normally. The replies are scripted in the order of the two requests.
    fake_.script(FakeChatReply::openAiPieces({"<<<SUGGESTIONS>>>为何|怎样<<<END>>>"}));
    fake_.script(FakeChatReply::openAiPieces({"这次有解释"}));
    auto talk = explain();
    talk->startIfNeeded();
    ASSERT_TRUE(waitFor([&] { return settled(*talk); }));
    EXPECT_EQ(talk->errorText(), u"回答为空，请重试"_s);
    // The failed round is the first one, whose answer stands at index 0.
    EXPECT_EQ(talk->failedIndex(), 0);
    EXPECT_TRUE(threads_.stored.empty());

    talk->retryFailedRound();
    ASSERT_TRUE(waitFor([&] { return settled(*talk) && !threads_.stored.empty(); }));
    EXPECT_EQ(requestCount(), 2u);
    EXPECT_FALSE(talk->errorText());
    EXPECT_EQ(talk->messages().first().content, u"这次有解释"_s);
}

TEST_F(ReaderAiConversationTest, RetryingAFailedFollowUpCutsTheListAndTheStoredThreadBack)
{
    setKey();
    fake_.script(FakeChatReply::whole(500, R"({"error":{"message":"upstream busy"}})"));
    fake_.script(FakeChatReply::openAiPieces({"终于答了"}));
    auto talk = explain(threadOf(
        u"ait-7"_s, {{AiRole::Assistant, u"A0"_s}, {AiRole::User, u"U1"_s}, {AiRole::Assistant, u"A2"_s}}));
    talk->sendFollowUp(u"Q"_s);
    ASSERT_TRUE(waitFor([&] { return settled(*talk); }));
    EXPECT_EQ(talk->errorText(), aiFailureSentence(AiFailureCause::serverError));
    // A0, U1 and A2 take indexes 0 to 2, so the failed round begins with the question at 3.
    EXPECT_EQ(talk->failedIndex(), 3);
    ASSERT_TRUE(waitFor([&] { return !threads_.stored.empty(); }));
    // The question is stored although its round failed, so it is not lost if the reader leaves
    // now.
    EXPECT_EQ(threads_.last().status, AiThreadStatus::Partial);
    EXPECT_EQ(threads_.last().messages.last().content, u"Q"_s);

    // Marks where the retry's handovers begin, so the states stored by the failed round are not
    // counted.
    const size_t before = threads_.stored.size();
    talk->retryFailedRound();
    ASSERT_TRUE(waitFor([&] { return settled(*talk) && threads_.last().messages.size() == 5; }));
    // Cut back to before the question, asked once more, answered.
    std::vector<qsizetype> sizes;
    for (size_t i = before; i < threads_.stored.size(); ++i)
        sizes.push_back(threads_.stored[i].messages.size());
    // The first state after the retry has the question removed (3 messages), the last has question
    // and answer (5). States between them are left open.
    EXPECT_EQ(sizes.front(), 3);
    EXPECT_EQ(sizes.back(), 5);
    EXPECT_EQ(talk->messages().size(), 5);
    // The repeated request equals the failed one. If the list were not cut back first, the history
    // would hold the question twice.
    EXPECT_EQ(sentMessages(1), sentMessages(0));
    EXPECT_EQ(threads_.last().messages[3].content, u"Q"_s);
    EXPECT_EQ(threads_.last().messages[4].content, u"终于答了"_s);
}

TEST_F(ReaderAiConversationTest, ClosingDuringAFollowUpLeavesThePartialThreadWithTheQuestionLast)
{
    setKey();
    fake_.script(FakeChatReply::stream().then(FakeChatReply::openAiEvent("说到一半")).heldOpen());
    auto talk = explain(threadOf(u"ait-7"_s, {{AiRole::Assistant, u"A0"_s}}));
    talk->sendFollowUp(u"问题"_s);
    ASSERT_TRUE(waitFor([&] { return talk->messages().last().content == u"说到一半"_s; }));
    // Destroying the conversation in mid-stream must also drop its connection, which the next wait
    // observes at the service.
    talk.reset();
    ASSERT_TRUE(waitFor([&] { return fake_.clientsGone() == 1; }));
    ASSERT_FALSE(threads_.stored.empty());
    EXPECT_EQ(threads_.last().status, AiThreadStatus::Partial);
    // The half answer was shown but is not stored, unlike after stopGenerating: the stored state
    // is still the one written when the question was asked.
    ASSERT_EQ(threads_.last().messages.size(), 2);
    EXPECT_EQ(threads_.last().messages.last().content, u"问题"_s);
}

TEST_F(ReaderAiConversationTest, ChatClientFailuresShowTheirMessagesWithRetry)
{
    // One reply of the service and the sentence the reader sees for it.
    struct Case {
        const char* name;
        FakeChatReply reply;
        QString shown;
    };
    // For HTTP errors the sentence follows from the kind of failure, not from the body, so "bad
    // key" and "gateway down" are not shown. The last case is a well-formed event whose content
    // holds bytes that are not valid UTF-8.
    const Case cases[] = {
        {"a service error", FakeChatReply::whole(401, R"({"error":{"message":"bad key"}})"),
         aiFailureSentence(AiFailureCause::wrongKey)},
        {"a plain error body", FakeChatReply::whole(502, "gateway down", "text/plain"),
         aiFailureSentence(AiFailureCause::serverError)},
        {"broken text",
         FakeChatReply::stream().then("data: {\"choices\":[{\"delta\":{\"content\":\"\xff\xfe\"}}]}\n\n"),
         u"AI 回复的文字编码有误（不是有效的 UTF-8）"_s},
    };
    setKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.script(c.reply);
        auto talk = explain();
        talk->startIfNeeded();
        ASSERT_TRUE(waitFor([&] { return settled(*talk); }));
        EXPECT_EQ(talk->errorText(), c.shown);
        EXPECT_EQ(talk->failedIndex(), 0);
    }
    // Without a key nothing is asked.
    setKey(QString());
    auto talk = explain();
    talk->startIfNeeded();
    talk->sendFollowUp(u"问"_s);
    EXPECT_FALSE(talk->configured());
    EXPECT_TRUE(talk->messages().isEmpty());
    // One request for each of the three cases; the conversation without a key adds none.
    EXPECT_EQ(requestCount(), 3u);
}

TEST_F(OutlineConversationTest, OutlineStreamsIsReportedAndFollowUpsSendTheLastSixNonBlankMessages)
{
    setKey();
    // Blanks at both ends of the joined text; they are trimmed from what is shown and from what is
    // reported.
    fake_.script(FakeChatReply::openAiPieces({"  一句话主旨", "：慢读。  "}));
    auto talk = outline();
    talk->startIfNeeded();
    ASSERT_TRUE(waitFor([&] { return !talk->streaming(); }));
    EXPECT_EQ(generated_, QStringList{u"一句话主旨：慢读。"_s});
    EXPECT_EQ(talk->messages().first().content, u"一句话主旨：慢读。"_s);
    const nlohmann::json first = nlohmann::json::parse(fake_.requests()[0].body);
    EXPECT_EQ(first.at("temperature").get<double>(), 0.2);

    // One question and its answer. It also waits until no request is in flight, so a stopped
    // connection is gone before the next reply is scripted.
    const auto ask = [&](const QString& question, FakeChatReply reply, bool stopEarly = false) {
        fake_.script(std::move(reply));
        talk->sendFollowUp(question);
        if (stopEarly) {
            // Stopping only after arrival makes the stopped question count as a request, which the
            // index used below relies on.
            ASSERT_TRUE(waitFor([&] { return fake_.inFlight() == 1; }));
            talk->stop();
        }
        ASSERT_TRUE(waitFor([&] { return !talk->streaming() && fake_.inFlight() == 0; }));
    };
    ask(u"Q1"_s, FakeChatReply::openAiPieces({"答1"}));
    ask(u"Q2"_s, FakeChatReply::stream().heldOpen(), true);
    ask(u"Q3"_s, FakeChatReply::openAiPieces({"答3"}));
    ask(u"Q4"_s, FakeChatReply::openAiPieces({"答4"}));
    // The outline plus four rounds of two. The stopped Q2 still has its blank answer in the list,
    // or there would be eight.
    ASSERT_EQ(talk->messages().size(), 9);
    ask(u"Q5"_s, FakeChatReply::openAiPieces({"答5"}));

    // Request 0 is the outline and Q1 to Q5 are 1 to 5.
    const Sent sent = sentMessages(5);
    // The window is cut first and blanks are dropped afterwards. The last six of ten are the blank
    // answer to Q2, Q3, 答3, Q4, 答4 and Q5, which leaves five; dropping blanks first would have
    // brought Q2 in. The outline itself travels as background in the first user message.
    const Sent expected{{"system", sent[0].second},
                        {"user", "文章：《慢读的理由》\n文章脉络背景：\n一句话主旨：慢读。"},
                        {"user", "Q3"},
                        {"assistant", "答3"},
                        {"user", "Q4"},
                        {"assistant", "答4"},
                        {"user", "Q5"}};
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(QString::fromStdString(sent[0].second).startsWith(u"你是一个精通深度阅读"_s));
    // Follow-up answers are not outlines.
    EXPECT_EQ(generated_.size(), 1);
}

TEST_F(OutlineConversationTest, StoppingBeforeAPieceReportsNothingAndAnEmptyOutlineIsReported)
{
    setKey();
    fake_.script(FakeChatReply::stream().heldOpen());
    auto stopped = outline();
    stopped->startIfNeeded();
    ASSERT_TRUE(waitFor([&] { return fake_.inFlight() == 1; }));
    stopped->stop();
    EXPECT_FALSE(stopped->streaming());
    // Unlike a stopped explanation, a stopped outline keeps its empty message.
    EXPECT_EQ(stopped->messages(), (QList<AiShownMessage>{{AiRole::Assistant, QString()}}));
    ASSERT_TRUE(waitFor([&] { return fake_.clientsGone() == 1; }));
    EXPECT_TRUE(generated_.isEmpty());

    fake_.script(FakeChatReply::openAiPieces({}));
    auto empty = outline();
    empty->startIfNeeded();
    ASSERT_TRUE(waitFor([&] { return !empty->streaming(); }));
    // A stream that ends normally without text is still reported, as one empty string; a stopped
    // one is not.
    EXPECT_EQ(generated_, QStringList{QString()});
}

TEST_F(OutlineConversationTest, RetryAfterAFailedFollowUpRestartsTheOutline)
{
    setKey();
    fake_.script(FakeChatReply::openAiPieces({"纲要"}));
    fake_.script(FakeChatReply::whole(500, R"({"error":{"message":"busy"}})"));
    fake_.script(FakeChatReply::openAiPieces({"新纲要"}));
    auto talk = outline();
    talk->startIfNeeded();
    ASSERT_TRUE(waitFor([&] { return !talk->streaming(); }));
    talk->sendFollowUp(u"问"_s);
    ASSERT_TRUE(waitFor([&] { return talk->error().has_value(); }));
    EXPECT_EQ(*talk->error(), aiFailureSentence(AiFailureCause::serverError));
    // Outline, question and an entry for the answer that failed.
    EXPECT_EQ(talk->messages().size(), 3);

    // Starts over from the outline: the follow-up is dropped, not asked again, and the error is
    // cleared. The new outline is reported like the first.
    talk->executeOutline();
    ASSERT_TRUE(waitFor([&] { return !talk->streaming(); }));
    EXPECT_EQ(talk->messages(), (QList<AiShownMessage>{{AiRole::Assistant, u"新纲要"_s}}));
    EXPECT_FALSE(talk->error());
    EXPECT_EQ(generated_, (QStringList{u"纲要"_s, u"新纲要"_s}));
}

TEST_F(OutlineConversationTest, ACachedOutlineIsShownWithoutARequestAndWithoutAKeyOnlyTheInvitation)
{
    auto talk = outline(u"  旧纲要  "_s);
    talk->startIfNeeded();
    EXPECT_FALSE(talk->configured());
    EXPECT_EQ(talk->messages(), (QList<AiShownMessage>{{AiRole::Assistant, u"旧纲要"_s}}));

    setKey();
    // A message is already shown, so the new key does not start a request.
    talk->settingsClosed();
    EXPECT_FALSE(talk->streaming());
    EXPECT_EQ(requestCount(), 0u);

    // Without a cached outline, a key saved in the settings starts it.
    setKey(QString());
    // A cache of blanks counts as no cache.
    auto fresh = outline(u"   "_s);
    fresh->startIfNeeded();
    EXPECT_TRUE(fresh->messages().isEmpty());
    fake_.script(FakeChatReply::openAiPieces({"纲要"}));
    setKey();
    fresh->settingsClosed();
    ASSERT_TRUE(waitFor([&] { return !generated_.isEmpty(); }));
    EXPECT_EQ(requestCount(), 1u);
}

TEST_F(OutlineConversationTest, SavedAsNoteShowsOnlyOnceTheReaderStoredIt)
{
    auto talk = outline(u"纲要"_s);
    saveSucceeds_ = false;
    // Trimmed before it is handed over, so both attempts appear as "纲要" in saved_.
    talk->saveAsNote(u"  纲要  "_s);
    ASSERT_TRUE(waitFor([&] { return !talk->savingNote(); }));
    EXPECT_FALSE(talk->savedAsNote());

    saveSucceeds_ = true;
    talk->saveAsNote(u"纲要"_s);
    ASSERT_TRUE(waitFor([&] { return talk->savedAsNote(); }));
    // After a successful save neither another text nor a blank one is handed over.
    talk->saveAsNote(u"另一个回答"_s);
    talk->saveAsNote(u"   "_s);
    // Gives a save started by mistake the chance to run, so that it would show up in saved_.
    waitForPostedEvents();
    EXPECT_EQ(saved_, (QStringList{u"纲要"_s, u"纲要"_s}));
}
