/*
 * Runs the article translator against a scripted chat server and a temporary home folder, then
 * checks what was sent, what was written and which progress was reported. The usual test scripts
 * the server, writes the source and calls translate, which returns the outcome once the coroutine
 * has ended. The parsing tests need no fixture, because they call static functions of the service
 * directly. Recorded requests pile up over the runs of one test, whereas the recorded progress is
 * that of the latest translate call.
 */
#include "account/src/log/unified_log.h"
#include "app/features/ai/ai_http.h"
#include "app/features/reader/translation/translation_service.h"
#include "app/features/reader/translation/translation_store.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// Latin prose of `length` characters that begins with `tag`, unique per tag.
QString prose(const QString& tag, int length)
{
    QString text = tag + u" "_s;
    while (text.size() < length)
        text += u"word "_s;
    // The loop adds five characters at a time and can overshoot by up to four, so the cut makes
    // the length exact. The chunk and context tests count on that.
    text.truncate(length);
    return text;
}

std::string std8(const QString& text)
{
    return text.toStdString();
}

struct ProgressCall {
    int done;
    int total;
    bool operator==(const ProgressCall&) const = default;
};

} // namespace

class TranslationServiceTest : public testing::Test {
protected:
    TranslationServiceTest()
    {
        UnifiedLog::resetForTesting(clock_);
        folder_ = home_.makeFolder(u"Lumora/articles/1"_s);
    }

    AiConfig config() const
    {
        return AiConfig{u"sk-test"_s, fake_.baseUrl() + u"/v1"_s, u"model-x"_s, AiProtocol::openaiCompatible};
    }

    // Truncate makes a second call replace the article instead of leaving the tail of a longer
    // one. A failed assertion here ends only this helper, not the test that called it.
    void writeSource(const QString& markdown)
    {
        QFile file(sourcePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(markdown.toUtf8());
    }

    QString sourcePath() const { return QDir(folder_).filePath(u"content.md"_s); }

    // Gives the empty text when the file can't be opened, so tests that care whether it exists ask
    // QFile::exists instead.
    QString zhText() const
    {
        QFile file(TranslationStore::zhPath(folder_));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Clears the progress first, so a test with two runs sees the second one's calls alone. An
    // exception from the coroutine comes out of this call, which the unreadable source test relies
    // on.
    TranslationOutcome translate(const QString& title = u"A Slow Read"_s)
    {
        progress_.clear();
        return runTask(
            service_.translateArticle(folder_, title, config(), sourcePath(), [this](int done, int total) {
                progress_.push_back({done, total});
            }));
    }

    // The block texts of every block request, in the order the requests came.
    std::vector<std::vector<std::string>> blockRequests() const
    {
        std::vector<std::vector<std::string>> sent;
        for (const RecordedRequest& request : fake_.requests()) {
            if (!FakeChatServer::isTitleRequest(request))
                sent.push_back(FakeChatServer::blocksSent(request));
        }
        return sent;
    }

    int titleRequests() const
    {
        int count = 0;
        for (const RecordedRequest& request : fake_.requests())
            count += FakeChatServer::isTitleRequest(request) ? 1 : 0;
        return count;
    }

    // Members are built in the order they are declared: ai_ takes network_, and service_ takes
    // ai_. Moving one above what it uses would hand over an object that does not exist yet.
    TempHome home_;
    FakeClock clock_;
    QNetworkAccessManager network_;
    AiService ai_{network_};
    // Short, because the stall test has to sit through it on both attempts, yet well above the 80
    // and 100 ms answer delays used below, which must not count as silence.
    TranslationService service_{ai_, {.silence = std::chrono::milliseconds(400)}};
    FakeChatServer fake_;
    QString folder_;
    std::vector<ProgressCall> progress_;
};

TEST(TranslationParsing, NumberedBlocksAreMatchedByNumberWhateverSurroundsThem)
{
    // Text before the first marker belongs to no number and is dropped, and white space around a
    // block's text is trimmed. White space alone gives no entry, so such a block counts as
    // unanswered rather than translated to nothing. In the overflow case the number does not fit
    // the int key: its text is lost, but its marker still closes block 1, which keeps just its own
    // character.
    const struct {
        const char* name;
        QString answer;
        QMap<int, QString> expected;
    } cases[] = {
        {"in order", u"[[[1]]]\n一\n\n[[[2]]]\n二\n"_s, {{1, u"一"_s}, {2, u"二"_s}}},
        {"preamble ignored", u"好的，以下是译文：\n[[[1]]]\n一"_s, {{1, u"一"_s}}},
        {"reordered", u"[[[2]]]\n二\n[[[1]]]\n一"_s, {{1, u"一"_s}, {2, u"二"_s}}},
        {"a repeated marker: the later text counts",
         u"[[[2]]]\n旧\n[[[1]]]\n一\n[[[2]]]\n新"_s,
         {{1, u"一"_s}, {2, u"新"_s}}},
        {"empty text not stored", u"[[[1]]]\n   \n[[[2]]]\n二"_s, {{2, u"二"_s}}},
        {"an overflowing number is skipped but ends the text before it",
         u"[[[1]]]\n一[[[99999999999999999999]]]\n多余"_s,
         {{1, u"一"_s}}},
        {"no markers", u"只有一段话"_s, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslationService::parseNumberedBlocks(c.answer), c.expected) << c.name;
}

TEST(TranslationParsing, ChunksFollowTheSixThousandAndFourThousandRules)
{
    using Chunks = QList<QList<int>>;
    // The expected numbers are indexes into lengths. Up to 6000 characters in total go out as one
    // chunk; above that, a chunk is filled only to 4000. For {2500, 1500, 100, 2000} the total is
    // 6100, so the second rule applies: 2500 + 1500 is exactly 4000 and still fits, 100 more would
    // make 4100 and opens a new chunk, and 2000 joins it at 2100.
    const struct {
        const char* name;
        QList<int> lengths;
        Chunks expected;
    } cases[] = {
        {"exactly 6000 in one chunk", {3000, 3000}, {{0, 1}}},
        {"6001 split by the 4000 rule", {3000, 3001}, {{0}, {1}}},
        {"2500 and 1500 share, 100 starts the next", {2500, 1500, 100, 2000}, {{0, 1}, {2, 3}}},
        {"a block over 4000 stands alone", {10, 4500, 2000}, {{0}, {1}, {2}}},
        {"nothing pending", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslationService::groupChunks(c.lengths), c.expected) << c.name;
}

TEST(TranslationParsing, TitleQuotesAreStrippedOnce)
{
    // White space around the answer goes along with the quotes, while the inner pair in the third
    // case stays as part of the title. Quotes around nothing leave an empty text, for which the
    // title-only test expects the source title instead.
    const struct {
        QString answer;
        QString expected;
    } cases[] = {
        {u"「慢读」"_s, u"慢读"_s}, {u"“慢读”"_s, u"慢读"_s}, {u"  『《慢读》』 "_s, u"《慢读》"_s},
        {u"\"\"慢读"_s, u"慢读"_s}, {u"「」"_s, QString()},   {u"慢读"_s, u"慢读"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslationService::stripTitleQuotes(c.answer), c.expected) << std8(c.answer);
}

TEST_F(TranslationServiceTest, TranslatesProseBlocksAndWritesTheChineseFileBesideTheSource)
{
    // The quotes in the scripted title show that stripping happens before the title is saved.
    fake_.translate({.titleAnswer = "「慢读」"});
    writeSource(
        u"# Why read slowly\n\nFirst paragraph.\n\n```\ncode stays\n```\n\n![](images/a.png)\n\n\n\nLast one."_s);

    const TranslationOutcome outcome = translate();

    // Three of the five blocks count: the heading and the two paragraphs. The code and the image
    // are copied as they are and do not appear in the totals.
    EXPECT_EQ(outcome, TranslationOutcome::success(3));
    // Blocks are joined with exactly one blank line and the file ends in one line break, so the
    // wider gap before "Last one." in the source is gone.
    EXPECT_EQ(zhText(), u"译文：# Why read slowly\n\n译文：First paragraph.\n\n```\ncode stays\n```\n\n"
                        u"![](images/a.png)\n\n译文：Last one.\n"_s);
    const std::optional<TranslationMeta> meta = TranslationStore::loadBlocking(folder_);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->translatedTitle, u"慢读"_s);
    EXPECT_EQ(meta->model, u"model-x"_s);
    EXPECT_EQ(meta->language, u"unknown"_s); // too few letters to tell
    EXPECT_EQ(meta->blocks.size(), 3);
    EXPECT_EQ(meta->blocks.value(TranslationService::blockKey(u"First paragraph."_s)),
              u"译文：First paragraph."_s);
    // The first call comes before any answer, with nothing cached. The three blocks share one
    // chunk, so they are all done in a single step.
    EXPECT_EQ(progress_, (std::vector<ProgressCall>{{0, 3}, {3, 3}}));

    // One block request with the exact prompts, and one title request.
    ASSERT_EQ(fake_.requests().size(), 2u);
    EXPECT_EQ(titleRequests(), 1);
    // The title is asked for beside the blocks, so the two requests may arrive in either order and
    // are told apart by their content.
    for (const RecordedRequest& request : fake_.requests()) {
        const nlohmann::json body = nlohmann::json::parse(request.body);
        EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.2);
        if (FakeChatServer::isTitleRequest(request)) {
            EXPECT_EQ(body["messages"][1]["content"], "A Slow Read");
            continue;
        }
        const std::string system = body["messages"][0]["content"];
        EXPECT_TRUE(system.starts_with("你是专业的文章翻译引擎"));
        EXPECT_TRUE(system.ends_with("一块不丢、一块不合并。"));
        EXPECT_EQ(std::count(system.begin(), system.end(), '\n'), 7);
        // Numbers follow the blocks that are sent, not their places in the article: "Last one." is
        // the fifth block but carries number 3. No context line appears, since the chunk starts at
        // the top of the article.
        EXPECT_EQ(body["messages"][1]["content"], "文章标题：《A Slow Read》（仅供理解语境）\n"
                                                  "[[[1]]]\n# Why read slowly\n\n"
                                                  "[[[2]]]\nFirst paragraph.\n\n"
                                                  "[[[3]]]\nLast one.\n\n");
    }
}

TEST_F(TranslationServiceTest, CodeAndImagesOnlyIsNothingToDoAndWritesNothing)
{
    fake_.translate({});
    writeSource(u"```\nint x;\n```\n\n![](images/a.png)\n\n---"_s);

    // The title is not asked for either when no block needs translating, and progress is never
    // called.
    EXPECT_EQ(translate(), TranslationOutcome::nothingToDo());
    EXPECT_TRUE(fake_.requests().empty());
    EXPECT_FALSE(QFile::exists(TranslationStore::zhPath(folder_)));
    EXPECT_FALSE(QFile::exists(TranslationStore::metaPath(folder_)));
    EXPECT_TRUE(progress_.empty());
}

TEST_F(TranslationServiceTest, AFullCacheRewritesTheChineseFileWithoutBlockRequests)
{
    fake_.translate({});
    writeSource(u"Alpha.\n\nBeta."_s);
    ASSERT_EQ(translate(), TranslationOutcome::success(2));
    const QString first = zhText();
    // With the file gone, finding it again after the second run proves that it was written anew
    // from the cache.
    ASSERT_TRUE(QFile::remove(TranslationStore::zhPath(folder_)));
    const size_t before = fake_.requests().size();

    EXPECT_EQ(translate(), TranslationOutcome::success(2));
    EXPECT_EQ(zhText(), first);
    EXPECT_EQ(fake_.requests().size(), before); // the title was cached too
    // Both blocks are already done at the start, so the opening call is also the last.
    EXPECT_EQ(progress_, (std::vector<ProgressCall>{{2, 2}}));
}

TEST_F(TranslationServiceTest, AOneCharacterEditResendsEveryBlockAndTheTitle)
{
    fake_.translate({});
    writeSource(u"Alpha.\n\nBeta."_s);
    ASSERT_EQ(translate(), TranslationOutcome::success(2));
    writeSource(u"Alpha.\n\nBeta!"_s);
    // A different title answer makes a title left over from the first run show up in the last
    // check.
    fake_.translate({.titleAnswer = "新标题"});

    EXPECT_EQ(translate(), TranslationOutcome::success(2));
    const auto sent = blockRequests();
    ASSERT_EQ(sent.size(), 2u);
    // "Alpha." did not change and was cached, but it is sent again: cached texts serve only the
    // source text they were made for, because a translation depends on what stands around it.
    EXPECT_EQ(sent[1], (std::vector<std::string>{"Alpha.", "Beta!"}));
    EXPECT_EQ(titleRequests(), 2);
    EXPECT_EQ(TranslationStore::loadBlocking(folder_)->translatedTitle, u"新标题"_s);
}

TEST_F(TranslationServiceTest, ARepeatedParagraphIsSentOnceAndCountedTwice)
{
    fake_.translate({});
    // Three blocks hold two distinct texts, so the run opens at 3 - 2 = 1, and one answer fills
    // both places of the repeated paragraph.
    writeSource(u"Same words.\n\nOther.\n\nSame words."_s);

    EXPECT_EQ(translate(), TranslationOutcome::success(3));
    EXPECT_EQ(blockRequests(), (std::vector<std::vector<std::string>>{{"Same words.", "Other."}}));
    EXPECT_EQ(zhText(), u"译文：Same words.\n\n译文：Other.\n\n译文：Same words.\n"_s);
    EXPECT_EQ(progress_.front(), (ProgressCall{1, 3})); // total minus the distinct pending blocks
    EXPECT_EQ(progress_.back(), (ProgressCall{3, 3}));
}

TEST_F(TranslationServiceTest, SloppyAnswersStillFillEveryBlock)
{
    const struct {
        const char* name;
        FakeTranslation behaviour;
        // How many requests the case should take. Only the failed attempt costs a second one; the
        // other answers are untidy but complete.
        int blockRequests;
    } cases[] = {
        {"preamble", {.preface = "好的，以下是译文：\n"}, 1},
        {"reordered", {.reorder = true}, 1},
        {"repeated markers", {.repeatWithDraft = true}, 1},
        {"a failed first attempt", {.failFirst = 1}, 2},
    };
    int article = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // sourcePath and zhText follow folder_, so it has to change before the source is written.
        // A new folder per case also keeps the blocks cached by the case before from answering
        // this one.
        folder_ = home_.makeFolder(u"Lumora/articles/"_s + QString::number(++article));
        // A server of its own lets the request count start at zero for each case.
        FakeChatServer fake;
        fake.translate(c.behaviour);
        writeSource(u"One.\n\nTwo.\n\nThree."_s);
        const TranslationOutcome outcome = runTask(service_.translateArticle(
            folder_, QString(), AiConfig{u"k"_s, fake.baseUrl(), u"m"_s, AiProtocol::openaiCompatible},
            sourcePath(), {}));
        EXPECT_EQ(outcome, TranslationOutcome::success(3));
        EXPECT_EQ(zhText(), u"译文：One.\n\n译文：Two.\n\n译文：Three.\n"_s);
        EXPECT_EQ(int(fake.requests().size()), c.blockRequests); // an empty title asks nothing
    }
}

TEST_F(TranslationServiceTest, ABlockMissingTwiceIsSavedAsProgressAndTheNextRunSendsOnlyIt)
{
    // Longer than the 160 characters kept as context, so the second run has something to cut.
    const QString second = prose(u"P2"_s, 200);
    writeSource(u"P1 one.\n\n"_s + second + u"\n\nP3 three.\n\nP4 four.\n\nP5 five."_s);
    // P3 is left out of the first answer and of the repeat, which uses up both attempts of the
    // first run. The second run then gets it.
    fake_.translate({.drop = {"P3"}, .dropTimes = 2});

    // Five blocks in all, one of them still missing.
    EXPECT_EQ(translate(), TranslationOutcome::incomplete(5, 1, TranslationOutcome::kBlocksLeftOut));
    EXPECT_EQ(blockRequests().size(), 2u); // the whole chunk asked again
    // A partly translated article is never put beside the source. The four finished blocks and the
    // title are kept in the meta alone, for the next run to build on.
    EXPECT_FALSE(QFile::exists(TranslationStore::zhPath(folder_)));
    const std::optional<TranslationMeta> meta = TranslationStore::loadBlocking(folder_);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->blocks.size(), 4);
    EXPECT_EQ(meta->translatedTitle, u"译后的标题"_s);
    EXPECT_EQ(progress_.back(), (ProgressCall{4, 5}));

    EXPECT_EQ(translate(), TranslationOutcome::success(5));
    const auto sent = blockRequests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], (std::vector<std::string>{"P3 three."}));
    // The block before it travels as context, cut to its last 160 characters.
    const nlohmann::json body = nlohmann::json::parse(fake_.requests().back().body);
    // The last recorded request is the one for P3, as the saved title is not asked for again. The
    // mark before the context shows that its beginning was cut off.
    EXPECT_EQ(body["messages"][1]["content"].get<std::string>(),
              "文章标题：《A Slow Read》（仅供理解语境）\n上文末尾（仅供理解语境，勿翻译勿输出）：…" +
                  std8(second.right(160)) + "\n[[[1]]]\nP3 three.\n\n");
    EXPECT_EQ(progress_.front(), (ProgressCall{4, 5}));
    EXPECT_TRUE(zhText().contains(u"译文：P3 three."_s));
}

TEST_F(TranslationServiceTest, FailedRequestsNameTheirCauseInTheIncompleteOutcome)
{
    writeSource(u"Alpha.\n\nBeta."_s);
    // Every request is refused, so both blocks stay missing, and the outcome carries the cause of
    // the refusal instead of the sentence for blocks left out.
    fake_.scriptAll(FakeChatReply::whole(401, R"({"error":{"message":"invalid api key"}})"));
    EXPECT_EQ(translate(), TranslationOutcome::incomplete(2, 2, aiFailureSentence(AiFailureCause::wrongKey)));
}

TEST_F(TranslationServiceTest, AStalledServiceEndsTheRunAsIncomplete)
{
    fake_.translate({.stall = true});
    writeSource(u"Alpha.\n\nBeta."_s);

    EXPECT_EQ(translate(), TranslationOutcome::incomplete(2, 2, u"AI 服务长时间没有回应，请稍后再试"_s));
    // The silent first attempt is repeated once before the run gives up.
    EXPECT_EQ(blockRequests().size(), 2u);
    // The title request was answered, and its result is saved although no block was.
    EXPECT_EQ(TranslationStore::loadBlocking(folder_)->translatedTitle, u"译后的标题"_s);
}

TEST_F(TranslationServiceTest, LargeArticlesGoTwoChunksAtATimeBesideTheTitle)
{
    // The delay keeps requests open long enough to overlap. With instant answers the highest
    // number in flight could come out below 3.
    fake_.translate({.delay = std::chrono::milliseconds(80)});
    QString markdown;
    for (int i = 0; i < 8; ++i)
        markdown += prose(u"P"_s + QString::number(i), 1900) + u"\n\n"_s;
    writeSource(markdown);

    EXPECT_EQ(translate(), TranslationOutcome::success(8));
    // The total of 15200 is over 6000, so chunks stop at 4000: two blocks make 3800 and a third
    // would make 5700.
    EXPECT_EQ(blockRequests().size(), 4u); // 2 blocks of 1900 per chunk
    // Two chunks and the title request. A higher number would mean the limit on chunks no longer
    // holds.
    EXPECT_EQ(fake_.maxInFlight(), 3);
    // One opening call and one for each of the four chunks.
    EXPECT_EQ(progress_.size(), 5u);
    EXPECT_EQ(progress_.back(), (ProgressCall{8, 8}));
}

TEST_F(TranslationServiceTest, VersionsAreKeptAndTheirCacheUsed)
{
    fake_.translate({});
    writeSource(u"Alpha.\n\nBeta."_s);
    ASSERT_EQ(translate(), TranslationOutcome::success(2));
    // The saved meta is changed and written back rather than built anew, so its cached blocks and
    // title stay valid for the next run.
    TranslationMeta meta = *TranslationStore::loadBlocking(folder_);
    meta.v = 2;
    meta.promptVer = 3;
    TranslationStore::saveBlocking(folder_, meta);
    ASSERT_TRUE(QFile::remove(TranslationStore::zhPath(folder_)));
    const size_t before = fake_.requests().size();

    EXPECT_EQ(translate(), TranslationOutcome::success(2));
    // Neither different version number makes the cache unusable, and the run does not overwrite
    // them with its own.
    EXPECT_EQ(fake_.requests().size(), before);
    const std::optional<TranslationMeta> saved = TranslationStore::loadBlocking(folder_);
    EXPECT_EQ(saved->v, 2);
    EXPECT_EQ(saved->promptVer, 3);
}

TEST_F(TranslationServiceTest, ASecondRunOnTheSameArticleJoinsTheFirst)
{
    fake_.translate({.delay = std::chrono::milliseconds(100)});
    writeSource(u"Alpha.\n\nBeta."_s);
    std::vector<ProgressCall> joined;
    // Both calls are made before either task is waited for, and the delayed answer keeps the first
    // run going when the second call arrives.
    QCoro::Task<TranslationOutcome> first =
        service_.translateArticle(folder_, u"T"_s, config(), sourcePath(), {});
    QCoro::Task<TranslationOutcome> second =
        service_.translateArticle(folder_, u"T"_s, config(), sourcePath(), [&](int done, int total) {
            joined.push_back({done, total});
        });

    EXPECT_EQ(runTask(std::move(first)), TranslationOutcome::success(2));
    EXPECT_EQ(runTask(std::move(second)), TranslationOutcome::success(2));
    // Two separate runs would have sent two block requests and two title requests.
    EXPECT_EQ(blockRequests().size(), 1u);
    EXPECT_EQ(titleRequests(), 1);
    // The joining caller gets progress through its own callback, up to the end.
    EXPECT_EQ(joined.back(), (ProgressCall{2, 2}));

    // Once it has ended, a new run starts afresh.
    ASSERT_TRUE(QFile::remove(TranslationStore::zhPath(folder_)));
    EXPECT_EQ(translate(), TranslationOutcome::success(2));
    EXPECT_TRUE(QFile::exists(TranslationStore::zhPath(folder_)));
}

TEST_F(TranslationServiceTest, AnUnreadableSourceFailsBeforeAnyRequest)
{
    fake_.translate({});
    // No source was written in this test, so content.md does not exist. That comes out as an
    // exception, not as an incomplete outcome.
    EXPECT_THROW(translate(), std::exception);
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(TranslationServiceTest, TitleOnlyUsesTheMetaThenAsksAndSavesIntoAnExistingMeta)
{
    fake_.translate({.titleAnswer = "“”"});
    // No meta: translated (quotes alone give back the source title), nothing written.
    EXPECT_EQ(runTask(service_.translateTitleOnly(folder_, u"  Slow  "_s, config())), u"Slow"_s);
    EXPECT_FALSE(QFile::exists(TranslationStore::metaPath(folder_)));

    fake_.translate({.titleAnswer = "『慢读』"});
    // Only the language is set, so the title is missing and must be asked for. Finding the
    // language unchanged afterwards shows that saving the title keeps the other fields.
    TranslationStore::saveBlocking(folder_, TranslationMeta().copyWith({.language = u"latin"_s}));
    EXPECT_EQ(runTask(service_.translateTitleOnly(folder_, u"Slow"_s, config())), u"慢读"_s);
    EXPECT_EQ(TranslationStore::loadBlocking(folder_)->translatedTitle, u"慢读"_s);
    EXPECT_EQ(TranslationStore::loadBlocking(folder_)->language, u"latin"_s);

    const size_t before = fake_.requests().size();
    // The title now comes from the meta, so the request count stands still.
    EXPECT_EQ(runTask(service_.translateTitleOnly(folder_, u"Slow"_s, config())), u"慢读"_s);
    EXPECT_EQ(fake_.requests().size(), before);

    // A failing service gives the empty text; an empty title asks nothing.
    const QString other = home_.makeFolder(u"Lumora/articles/2"_s);
    const AiConfig refused{u"k"_s, u"http://127.0.0.1:"_s + QString::number(refusedPort()), u"m"_s,
                           AiProtocol::openaiCompatible};
    EXPECT_EQ(runTask(service_.translateTitleOnly(other, u"Slow"_s, refused)), QString());
    EXPECT_EQ(runTask(service_.translateTitleOnly(other, u"   "_s, config())), QString());
    // The refused call went to another port and the blank title was never sent, so the fake server
    // saw neither.
    EXPECT_EQ(fake_.requests().size(), before);
}
