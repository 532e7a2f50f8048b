// The texts and counts of the detail sheet and the notes screen on their own: word counts, reading
// minutes, folder sizes walked without following links, the meta line, and the notes copied as
// Markdown.

#include "app/features/reader/details/article_detail_facts.h"
#include "app/features/reader/notes_screen/article_notes_text.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Calls the counting, formatting, sorting and export functions behind the two screens with fixed
// inputs and compares exact results. Most tests are tables of input and expected text; the folder
// test instead builds a small tree under a TempHome, with this helper writing its files, and runs
// the statistics task to its end. The expected strings are what the user reads, so a changed
// separator, blank line or rounding rule fails here. A failed open ends only this helper, not the
// test that called it.
void writeDetailBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when it goes out of scope, so callers can read its size
    // straight away.
    file.write(bytes);
}

} // namespace

TEST(ArticleDetailFacts, WordsMinutesAndSizes)
{
    // Each Chinese character counts as one, and so does each run of ASCII letters and digits,
    // however mixed: "abc123def" is 1. Punctuation counts nothing, and neither does the é of
    // "café", which leaves "caf" as the word.
    const struct {
        QString text;
        int words;
    } counts[] = {
        {u"你好 world 2024 café"_s, 5},    // 2 characters, world, 2024, caf
        {u"![图](images/a1.png) 好"_s, 5}, // 图, images, a1, png, 好
        {u""_s, 0},
        {u"——，。！"_s, 0},
        {u"abc123def"_s, 1},
    };
    for (const auto& entry : counts)
        EXPECT_EQ(countArticleWords(entry.text), entry.words) << entry.text.toStdString();

    // The figures fit 400 words a minute, rounded up and never below 1: 0 words still give 1, 400
    // give 1 and 401 give 2.
    EXPECT_EQ(articleReadMinutes(0), 1);
    EXPECT_EQ(articleReadMinutes(5), 1);
    EXPECT_EQ(articleReadMinutes(400), 1);
    EXPECT_EQ(articleReadMinutes(401), 2);

    // The unit is chosen from the byte count before rounding. 1048575 is one byte short of the MB
    // step, so it stays in KB, where 1023.999 rounds to "1024.0 KB".
    const struct {
        qint64 bytes;
        QString text;
    } sizes[] = {{0, u"0 B"_s},
                 {1023, u"1023 B"_s},
                 {1024, u"1.0 KB"_s},
                 {1536, u"1.5 KB"_s},
                 {1048575, u"1024.0 KB"_s},
                 {1048576, u"1.0 MB"_s},
                 {5 * 1048576 + 524288, u"5.5 MB"_s}};
    for (const auto& entry : sizes)
        EXPECT_EQ(formatArticleFolderSize(entry.bytes), entry.text) << entry.bytes;
}

TEST(ArticleDetailFacts, TheFolderIsWalkedWithoutFollowingLinks)
{
    TempHome home;
    const QString folder = home.path() + u"/article"_s;
    ASSERT_TRUE(QDir().mkpath(folder + u"/images"_s));
    writeDetailBytes(folder + u"/content.md"_s, QByteArray("你好 world 2024 café"));
    writeDetailBytes(folder + u"/images/a.png"_s, QByteArray(1000, 'x'));
    // A link to a big file outside, and one to a folder: neither is counted.
    const QString outside = home.path() + u"/outside"_s;
    ASSERT_TRUE(QDir().mkpath(outside));
    writeDetailBytes(outside + u"/big.bin"_s, QByteArray(100000, 'y'));
    // If links were followed, this one and the folder link after it would each add 100000 bytes to
    // the total.
    ASSERT_TRUE(QFile::link(outside + u"/big.bin"_s, folder + u"/big-link.bin"_s));
    ASSERT_TRUE(QFile::link(outside, folder + u"/outside-link"_s));

    // Read back rather than written as a number, because the text takes more bytes than
    // characters: 6 for 你好, 5 for "café", 23 in all as UTF-8. With the picture the folder holds
    // 1023 bytes.
    const qint64 content = QFileInfo(folder + u"/content.md"_s).size();
    EXPECT_EQ(articleFolderBytes(folder), content + 1000);
    // A folder that does not exist measures zero; it is not an error.
    EXPECT_EQ(articleFolderBytes(home.path() + u"/missing"_s), 0);

    // The task is given only the content file's path, yet the folder size covers the images too:
    // it measures the folder the file lies in.
    const std::optional<ArticleDetailStats> stats =
        runTask(computeArticleDetailStats(folder + u"/content.md"_s));
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(stats->words, 5);
    EXPECT_EQ(stats->minutes, 1);
    EXPECT_EQ(stats->folderSize, formatArticleFolderSize(content + 1000));

    // No content file (a bare link) and a file that is gone: no values, no failure.
    EXPECT_FALSE(runTask(computeArticleDetailStats(std::nullopt)).has_value());
    EXPECT_FALSE(runTask(computeArticleDetailStats(folder + u"/gone.md"_s)).has_value());

    // Text that is not UTF-8 fails the computation.
    writeDetailBytes(folder + u"/broken.md"_s, QByteArray("\xff\xfe\xfa abc", 7));
    // The bytes 0xff and 0xfe never occur in UTF-8. Unlike a missing file, which gives no value,
    // this throws, so the caller can tell the two apart and log it.
    EXPECT_THROW(runTask(computeArticleDetailStats(folder + u"/broken.md"_s)), std::runtime_error);
}

TEST(ArticleDetailFacts, MetaLineProgressAndCollections)
{
    Article article;
    article.source = ArticleSource::Manual;
    article.savedAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5));
    // A date of nothing but spaces counts as absent, and the empty author drops out together with
    // its separator.
    article.publishedAt = u"   "_s;
    EXPECT_EQ(articleDetailMetaLine(article), article.source.label() + u" · 2026-03-07 收藏"_s);
    article.author = u"林间"_s;
    // The spaces around the date are ignored. The day expected is the one written in the UTC text;
    // eight hours east the same moment is already 3 January.
    article.publishedAt = u" 2025-01-02T21:30:00Z "_s;
    EXPECT_EQ(articleDetailMetaLine(article),
              u"林间 · "_s + article.source.label() + u" · 发布于 2025年1月2日 · 2026-03-07 收藏"_s);

    const auto named = [](const QString& name) {
        return Collection{
            .id = u"col-"_s + name, .name = name, .description = {}, .createdAt = {}, .updatedAt = {}};
    };
    EXPECT_EQ(articleCollectionsLabel({}), u"加入合集"_s);
    EXPECT_EQ(articleCollectionsLabel({named(u"阅读"_s)}), u"阅读"_s);
    // Only the first collection of the list is named; the others become a number, so three give
    // "+2".
    EXPECT_EQ(articleCollectionsLabel({named(u"阅读"_s), named(u"技术"_s), named(u"生活"_s)}), u"阅读 +2"_s);

    Highlight one;
    one.notes = {HighlightNote{.id = u"a"_s}};
    Highlight two;
    two.notes = {HighlightNote{.id = u"b"_s}, HighlightNote{.id = u"c"_s}};
    const QList<ArticleNote> notes{ArticleNote{.id = u"n1"_s}, ArticleNote{.id = u"n2"_s},
                                   ArticleNote{.id = u"n3"_s}};
    // One thought on the first highlight, two on the second and three article notes make 6. The
    // highlights themselves are not counted.
    EXPECT_EQ(articleThoughtCount({one, two}, notes), 6);
}

// The details sheet truncates, the notes screen rounds halves up; both read the decimal figure that
// a binary product lands a hair off (0.29 × 100 = 28.999…, 0.285 × 100 = 28.499…).
TEST(ArticlePercentFigures, DetailsTruncateAndPositionsRoundHalvesUp)
{
    // 0.999 sets the two rules apart: 99.9 cut down is 99, rounded it is 100. At the low end 0.005
    // reads 0% in one and 1% in the other.
    const struct {
        double fraction;
        const char16_t* progress;
        const char16_t* position;
    } cases[] = {
        {0, u"0%", u"位置 0%"},       {0.29, u"29%", u"位置 29%"},   {0.57, u"57%", u"位置 57%"},
        {0.5, u"50%", u"位置 50%"},   {0.999, u"99%", u"位置 100%"}, {0.994, u"99%", u"位置 99%"},
        {0.375, u"37%", u"位置 38%"}, {0.125, u"12%", u"位置 13%"},  {0.285, u"28%", u"位置 29%"},
        {0.145, u"14%", u"位置 15%"}, {0.005, u"0%", u"位置 1%"},    {0.004, u"0%", u"位置 0%"},
        {1, u"100%", u"位置 100%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(articleDetailProgressText(c.fraction), QString::fromUtf16(c.progress)) << c.fraction;
        EXPECT_EQ(highlightPositionText(c.fraction), QString::fromUtf16(c.position)) << c.fraction;
    }
}

TEST(ArticleNotesText, TimesAndOrder)
{
    // Month and day come first, each part is padded to two digits, and the year is left out.
    EXPECT_EQ(formatNotesScreenTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5))), u"03-07 09:05"_s);
    EXPECT_EQ(formatNotesScreenTime(QDateTime(QDate(2026, 12, 31), QTime(23, 59))), u"12-31 23:59"_s);

    Highlight late;
    late.id = u"late"_s;
    late.percentage = 0.8;
    Highlight early;
    early.id = u"early"_s;
    early.percentage = 0.2;
    // Handed over in the wrong order, so returning the list unsorted would fail.
    const QList<Highlight> sorted = highlightsByPosition({late, early});
    ASSERT_EQ(sorted.size(), 2);
    EXPECT_EQ(sorted[0].id, u"early"_s);
    EXPECT_EQ(sorted[1].id, u"late"_s);
}

TEST(ArticleNotesText, CopyAllAsMarkdown)
{
    Article bare;
    bare.title = u"慢读"_s;
    // Empty author and URL: the title line, an empty line, then at once a second empty line.
    EXPECT_EQ(articleNotesMarkdown(bare, {}, {}), u"# 《慢读》精读笔记\n\n\n"_s);

    Article article = bare;
    article.author = u"林间"_s;
    article.url = u"https://example.com/a"_s;
    // The later note stands first here and in the expected text: the export keeps the order it is
    // given and does not sort by time.
    const QList<ArticleNote> notes{ArticleNote{.id = u"n2"_s,
                                               .content = u"第二条\n两行"_s,
                                               .createdAt = QDateTime(QDate(2026, 3, 8), QTime(10, 0))},
                                   ArticleNote{.id = u"n1"_s,
                                               .content = u"第一条"_s,
                                               .createdAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5))}};
    Highlight highlight;
    highlight.quote = u"慢一点读"_s;
    // Blankness is judged on the trimmed thought, but the text is written as it was stored: the
    // first keeps its outer spaces, while the second, only white space, is dropped.
    highlight.notes = {HighlightNote{.id = u"a"_s, .content = u"  留白 "_s},
                       HighlightNote{.id = u"b"_s, .content = u" \n "_s},
                       HighlightNote{.id = u"c"_s, .content = u"再想想"_s}};
    // A highlight without thoughts still puts its quote into the export.
    Highlight plain;
    plain.quote = u"第二段"_s;
    EXPECT_EQ(articleNotesMarkdown(article, notes, {highlight, plain}), u"# 《慢读》精读笔记\n"
                                                                        "\n"
                                                                        "> 作者：林间\n"
                                                                        "> 原文链接：https://example.com/a\n"
                                                                        "\n"
                                                                        "## 我的想法\n"
                                                                        "\n"
                                                                        "- 第二条\n两行  *(03-08 10:00)*\n"
                                                                        "- 第一条  *(03-07 09:05)*\n"
                                                                        "\n"
                                                                        "## 划线与批注\n"
                                                                        "\n"
                                                                        "> 慢一点读\n"
                                                                        "\n"
                                                                        "**想法**：  留白 \n"
                                                                        "\n"
                                                                        "**想法**：再想想\n"
                                                                        "\n"
                                                                        "> 第二段\n"
                                                                        "\n"_s);
}
