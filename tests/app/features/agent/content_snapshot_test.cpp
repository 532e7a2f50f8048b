/*
 * Builds the content snapshot from a library filled through the app's own stores and checks the
 * resulting bytes. The tests write articles and annotations, move the test clock where times must
 * differ, then encode the whole library and compare the text or parse it. Since exportedAt comes
 * from that same clock, two snapshots of an unchanged library can be compared byte for byte as
 * long as the clock stands still.
 */
#include "app/features/agent/content_snapshot.h"
#include "tests/app/features/agent/agent_fixture.h"
#include "tests/support/golden.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ContentSnapshotTest : public AgentLibraryTest {
protected:
    QByteArray encoded()
    {
        // The builder is a local, so its coroutine has to end before this method returns; runTask
        // sees to that.
        ContentSnapshotBuilder builder(app_.database(), clock_);
        return runTask(builder.buildEncoded());
    }

    // Makes a highlight that covers its whole quote inside one block. Block 2 with a quote of 5
    // characters runs from {2, 0} to {2, 5} at 0.5; a block above 4 would give a percentage over
    // 1.
    Highlight highlightAt(const QString& id, qint64 block, const QString& quote)
    {
        Highlight highlight;
        highlight.id = id;
        highlight.quote = quote;
        highlight.startPos = {block, 0};
        highlight.endPos = {block, quote.size()};
        highlight.percentage = 0.25 * double(block);
        highlight.createdAt = clock_.now();
        return highlight;
    }
};

} // namespace

TEST_F(ContentSnapshotTest, AnEmptyLibraryIsTheBareDocumentWithItsLineBreak)
{
    // Compared as raw bytes, so key order, spacing and the final line break all count.
    const QByteArray expected = R"({"kind":"content-snapshot","schemaVersion":1,"exportedAt":)" +
                                QByteArray::number(clock_.nowMs()) + R"(,"articles":[]})" + "\n";
    EXPECT_EQ(encoded(), expected);
}

// Two live articles (one never opened, one read with a starred highlight carrying a thought and two
// AI threads, one without a model) and what was removed: an article in the recycle bin, a
// highlight, a thought and an article note of a live article.
TEST_F(ContentSnapshotTest, TheDocumentHoldsTheLiveLibraryOnly)
{
    const Article unread = runTask(library().saveManual(u"没打开过的文章"_s, u"正文"_s));
    // The minute steps give the articles distinct times. The newer one is expected first, which is
    // why unread is looked for at index 1 below.
    clock_.advance(1min);
    const Article read = runTask(library().saveManual(u"读完的文章 \"引号\""_s, u"正文"_s));
    runTask(library().updateReadProgress(read.id, int(ArticleStatus::Read), 1.0));
    runTask(library().toggleStar(read.id));
    clock_.advance(1min);
    const Article binned = runTask(library().saveManual(u"进了回收站"_s, u"正文"_s));
    // This highlight is not removed itself; it has to stay out because its article is deleted.
    runTask(annotationStore().addHighlight(binned.id, highlightAt(u"hl-binned"_s, 1, u"回收站里的划线"_s)));
    runTask(library().deleteArticle(binned.id));

    Highlight kept = highlightAt(u"hl-kept"_s, 2, u"留下的金句"_s);
    kept.color = HighlightColor::Purple;
    kept.type = HighlightType::Marker;
    kept.notes = {HighlightNote{u"note-kept"_s, u"留下的想法"_s, clock_.now(), std::nullopt},
                  HighlightNote{u"note-gone"_s, u"删掉的想法"_s, clock_.now(), std::nullopt}};
    AiThread withModel{u"ait-1"_s,
                       clock_.now(),
                       clock_.now().addSecs(5),
                       u"deepseek-chat"_s,
                       AiThreadStatus::Complete,
                       {AiMessage{AiRole::User, u"这句什么意思？"_s, clock_.now()},
                        AiMessage{AiRole::Assistant, u"意思是……"_s, clock_.now().addSecs(5)}}};
    AiThread withoutModel{
        u"ait-2"_s,   clock_.now().addSecs(60), std::nullopt,
        std::nullopt, AiThreadStatus::Partial,  {AiMessage{AiRole::User, u"还有呢？"_s, clock_.now()}}};
    kept.aiThreads = {withModel, withoutModel};
    runTask(annotationStore().addHighlight(read.id, kept));
    runTask(annotationStore().addHighlight(read.id, highlightAt(u"hl-first"_s, 0, u"开头的一句"_s)));
    runTask(annotationStore().addHighlight(read.id, highlightAt(u"hl-gone"_s, 3, u"删掉的划线"_s)));
    runTask(annotationStore().removeHighlight(u"hl-gone"_s));
    // note-gone was stored with the highlight above; an update whose list lacks it is how the
    // thought is deleted.
    kept.notes.removeLast();
    ASSERT_TRUE(runTask(annotationStore().updateHighlight(kept)));
    // The clock stands still here, so the offsets of 0, 1 and 2 s set the three notes apart in
    // time; the middle one is then deleted.
    runTask(annotationStore().addArticleNote(read.id, u"旧的札记"_s, u"anote-old"_s, clock_.now()));
    runTask(
        annotationStore().addArticleNote(read.id, u"删掉的札记"_s, u"anote-gone"_s, clock_.now().addSecs(1)));
    runTask(
        annotationStore().addArticleNote(read.id, u"新的札记"_s, u"anote-new"_s, clock_.now().addSecs(2)));
    runTask(annotationStore().deleteArticleNote(u"anote-gone"_s));
    clock_.advance(1min);

    const QByteArray bytes = encoded();
    ASSERT_TRUE(bytes.endsWith("}\n"));
    EXPECT_EQ(bytes.count('\n'), 1);
    const nlohmann::json document = nlohmann::json::parse(bytes.toStdString());
    EXPECT_EQ(document["articles"].size(), 2u);
    EXPECT_EQ(document["articles"][1]["id"], unread.id.toStdString());
    EXPECT_TRUE(matchesGolden(u"agent/content-snapshot.json"_s, bytes));
}

// A highlight written while the snapshot reads the library is wholly after that read: never the
// article list of one moment with the highlights of a later one.
TEST_F(ContentSnapshotTest, AWriteWhileTheSnapshotReadsIsNotHalfInIt)
{
    const Article article = runTask(library().saveManual(u"正在读的文章"_s, u"正文"_s));
    runTask(annotationStore().addHighlight(article.id, highlightAt(u"hl-before"_s, 0, u"之前的划线"_s)));
    // Taken at the same clock time as the build below, so exportedAt cannot make the two differ.
    const QByteArray quiet = encoded();

    ContentSnapshotBuilder builder(app_.database(), clock_);
    // The task starts on the call, which puts its read ahead of the write below. builder must live
    // until the task has ended.
    QCoro::Task<QByteArray> building = builder.buildEncoded();
    // Handed to the database after the snapshot's read, which started first.
    QCoro::Task<Highlight> writing =
        annotationStore().addHighlight(article.id, highlightAt(u"hl-during"_s, 1, u"读的时候划的"_s));
    EXPECT_EQ(runTask(std::move(building)).toStdString(), quiet.toStdString());
    runTask(std::move(writing));
    // A later snapshot does hold the highlight, so the write was only left out of the earlier
    // read, not lost.
    EXPECT_TRUE(encoded().contains("\"hl-during\""));
}
