/*
 * Checks that a search helped by a word index gives the same hits as reading the article texts. A
 * fixture fills a library with rows and Markdown files, lets the indexer work off the queue of
 * changed articles, and then looks from two sides: at the ids the index offers as candidates and
 * at the hits the search returns. The path is row change, queue, indexing pass, candidates,
 * search, and the tests stop it at different points: queue still full, file missing, database
 * locked, index made for another folder. One test checks the splitting of text into words without
 * a database.
 */
#include "app/core/database/search_index_schema.h"
#include "app/features/library/article_search_index.h"
#include "app/features/library/article_search_indexer.h"
#include "app/features/library/search_grams.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/app/features/library/collections_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

using Hit = std::tuple<QString, ArticleMatchField, std::optional<QString>>;

// Keeps the id, the matched field and the snippet, in the order of the results. Comparing two such
// lists therefore also compares ranking, not just which articles were found.
QList<Hit> hitsOf(const QList<ArticleSearchResult>& results)
{
    QList<Hit> hits;
    for (const ArticleSearchResult& result : results)
        hits.append({result.article.id, result.field, result.snippet});
    return hits;
}

// Gives the tests helpers that await their result, so the steps of a test run strictly one after
// the other even though the database, the indexer and the search hand back their answers later.
class SearchIndexTest : public LibraryTest {
protected:
    QList<Hit> search(const QString& query) { return hitsOf(await(search_.search(query))); }

    // Runs one pass with an indexer of its own and returns how many articles were indexed, not how
    // many were tried: with 70 of 71 files gone it returns 1. The database is a parameter so that
    // a test can index through a second, reopened one.
    int indexQueued(AppDatabase& database)
    {
        ArticleSearchIndexer indexer(database, repository_.dataDirResolver());
        return await(indexer.run());
    }

    // The statement must give at least one row and name its value `c`, because the first row is
    // read by that column name. The lambda takes its own copy of the text.
    qint64 countOf(AppDatabase& database, const QString& sql)
    {
        return await(
            database.run([sql](DbSession& session) { return session.query(sql).front().integer(u"c"); }));
    }
    qint64 queuedCount(AppDatabase& database)
    {
        return countOf(database, u"SELECT COUNT(*) AS c FROM article_search_queue"_s);
    }

    // The ids the index offers for `needle` (already in lower case).
    QStringList candidateIds(AppDatabase& database, const QString& needle)
    {
        const std::optional<QList<SearchCandidate>> found =
            await(database.run([needle, dir = dataDir_](DbSession& session) {
                return ArticleSearchIndex::candidates(session, needle, dir);
            }));
        QStringList ids;
        // No answer from the index and an answer without candidates both end as an empty list
        // here. A test that expects emptiness therefore also checks a needle that is found, which
        // shows that the index was in use.
        for (const SearchCandidate& candidate : found.value_or(QList<SearchCandidate>{}))
            ids.append(candidate.id);
        return ids;
    }

    // The search as its rule reads: every live article newest first, its title, excerpt and file
    // text lowered as UTF-16.
    QList<Hit> plainReading(const QString& query)
    {
        const QString q = query.trimmed();
        // Two forms of the query are kept: the lowered one decides whether there is a match, while
        // the trimmed one in its own case goes to the snippet, as its length and case are handled
        // there.
        const QString needle = q.toLower();
        QList<Hit> hits;
        const auto rows =
            await(database_->select(database_->articles(), {.where = Where::eq(u"is_removed"_s, qint64(0)),
                                                            .orderBy = {OrderTerm::desc(u"saved_at"_s)}}));
        for (const ArticleRow& row : rows) {
            // The chain gives at most one hit per article, from the first field that matches. For
            // "rust" the article "latin" is a title hit, although its text holds the word as well.
            if (row.title.toLower().contains(needle)) {
                hits.append({row.id, ArticleMatchField::Title, std::nullopt});
            } else if (row.excerpt.toLower().contains(needle)) {
                hits.append({row.id, ArticleMatchField::Excerpt, std::nullopt});
            } else if (row.contentPath) {
                // A row whose file cannot be opened gives no hit and does not end the reading.
                QFile file(*row.contentPath);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QString text = QString::fromUtf8(file.readAll());
                if (text.toLower().contains(needle)) {
                    const QString snippet = ArticleSearchResult::extractSnippet(text, q);
                    hits.append({row.id, ArticleMatchField::Content,
                                 snippet.isEmpty() ? std::nullopt : std::optional(snippet)});
                }
            }
        }
        return hits;
    }

    // Inserts eleven rows: eight from the list, then "excerpt", "bare" and "binned". Tests below
    // expect exactly this number when they count queued or indexed articles, so a new row here
    // changes their figures.
    void addCorpus()
    {
        // The sentence has 25 characters, so four of them put 100 before the interesting words.
        // That is more than the 28 characters a snippet keeps before its match, so the snippets of
        // these texts are cut at the front.
        const QString padding = u"这是一段很长的铺垫文字，用来把关键词推到摘要之外。"_s.repeated(4);
        const QList<std::tuple<QString, QString, QString>> articles = {
            {u"latin"_s, u"Rust 入门"_s, padding + u"A small moment of Serendipity in the RUST code.\n"_s},
            {u"wide"_s, u"全角"_s, padding + u"全角字母：ＲＵＳＴ 与 ｒｕｓｔ，Ｓerendipity。"_s},
            {u"amber"_s, u"黄昏"_s, padding + u"那天傍晚，天空是琥珀色的黄昏。\n\n## 阅读\n\n**慢慢读**。"_s},
            {u"tail"_s, u"结尾"_s, padding + u"最后两个字是黄昏"_s},
            {u"single"_s, u"一个字"_s, u"琥"_s},
            {u"cased"_s, u"大小写"_s,
             padding + u"İstanbul and the \u212Aelvin scale; STRASSE, Straße, ΣΊΣΥΦΟΣ."_s},
            {u"mixed"_s, u"混合"_s, padding + u"Rust入门指南：第3章 async/await 与 C++20 协程。"_s},
            {u"empty"_s, u"空文"_s, QString()},
        };
        // Each row is saved 1'000 later than the one before, so no two tie and newest first has
        // only one reading: "bare" stands before "excerpt", and "latin" comes last.
        qint64 savedAt = 1'700'000'000'000;
        for (const auto& [id, title, markdown] : articles)
            insert(liveArticleWithContent(id, title, markdown, savedAt += 1'000));
        ArticleRow excerpt =
            liveArticleWithContent(u"excerpt"_s, u"摘要命中"_s, u"正文无关"_s, savedAt += 1'000);
        excerpt.excerpt = u"琥珀与 rust 都在摘要里"_s;
        insert(excerpt);
        // With no content path, this row can be found by its title alone.
        ArticleRow bare = liveRow(u"bare"_s, savedAt += 1'000);
        bare.contentPath = std::nullopt;
        bare.title = u"阅读清单 Rust"_s;
        insert(bare);
        // The text holds words that are also queried, so a search or a candidate list that
        // overlooked `is_removed` would show this article.
        ArticleRow binned =
            liveArticleWithContent(u"binned"_s, u"回收站"_s, u"琥珀色 rust serendipity"_s, savedAt += 1'000);
        binned.isRemoved = true;
        insert(binned);
    }
};

// Runs the same queries twice over an unchanged library, first with the whole corpus queued and
// then with the queue empty. The plain reading is a third answer, worked out without the search,
// so a mistake common to both runs would show too.
TEST_F(SearchIndexTest, TheIndexAnswersEveryQueryExactlyAsReadingEveryFileDoes)
{
    addCorpus();
    const QStringList queries = {
        u"rust"_s,
        u"RUST"_s,
        u"ｒｕｓｔ"_s,
        u"ＲＵＳＴ"_s,
        u"serendipity"_s,
        u"SERENDIPITY"_s,
        u"琥"_s,
        u"琥珀"_s,
        u"琥珀色"_s,
        u"琥珀色的"_s,
        u"黄昏"_s,
        u"的"_s,
        u"阅读"_s,
        u"慢慢读"_s,
        u"**慢慢读"_s,
        u"  rust入门 "_s,
        u"rust 入门"_s,
        u"c++20"_s,
        u"istanbul"_s,
        u"i\u0307stanbul"_s,
        u"kelvin"_s,
        u"\u212Aelvin"_s,
        u"straße"_s,
        u"strasse"_s,
        u"σίσυφος"_s,
        u"a"_s,
        u"in"_s,
        u"quokka"_s,
        u"蝴蝶效应"_s,
        u"琥珀色的黄昏。\n\n"_s,
        // Words that end a run or are cut from one: found by the grams they begin.
        u"t"_s,
        u"st"_s,
        u"ust入"_s,
        u"昏"_s,
        u"σ"_s,
        u"20"_s,
        u"++"_s,
        u"，"_s,
    };
    // Every article queued: the search reads every file, as it did before there was an index.
    ASSERT_GT(queuedCount(*database_), 0);
    // These answers have to be collected before the indexing below, which empties the queue and
    // with it the reason to read every file.
    QList<QList<Hit>> scanned;
    for (const QString& query : queries)
        scanned.append(search(query));

    EXPECT_EQ(indexQueued(*database_), 11); // the binned article too, for its restore
    ASSERT_EQ(queuedCount(*database_), 0);
    for (qsizetype i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries[i].toStdString());
        // Titles and snippets are compared along with ids, so the index may change how much is
        // read but nothing of what is returned.
        const QList<Hit> indexed = search(queries[i]);
        EXPECT_EQ(indexed, scanned[i]);
        EXPECT_EQ(indexed, plainReading(queries[i]));
    }
    // The index really narrows: an absent word leaves nothing to read.
    EXPECT_TRUE(candidateIds(*database_, u"quokka"_s).isEmpty());
    // The binned article has this word in its file too and was indexed, yet it is not offered:
    // candidates leave out removed articles.
    EXPECT_THAT(candidateIds(*database_, u"琥珀色"_s), testing::UnorderedElementsAre(u"amber"_s));
    // One character is asked of the grams it begins, the last one of a text among them.
    EXPECT_THAT(candidateIds(*database_, u"琥"_s),
                testing::UnorderedElementsAre(u"amber"_s, u"single"_s, u"excerpt"_s));
}

// The index may offer an article for a pair it does not hold (a pair's word can stand for a few
// pairs); the search still answers from the text.
TEST(SearchGramsTest, ATextCutAnywhereGivesTheWordsOfTheWholeText)
{
    // Triples and pairs, marks, digits, a pair of surrogates and a lone one, and runs cut short.
    const QString text = u"rust入门 serendipity 第3章 a̐b́c 𠀀𠀁𠀂 ok。琥珀色的黄昏 x \xD800 y İstanbul 9"_s;
    const QByteArray whole = SearchGrams::wordsOf(text);
    // Keeps the comparison below from holding merely because both sides are empty.
    ASSERT_FALSE(whole.isEmpty());
    // The cut counts UTF-16 code units. At 1, both halves of a surrogate pair arrive in separate
    // calls, and at 2 or more the cuts still fall inside words, so the collector has to carry an
    // unfinished run from one call to the next.
    for (qsizetype cut = 1; cut <= 5; ++cut) {
        // A fresh collector for each cut keeps words of the previous round out. `finish()` closes
        // the run still open at the end, here the "9".
        SearchGrams::Collector collector;
        for (qsizetype at = 0; at < text.size(); at += cut)
            collector.add(QStringView(text).mid(at, cut));
        EXPECT_EQ(collector.finish(), whole) << "cut every " << cut;
    }
}

TEST_F(SearchIndexTest, ABodyOfManyPiecesIsIndexedPieceByPieceUpToItsLastWord)
{
    // A word cut in the middle of a character where the first piece ends, and two near the end of
    // three and a half pieces.
    const qsizetype piece = ArticleSearchIndex::kPieceBytes;
    // Each of the three characters takes three bytes. The first fills bytes piece-4 to piece-2,
    // and the second starts at piece-1, so one of its bytes lies in the first piece and two in the
    // second. Decoding each piece alone would lose that character and the word with it.
    QByteArray body(piece - 4, '.');
    body += "鹦鹉螺";
    // Multiplying before dividing gives two and a half pieces of dots. The closing words thus
    // begin about three and a half pieces in, inside a last piece that is not full.
    body += QByteArray(piece * 5 / 2, '.');
    body += "结尾处的琥珀色 serendipity";
    ArticleRow row = liveRow(u"long"_s);
    row.title = u"长文"_s;
    row.contentPath = writeFile(u"long"_s, u"content.md"_s, body);
    insert(row);
    insert(liveArticleWithContent(u"short"_s, u"短文"_s, u"别的内容"_s));

    indexQueued(*database_);
    EXPECT_EQ(queuedCount(*database_), 0);
    // One needle for the seam between two pieces and two for the very end. The "short" article
    // must stay out of the lists, which shows that the words of one text do not run into another.
    for (const QString& needle : {u"鹦鹉螺"_s, u"琥珀色"_s, u"serendipity"_s})
        EXPECT_THAT(candidateIds(*database_, needle), testing::ElementsAre(u"long"_s))
            << needle.toStdString();
    EXPECT_THAT(candidateIds(*database_, u"别的"_s), testing::ElementsAre(u"short"_s));
    EXPECT_THAT(search(u"琥珀色"_s), testing::SizeIs(1));
}

TEST_F(SearchIndexTest, AnArticleOfferedForAPairItLacksIsNoHit)
{
    insert(liveArticleWithContent(u"sky"_s, u"标题"_s, u"天空"_s));
    indexQueued(*database_);
    ASSERT_THAT(candidateIds(*database_, u"天空"_s), testing::ElementsAre(u"sky"_s));
    std::optional<QString> sharing;
    // Tries pairs that begin with 天 until the index offers the article for one of them. The
    // characters 空, 标 and 题 are passed over because the article holds them, so the pair found is
    // certainly absent from its text.
    for (char16_t second = u'\u4E00'; second < u'\u9FA5' && !sharing; ++second) {
        const QString pair = u"天"_s + QChar(second);
        if (second != u'空' && second != u'标' && second != u'题' &&
            !candidateIds(*database_, pair).isEmpty())
            sharing = pair;
    }
    // The test needs such a pair to exist. If each pair had a word to itself, the loop would end
    // empty-handed and the test would stop here.
    ASSERT_TRUE(sharing.has_value());
    EXPECT_THAT(search(*sharing), testing::IsEmpty());
    EXPECT_THAT(search(u"天空"_s), testing::SizeIs(1));
}

TEST_F(SearchIndexTest, EveryWriterKeepsTheIndexCurrentInItsOwnTransaction)
{
    EXPECT_EQ(indexQueued(*database_), 0); // as at start-up: the index claims this library's files
    // The queue is empty right after the save and the words are already offered, with no indexing
    // pass in between: the writer has done the indexing itself.
    const Article saved = await(repository_.saveManual(u"笔记"_s, u"第一版：琥珀色的黄昏"_s));
    EXPECT_EQ(queuedCount(*database_), 0);
    EXPECT_THAT(candidateIds(*database_, u"琥珀色"_s), testing::ElementsAre(saved.id));
    EXPECT_THAT(search(u"琥珀色"_s), testing::SizeIs(1));

    // Replacing the text and title must also take the old words away, so the needles of the first
    // version are looked up as well as the new ones.
    ASSERT_TRUE(await(repository_.updateContent(saved.id, u"第二版：蓝色的海"_s, u"新标题"_s)));
    EXPECT_EQ(queuedCount(*database_), 0);
    EXPECT_TRUE(candidateIds(*database_, u"琥珀色"_s).isEmpty());
    EXPECT_THAT(candidateIds(*database_, u"蓝色的海"_s), testing::ElementsAre(saved.id));
    EXPECT_THAT(candidateIds(*database_, u"新标题"_s), testing::ElementsAre(saved.id));
    EXPECT_THAT(search(u"笔记"_s), testing::IsEmpty());

    // Deleting only moves the article to the bin. It leaves the hits at once, and restoring brings
    // it back without a place in the queue.
    await(repository_.deleteArticle(saved.id));
    EXPECT_THAT(search(u"蓝色的海"_s), testing::IsEmpty());
    ASSERT_TRUE(await(repository_.restore(saved.id)));
    EXPECT_EQ(queuedCount(*database_), 0);
    EXPECT_THAT(search(u"蓝色的海"_s), testing::SizeIs(1));

    await(repository_.deleteArticle(saved.id));
    // This was the only article, so the index's own table has to be empty after the purge. A row
    // left over would belong to an article that no longer exists.
    await(recycleBin_.purge(saved.id));
    EXPECT_EQ(countOf(*database_, u"SELECT COUNT(*) AS c FROM article_search_docs"_s), 0);
    EXPECT_EQ(queuedCount(*database_), 0);
}

TEST_F(SearchIndexTest, ARowChangedBehindTheIndexIsQueuedAndReadUntilIndexedAgain)
{
    insert(liveArticleWithContent(u"a1"_s, u"旧标题"_s, u"正文"_s));
    indexQueued(*database_);
    // The statement touches only `articles` and goes round the repository, yet the queue gains a
    // row. The search can find the new title before any indexing because queued articles are read
    // rather than looked up.
    await(database_->run([](DbSession& session) {
        return session.execute(u"UPDATE articles SET title = '琥珀色' WHERE id = 'a1'"_s);
    }));

    EXPECT_EQ(queuedCount(*database_), 1);
    EXPECT_THAT(search(u"琥珀色"_s), testing::SizeIs(1));
    indexQueued(*database_);
    EXPECT_EQ(queuedCount(*database_), 0);
    EXPECT_THAT(candidateIds(*database_, u"琥珀色"_s), testing::ElementsAre(u"a1"_s));
    EXPECT_THAT(candidateIds(*database_, u"旧标题"_s), testing::IsEmpty());
}

TEST_F(SearchIndexTest, ArticlesWhoseFilesAreGoneAreToldInOneLineAPass)
{
    for (int i = 0; i < 70; ++i)
        insert(liveArticleWithContent(u"gone%1"_s.arg(i), u"标题"_s, u"正文"_s));
    insert(liveArticleWithContent(u"kept"_s, u"标题"_s, u"琥珀色"_s));
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(QDir(articlesDir() + u"/gone%1"_s.arg(i)).removeRecursively());

    // Only "kept" can be read, so it is the only one counted.
    EXPECT_EQ(indexQueued(*database_), 1);
    std::vector<std::string> told;
    // Picks the lines by a part of their wording, so a change of that message has to be made here
    // too. The figure checked below is the total of the pass, not of one batch.
    for (const auto& record : records()) {
        const std::string message = record.value("message", "");
        if (message.find("not indexed") != std::string::npos)
            told.push_back(message);
    }
    // Two batches of reading, one line.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_THAT(told.front(), testing::StartsWith("70 articles not indexed"));
    // The unreadable stay candidates, read by the search until they can be indexed.
    EXPECT_THAT(candidateIds(*database_, u"琥珀色"_s), testing::Contains(u"kept"_s));
}

TEST_F(SearchIndexTest, APassThatAnotherProgramKeptBusyComesBackOnItsOwn)
{
    insert(liveArticleWithContent(u"a1"_s, u"旧标题"_s, u"正文"_s));
    indexQueued(*database_);
    await(database_->run([](DbSession& session) {
        return session.execute(u"UPDATE articles SET title = '琥珀色' WHERE id = 'a1'"_s);
    }));
    ASSERT_EQ(queuedCount(*database_), 1);
    // Another program holds the file past every wait of the pass.
    auto other = std::make_unique<RawSqlite>(database_->filePath());
    // `BEGIN IMMEDIATE` takes SQLite's write lock at once, before anything is written, and holds
    // it until the rollback. The title has to be changed before this, or that update would have to
    // wait as well.
    other->exec(u"BEGIN IMMEDIATE"_s);
    ArticleSearchIndexer indexer(*database_, repository_.dataDirResolver());
    indexer.schedule();
    // The lock is released only after the pass has ended, so that pass cannot have emptied the
    // queue. Whatever empties it later is a new attempt, for which `indexer` has to stay alive.
    ASSERT_TRUE(
        waitFor([&indexer] { return !indexer.isBusy(); }, std::chrono::seconds(60), "the busy pass to end"));
    other->exec(u"ROLLBACK"_s);
    other.reset();

    // No change of the library calls it again: the pass comes back by itself.
    EXPECT_TRUE(waitFor([&] { return queuedCount(*database_) == 0; }, std::chrono::seconds(60),
                        "the queue to be indexed"));
    EXPECT_THAT(candidateIds(*database_, u"琥珀色"_s), testing::ElementsAre(u"a1"_s));
}

TEST_F(SearchIndexTest, AnIndexOfAnotherDataFolderIsNotUsedAndIsMadeAnew)
{
    insert(liveArticleWithContent(u"a1"_s, u"标题"_s, u"琥珀色"_s));
    EXPECT_EQ(indexQueued(*database_), 1);
    ASSERT_THAT(candidateIds(*database_, u"琥珀色"_s), testing::ElementsAre(u"a1"_s));
    // The library copied elsewhere, its file changed there behind the database's back.
    await(database_->run([](DbSession& session) {
        return session.execute(
            u"UPDATE article_search_meta SET value = '/elsewhere' WHERE key = 'data_dir'"_s);
    }));
    // Only the file changes. The row does not, so nothing about the article itself tells that its
    // indexed words are out of date.
    writeFile(u"a1"_s, u"content.md"_s, "蓝色的海");

    // Finding the new text shows that the article was read, since the index still knows only the
    // old words.
    EXPECT_THAT(search(u"蓝色的海"_s), testing::SizeIs(1));
    EXPECT_EQ(indexQueued(*database_), 1);
    EXPECT_THAT(candidateIds(*database_, u"蓝色的海"_s), testing::ElementsAre(u"a1"_s));
    EXPECT_THAT(candidateIds(*database_, u"琥珀色"_s), testing::IsEmpty());
}

TEST_F(SearchIndexTest, AMissingOrOlderIndexIsMadeAnewWhenTheFileOpens)
{
    addCorpus();
    indexQueued(*database_);
    const QStringList before = candidateIds(*database_, u"rust"_s);
    ASSERT_FALSE(before.isEmpty());

    // Each kind of damage starts from a complete index, because the round before ended with a full
    // pass over the reopened database.
    for (const QString& damage : {u"UPDATE article_search_meta SET value = 0 WHERE key = 'version'"_s,
                                  u"DROP TABLE article_search_docs"_s}) {
        SCOPED_TRACE(damage.toStdString());
        await(database_->run([damage](DbSession& session) { return session.execute(damage); }));
        const std::unique_ptr<AppDatabase> reopened = makeDatabase();
        // Opening the file is enough to queue all eleven articles again and to leave the index's
        // table present but empty. The pass that follows fills it.
        EXPECT_EQ(queuedCount(*reopened), 11);
        EXPECT_EQ(countOf(*reopened, u"SELECT COUNT(*) AS c FROM article_search_docs"_s), 0);
        EXPECT_EQ(indexQueued(*reopened), 11);
        EXPECT_THAT(candidateIds(*reopened, u"rust"_s), testing::UnorderedElementsAreArray(before));
    }
}

} // namespace
