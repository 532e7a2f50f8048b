/*
 * Checks article search as a reader sees it, and below that the two parts that decide its answers:
 * the snippet cut around a match and the matcher that works directly on UTF-8 bytes. The search
 * tests insert articles and compare order, field and snippet. The others check against a slow
 * reference that lowers the whole text as UTF-16, with fixed examples and with random texts that
 * include malformed bytes. One test replaces a file with a pipe to show that reading leaves the UI
 * thread free.
 */
#include "app/features/library/article_search.h"
#include "tests/app/features/library/collections_fixture.h"
#include "tests/support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the hits, so that comparing with `ElementsAre` also checks the ranking.
QStringList idsOf(const QList<ArticleSearchResult>& hits)
{
    QStringList ids;
    for (const ArticleSearchResult& hit : hits)
        ids.append(hit.article.id);
    return ids;
}

class SearchTest : public LibraryTest {
protected:
    QList<ArticleSearchResult> search(const QString& query) { return await(search_.search(query)); }
};

TEST_F(SearchTest, ABlankQueryAnswersAtOnceWithoutReadingAnything)
{
    insert(liveArticleWithContent(u"a1"_s, u"标题"_s, u"正文"_s));
    // Taken after the insert, which runs statements of its own. An unchanged count at the end
    // means that neither query reached the database, the one with an ideographic space (U+3000)
    // included.
    const size_t before = trace_.statements().size();

    EXPECT_TRUE(search(u" \t\u3000 "_s).isEmpty());
    EXPECT_TRUE(search(u""_s).isEmpty());

    EXPECT_EQ(trace_.statements().size(), before);
}

TEST_F(SearchTest, TheFirstMatchingFieldWinsTitleThenExcerptThenText)
{
    // Newest saved first: a4, a3, a2, a1.
    ArticleRow both = liveArticleWithContent(u"a1"_s, u"Rust 入门"_s, u"学习 rust 的一年"_s, 1'000);
    // The word is in the text as well, so the excerpt hit below shows that the excerpt goes before
    // the text, as the title does for a1.
    ArticleRow excerpt = liveArticleWithContent(u"a2"_s, u"随笔"_s, u"RUST 与 C++"_s, 2'000);
    excerpt.excerpt = u"聊聊 Rust"_s;
    ArticleRow text =
        liveArticleWithContent(u"a3"_s, u"周报"_s, u"# 本周\n\n这周在写 **RuSt** 代码。"_s, 3'000);
    ArticleRow none = liveArticleWithContent(u"a4"_s, u"菜谱"_s, u"番茄炒蛋"_s, 4'000);
    // Inserted from oldest to newest, the reverse of the order expected, so the hits cannot be in
    // order merely because they were inserted so.
    for (const ArticleRow& row : {both, excerpt, text, none})
        insert(row);

    const auto hits = search(u"  rust "_s);

    ASSERT_EQ(hits.size(), 3);
    EXPECT_THAT(idsOf(hits), testing::ElementsAre(u"a3"_s, u"a2"_s, u"a1"_s));
    EXPECT_EQ(hits[0].field, ArticleMatchField::Content);
    // The heading mark and the asterisks are gone and the blank line has become one space, while
    // "RuSt" keeps the case of the text and not that of the query.
    EXPECT_EQ(hits[0].snippet, u"本周 这周在写 RuSt 代码。"_s);
    EXPECT_EQ(hits[1].field, ArticleMatchField::Excerpt);
    // Only a hit in the text carries a snippet. For a title or excerpt hit it is absent, not
    // empty.
    EXPECT_EQ(hits[1].snippet, std::nullopt);
    EXPECT_EQ(hits[2].field, ArticleMatchField::Title);
    EXPECT_EQ(hits[2].snippet, std::nullopt);
    EXPECT_EQ(hits[2].article.title, u"Rust 入门"_s);
}

TEST_F(SearchTest, BinnedArticlesAndBareLinksAreNotSearchedAndUnreadableFilesAreSkipped)
{
    ArticleRow binned = liveArticleWithContent(u"bin"_s, u"回收站"_s, u"关键词"_s, 1'000);
    binned.isRemoved = true;
    insert(binned);
    ArticleRow bare = liveRow(u"bare"_s, 2'000);
    bare.contentPath = std::nullopt;
    bare.title = u"链接"_s;
    insert(bare);
    // The row points to a file that was never written, so the search gets as far as opening it and
    // fails.
    ArticleRow missing = liveRow(u"missing"_s, 3'000);
    missing.title = u"丢失"_s;
    missing.contentPath = articlesDir() + u"/missing/content.md"_s;
    insert(missing);
    insert(liveArticleWithContent(u"found"_s, u"找到"_s, u"这里有关键词"_s, 500));

    const auto hits = search(u"关键词"_s);

    EXPECT_THAT(idsOf(hits), testing::ElementsAre(u"found"_s));
    EXPECT_EQ(hits[0].snippet, u"这里有关键词"_s);
    // There is one warning, for the missing file. A bare link has no file to read and a binned
    // article is not looked at, so neither may add a line.
    const auto warnings = messages("ArticleRepository", "warn");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], testing::StartsWith("search read content failed (missing): "));
}

TEST_F(SearchTest, CaseFoldingFollowsUnicodeLowerCase)
{
    // The Kelvin sign lowers to "k", a capital dotted I to "i" and a combining dot, fullwidth
    // capitals to fullwidth small letters, a Deseret capital to its small letter.
    insert(liveArticleWithContent(u"kelvin"_s, u"一"_s, u"温度 300 \u212A 左右"_s, 4'000));
    insert(liveArticleWithContent(u"dotted"_s, u"二"_s, u"\u0130stanbul"_s, 3'000));
    insert(liveArticleWithContent(u"wide"_s, u"三"_s, u"全角ＡＢＣ字母"_s, 2'000));
    insert(liveArticleWithContent(u"deseret"_s, u"四"_s, QString::fromUcs4(U"\U00010400 字"), 1'000));

    // The queries are given in lowered form while the texts hold the capitals, so a match needs
    // the text itself to be lowered. Lowering only ASCII letters would find none of the four.
    EXPECT_THAT(idsOf(search(u"300 k"_s)), testing::ElementsAre(u"kelvin"_s));
    EXPECT_THAT(idsOf(search(u"i\u0307stan"_s)), testing::ElementsAre(u"dotted"_s));
    EXPECT_THAT(idsOf(search(u"ａｂｃ"_s)), testing::ElementsAre(u"wide"_s));
    EXPECT_THAT(idsOf(search(QString::fromUcs4(U"\U00010428"))), testing::ElementsAre(u"deseret"_s));
}

TEST_F(SearchTest, AQueryWithALoneSurrogateStillMatchesTheTextsCodeUnits)
{
    insert(liveArticleWithContent(u"emoji"_s, u"表情"_s, u"今天 😀 很开心"_s));
    insert(liveArticleWithContent(u"plain"_s, u"平常"_s, u"今天很平常"_s));

    // U+1F600 is stored as the code units D83D DE00, and the query is the first of them alone.
    // UTF-8 has no form for half a pair, so this match can only be made on UTF-16.
    const auto hits = search(QString(QChar(0xD83D)));

    EXPECT_THAT(idsOf(hits), testing::ElementsAre(u"emoji"_s));
}

TEST_F(SearchTest, FilesAreReadOffTheUiThread)
{
    // A pipe blocks its reader until a writer comes. The UI thread writes it from a timer, which
    // can only fire while the UI thread is free during the search.
    const QString pipe = articlesDir() + u"/a1/content.md"_s;
    ASSERT_TRUE(QDir().mkpath(articlesDir() + u"/a1"_s));
    // Opening a pipe for reading waits for a writer, and reading it goes on until the writer
    // closes. The search thus hangs at this file until somebody has written and closed it.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ArticleRow row = liveRow(u"a1"_s);
    row.contentPath = pipe;
    insert(row);
    std::atomic<bool> finished = false;
    const auto writeTo = [&pipe](const QByteArray& text) {
        // With `O_NONBLOCK`, opening a pipe for writing fails at once when no reader has it open,
        // instead of waiting. The callers take `false` as "not yet" and try again.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        ::close(fd);
        return written;
    };
    // The write succeeds once the search has the pipe open for reading.
    QTimer uiWriter;
    uiWriter.setInterval(20);
    // Tries every 20 ms and stops after the first complete write, so that the text is sent once.
    QObject::connect(&uiWriter, &QTimer::timeout, &uiWriter, [&] {
        if (writeTo("written by the UI thread"))
            uiWriter.stop();
    });
    uiWriter.start();
    // Should the search block the UI thread, this frees it after a while with other words.
    std::thread watchdog([&] {
        // Gives the timer about five seconds (500 waits of 10 ms), then writes a text without the
        // searched words. A search that blocked the UI thread therefore ends with no hit and fails
        // the test instead of hanging it.
        for (int i = 0; i < 500 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!finished && !writeTo("watchdog"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });

    const auto hits = search(u"UI thread"_s);
    // Must be set before the join, or the watchdog would go on trying to write to a pipe that no
    // one reads. The join comes before the first assertion because a failed `ASSERT` returns from
    // the test, and destroying a thread that is still joinable terminates the program.
    finished = true;
    watchdog.join();

    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].snippet, u"written by the UI thread"_s);
}

// One example for `extractSnippet`. The name also becomes part of the test's name, so GoogleTest
// allows only letters, digits and underscores in it.
struct SnippetCase {
    const char* name;
    QString text;
    QString query;
    QString snippet;
};

// GoogleTest finds this by its name and argument type, and prints the short case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const SnippetCase& value, std::ostream* out)
{
    *out << value.name;
}

class Snippet : public testing::TestWithParam<SnippetCase> {};

TEST_P(Snippet, ShowsTheTextAroundTheFirstMatch)
{
    EXPECT_EQ(ArticleSearchResult::extractSnippet(GetParam().text, GetParam().query), GetParam().snippet);
}

// The match stands at 100 with 100 characters on each side. The window runs from 72 to 134, which
// leaves 28 digits before it, beginning with "2", and 28 letters after it.
const QString kLong = u"0123456789"_s.repeated(10) + u"NEEDLE"_s + u"abcdefghij"_s.repeated(10);

// The window reaches 28 characters to each side of the match, and "..." marks a cut end. In
// `NearTheStart` the match is at 10, so the start stays at 0 and the end is 10 + 6 + 28 = 44. In
// `AddressCutBeforeIsDropped` the match is at 43 and the window starts at 15, inside the picture's
// address, whose rest must not show. In `LinkCutBeforeKeepsItsWords` it starts at 9, inside the
// link's words, which stay while the address goes.
INSTANTIATE_TEST_SUITE_P(
    Search, Snippet,
    testing::Values(
        SnippetCase{"NearTheStart", u"0123456789needle and more words after the match to cut"_s, u"needle"_s,
                    u"0123456789needle and more words after the ma..."_s},
        SnippetCase{"InTheMiddle", kLong, u"needle"_s,
                    u"..."_s + u"0123456789"_s.repeated(3).right(28) + u"NEEDLE"_s +
                        u"abcdefghij"_s.repeated(3).left(28) + u"..."_s},
        SnippetCase{"WholeShortText", u"短文里的词"_s, u" 词 "_s, u"短文里的词"_s},
        SnippetCase{"MarkdownMarksRemoved", u"## 标题\n> **粗** `码` ~~删~~ _斜_ 词"_s, u"词"_s,
                    u"标题 粗 码 删 斜 词"_s},
        SnippetCase{"PicturesAndLinksShowAsText", u"前 ![](a.jpg) [城](x) <b>词</b>"_s, u"词"_s,
                    u"前 城 词"_s},
        SnippetCase{"AddressCutBeforeIsDropped", u"![](images/2026/long-name-02.jpg)一二三四五六七八九十词"_s,
                    u"词"_s, u"...一二三四五六七八九十词"_s},
        SnippetCase{"LinkCutBeforeKeepsItsWords",
                    u"["_s + u"零一二三四五六七八九"_s.repeated(3) + u"](a.b)词"_s, u"词"_s,
                    u"...八九"_s + u"零一二三四五六七八九"_s.repeated(2) + u"词"_s},
        SnippetCase{"PictureCutAfterIsDropped",
                    u"词一二三四五六七八九十![图](images/2026/long-name-02.jpg)"_s, u"词"_s,
                    u"词一二三四五六七八九十..."_s},
        SnippetCase{"WhiteSpaceRunsCollapse", u"a \t\n\n b\u3000\u3000c 词"_s, u"词"_s, u"a b c 词"_s},
        SnippetCase{"TheTextsOwnCaseIsKept", u"Hello WORLD"_s, u"world"_s, u"Hello WORLD"_s},
        SnippetCase{"NotFound", u"文本"_s, u"别的"_s, u""_s},
        SnippetCase{"BlankQuery", u"文本"_s, u"  "_s, u""_s},
        SnippetCase{"EmptyText", u""_s, u"词"_s, u""_s}),
    [](const auto& info) { return std::string(info.param.name); });

// The snippet's rule as it reads, lowering the whole text as UTF-16.
QString plainSnippet(const QString& text, const QString& query)
{
    const QString q = query.trimmed();
    // The position is one in the lowered text, but it is applied to the original below. Where
    // lowering makes a text longer, the window moves by the difference, and `extractSnippet` has
    // to match that as well.
    const qsizetype at = q.isEmpty() || text.isEmpty() ? -1 : text.toLower().indexOf(q.toLower());
    if (at < 0)
        return {};
    const qsizetype start = std::max<qsizetype>(0, at - 28);
    // The outer `max` keeps the length from going below zero when the lowered text is so much
    // longer that the position lies beyond the end of the original.
    const qsizetype end = std::max(start, std::min(text.size(), at + q.size() + 28));
    QString snippet = text.mid(start, end - start);
    // Marks are removed only after the window is cut, so a snippet can be shorter than the window.
    // Links and pictures are not handled here, so texts compared with this function must not
    // contain any.
    snippet.remove(QRegularExpression(u"#+\\s*"_s, QRegularExpression::UseUnicodePropertiesOption));
    snippet.remove(QRegularExpression(u"[*_~`>]"_s));
    snippet.replace(QRegularExpression(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption), u" "_s);
    // The dots depend on whether the window was cut, not on what the removal of marks or the
    // trimming took away.
    return (start > 0 ? u"..."_s : QString()) + snippet.trimmed() +
           (end < text.size() ? u"..."_s : QString());
}

TEST(SnippetPosition, FollowsTheLowerCaseTextWhereLoweringChangesLengths)
{
    // The phrase has 14 code units, so the filler has 56, twice what a snippet keeps on one side.
    // In the first text "Needle" stands at 56 + 4 + 56 = 116, but at 119 once the three İ are
    // lowered, so the window runs from 91 to 153.
    const QString filler = u"前文 some words "_s.repeated(4);
    const QList<QString> texts = {
        filler + u"İİİ "_s + filler + u"Needle 之后"_s + filler,    // each İ lowers to two code units
        u"😀😀 "_s + filler + u"NEEDLE"_s + filler,                   // surrogate pairs before the match
        u"\uFEFF"_s + filler + u"needle"_s,                         // a leading byte-order mark
        filler + QChar(0xD800) + u" "_s + filler + u"needle"_s,     // a lone surrogate
        filler + u"\u212Aelvin needle, K"_s + filler + u"needle"_s, // the Kelvin sign lowers to "k"
    };
    for (const QString& text : texts) {
        // Not every query occurs in each text. Where it is missing, both functions have to return
        // an empty string.
        for (const QString& query : {u"needle"_s, u"NEEDLE 之"_s, u"kelvin"_s, u"i\u0307i\u0307"_s, u"😀"_s}) {
            SCOPED_TRACE(QString(text.left(12) + u" / "_s + query).toStdString());
            EXPECT_EQ(ArticleSearchResult::extractSnippet(text, query), plainSnippet(text, query));
        }
    }
}

TEST(ArticleTextMatcherTest, LowersUtf8ExactlyAsQtLowersUtf16)
{
    // Pieces from many scripts, with the code points whose lower case changes length or leaves
    // ASCII, byte-order marks, and sequences that are not UTF-8 at all.
    const std::vector<QByteArray> pieces = {
        "Plain ASCII MIXED case ",
        QString(u"中文内容，全角（ＡＢＣ）标点。"_s).toUtf8(),
        QString(u"ΣΊΣΥΦΟΣ Ωμέγα "_s).toUtf8(),
        QString(u"ПРИВЕТ мир "_s).toUtf8(),
        QString(u"\u0130\u212A\u212B\u023A\u2C6F\u1E9E "_s).toUtf8(),
        QString::fromUcs4(U"\U00010400\U0001F600 ").toUtf8(),
        "\xEF\xBB\xBF",
        "\xC0\x80",
        "\x80",
        "\xE4\xB8",
        "\xED\xA0\x80",
        "\xF5\x80\x80\x80",
        "\xF4\x90\x80\x80",
        "\xE0\x80\xAF",
        "\xFF",
        "\n# Heading\t",
    };
    // The fixed seed gives the same texts on each run, so a failure can be repeated. The order
    // matters as much as the pieces: "\xE4\xB8" followed by "\x80" joins into one valid character,
    // and a byte-order mark is dropped by `fromUtf8` only at the very start.
    QRandomGenerator random(20260115);
    for (int round = 0; round < 2000; ++round) {
        QByteArray text;
        // The upper bound is exclusive, so a text has 1 to 11 pieces.
        const int count = int(random.bounded(1, 12));
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(quint32(pieces.size()))];
        // The reference goes through UTF-16 and back, which also turns malformed bytes into
        // U+FFFD, so the direct lowering has to replace the same sequences in the same way. The
        // text is printed as hex because it may not be valid UTF-8.
        ASSERT_EQ(ArticleTextMatcher::lowerUtf8(text), QString::fromUtf8(text).toLower().toUtf8())
            << text.toHex().toStdString();
    }
}

TEST(ArticleTextMatcherTest, FindsWhatTheLowerCaseTextHoldsAndItsSnippet)
{
    // Each needle takes one of the matcher's roads: lone surrogate, letters with case beyond ASCII,
    // ASCII letters (with the two code points that lower into ASCII), characters without case.
    const QStringList queries = {u"k"_s,       u"i"_s,      u"KI"_s,       u"Rust 入门"_s,
                                 u"入门"_s,    u"2026"_s,   u"σ"_s,        u"ａｂ"_s,
                                 u"i\u0307"_s, u"\uFFFD"_s, u"a\uFEFFb"_s, QString(QChar(0xD83D)),
                                 u"ǆ"_s,       u"ß"_s};
    // Pieces are chosen so that needles also arise across their seams: "K" followed by U+0130
    // lowers to a text that contains "ki". The literal with the byte-order mark is split before
    // "b" because a hex escape takes in all hex digits that follow, and "b" is one.
    const std::vector<QByteArray> pieces = {
        "k",
        "K",
        "i",
        "I",
        "ki",
        "Rust",
        "rUST ",
        " 入门",
        "2026",
        "ab",
        "AB",
        QString(u"\u212A"_s).toUtf8(),
        QString(u"\u0130"_s).toUtf8(),
        QString(u"ΣΑΣ σ"_s).toUtf8(),
        QString(u"ＡＢａｂ"_s).toUtf8(),
        QString(u"ǅǄǆ ẞß"_s).toUtf8(),
        QString::fromUcs4(U"\U0001F600").toUtf8(),
        "\xEF\xBB\xBF",
        "\xE4",
        "\xE4\xB8",
        "\xC0\x80",
        "\x80",
        "\xED\xA0\x80",
        "\xEF\xBF\xBD",
        "a",
        "b",
        "\n",
        "a\xEF\xBB\xBF"
        "b",
        QString(u"\n## 前文 some **words** 前文 "_s).toUtf8(), // long enough to cut snippets
    };
    QRandomGenerator random(20260116);
    for (const QString& query : queries) {
        // One matcher serves all 3000 texts of its query, so nothing it keeps from one text may
        // change the answer for the next.
        const ArticleTextMatcher matcher(query);
        const QString needle = query.toLower();
        // Counts the texts that hold the needle. If it ended at 0 or 3000, the comparisons would
        // have tried only one of the two answers, and the pieces would need changing.
        int found = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray text;
            const int count = int(random.bounded(1, 8));
            for (int i = 0; i < count; ++i)
                text += pieces[random.bounded(quint32(pieces.size()))];
            // Decoding first means that a stray byte such as "\x80" counts as U+FFFD, which is one
            // of the needles.
            const bool expected = QString::fromUtf8(text).toLower().contains(needle);
            found += expected ? 1 : 0;
            ASSERT_EQ(matcher.textContains(text), expected)
                << query.toStdString() << " in " << text.toHex().toStdString();
            // A match gives a snippet even when the cut and cleaned text is empty, and only a miss
            // gives none. The matcher has to keep these two apart.
            const std::optional<QString> snippet =
                expected ? std::optional(ArticleSearchResult::extractSnippet(QString::fromUtf8(text), query))
                         : std::nullopt;
            ASSERT_EQ(matcher.snippetIfContains(text), snippet)
                << query.toStdString() << " in " << text.toHex().toStdString();
        }
        // Each needle is found in some texts and missed in others.
        EXPECT_GT(found, 0) << query.toStdString();
        EXPECT_LT(found, 3000) << query.toStdString();
    }
}

} // namespace
