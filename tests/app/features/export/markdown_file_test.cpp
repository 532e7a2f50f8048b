/*
 * Pins down how a Markdown text to be imported is split into title, body, date, link, author and
 * image references, and how date strings are read. Tables of cases fix the expected answers; the
 * image references are also compared with imageRefsByPatterns, a second way to the same answer.
 * That comparison covers the hand-written cases, random texts and shortened forms of the very long
 * texts, whose full length goes to extractImageRefs alone. A reference holds offsets into the body
 * it came from, so parsing has to take references after front matter and heading are gone.
 */
#include "app/features/export/batch_import/image_refs.h"
#include "app/features/export/batch_import/import_date.h"
#include "app/features/export/batch_import/markdown_file.h"
#include "tests/app/features/export/image_refs_oracle.h"
#include "tests/support/cpu_time.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;

// GoogleTest finds this by argument-dependent lookup, which searches the global namespace where
// ImportImageRef lives. Moved into the unnamed namespace below, it would not be found and failures
// would lose this readable form.
void PrintTo(const ImportImageRef& ref, std::ostream* out)
{
    *out << "{" << ref.start << "-" << ref.end << " kind " << static_cast<int>(ref.kind) << " target \""
         << ref.target.toStdString() << "\" raw \"" << ref.raw.toStdString() << "\"}";
}

namespace {

// The title comes from the front matter, else from a leading first-level heading, else from the
// file stem, else from a fixed placeholder. A title key that holds only quoted blanks still counts
// as given: the result is an empty title, not the stem "n". The heading leaves the body when it
// supplied the title or repeats it, as with "HELLO" over "#   hello  ".
TEST(MarkdownFileTest, TitleBodyAndFrontMatter)
{
    struct Case {
        const char* what;
        QString text;
        QString fileName;
        QString title;
        QString body;
    };
    // Blank lines are treated in two ways. Without front matter they survive, so "\n\n#
    // Head\nText" leaves "\n\nText"; after a closing front matter line all leading blanks go, so
    // "\n\n  Body" becomes "Body".
    const std::vector<Case> cases{
        {"heading repeating the title leaves", u"---\ntitle: Hello\n---\n# Hello\nBody"_s, u"a.md"_s,
         u"Hello"_s, u"Body"_s},
        {"a different title keeps the heading", u"---\ntitle: Other\n---\n# Hello\nBody"_s, u"a.md"_s,
         u"Other"_s, u"# Hello\nBody"_s},
        {"heading gives the title", u"# 读书笔记\n正文"_s, u"a.md"_s, u"读书笔记"_s, u"正文"_s},
        {"title compared without case", u"---\ntitle: HELLO\n---\n#   hello  \nBody"_s, u"a.md"_s, u"HELLO"_s,
         u"Body"_s},
        {"blank lines above the heading stay", u"\n\n# Head\nText"_s, u"a.md"_s, u"Head"_s, u"\n\nText"_s},
        {"file stem", u"随手记"_s, u"2024 随笔.md"_s, u"2024 随笔"_s, u"随手记"_s},
        {"no usable stem", u"text"_s, u" .md"_s, u"未命名文章"_s, u"text"_s},
        {"a second-level heading is none", u"## H2\ntext"_s, u"n.md"_s, u"n"_s, u"## H2\ntext"_s},
        {"no blank after #", u"#Tag\ntext"_s, u"n.md"_s, u"n"_s, u"#Tag\ntext"_s},
        {"a heading below a paragraph is none", u"para\n# Later"_s, u"n.md"_s, u"n"_s, u"para\n# Later"_s},
        {"block without a colon is body", u"---\nno colon\n---\nText"_s, u"n.md"_s, u"n"_s,
         u"---\nno colon\n---\nText"_s},
        {"no closing line", u"---\ntitle: X\nBody"_s, u"n.md"_s, u"n"_s, u"---\ntitle: X\nBody"_s},
        {"four dashes open nothing", u"----\ntitle: X\n---\nBody"_s, u"n.md"_s, u"n"_s,
         u"----\ntitle: X\n---\nBody"_s},
        {"dashes and a word open nothing", u"--- x\ntitle: X\n---\nBody"_s, u"n.md"_s, u"n"_s,
         u"--- x\ntitle: X\n---\nBody"_s},
        {"a rule with a colon before the next is front matter", u"---\nnote: a rule\n---\nrest"_s, u"n.md"_s,
         u"n"_s, u"rest"_s},
        {"closing line with blanks, blank lines after it go", u"---\ntitle: T\n--- \t\r\n\n\n  Body"_s,
         u"n.md"_s, u"T"_s, u"Body"_s},
        {"double quotes go", u"---\ntitle: \"Quoted\"\n---\nx"_s, u"n.md"_s, u"Quoted"_s, u"x"_s},
        {"one quote stays", u"---\ntitle: '\n---\nx"_s, u"n.md"_s, u"'"_s, u"x"_s},
        {"blanks in quotes give an empty title", u"---\ntitle: \"  \"\n---\nx"_s, u"n.md"_s, QString(),
         u"x"_s},
        {"carriage returns before the line breaks", u"---\r\ntitle: T\r\n---\r\n# T\r\nBody"_s, u"n.md"_s,
         u"T"_s, u"Body"_s},
        {"byte-order mark", u"\uFEFF---\ntitle: T\n---\nB"_s, u"n.md"_s, u"T"_s, u"B"_s},
        {"comment and keyless lines are skipped, a repeated key keeps its last value",
         u"---\n# title: no\n:x\ntitle: one\nTitle: two\n---\nB"_s, u"n.md"_s, u"two"_s, u"B"_s},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after one fails, and the label tells
    // which one it was.
    for (const Case& c : cases) {
        const ParsedMarkdownFile parsed = parseMarkdownFile(c.text, c.fileName);
        EXPECT_EQ(parsed.title, c.title) << c.what;
        EXPECT_EQ(parsed.body, c.body) << c.what;
    }
}

// Several keys can feed one field. The empty url key is passed over, so link supplies the address.
TEST(MarkdownFileTest, DateUrlAndAuthorKeys)
{
    // Only the first colon on a line splits key from value, which is why the address keeps its own
    // colon while the blanks around it go.
    const ParsedMarkdownFile links = parseMarkdownFile(
        u"---\nurl:\nlink:  https://a.example/x  \nauthor:  某人 \ncreated_at: 2020-01-01\n---\nB"_s,
        u"n.md"_s);
    EXPECT_EQ(links.url, u"https://a.example/x"_s);
    EXPECT_EQ(links.author, u"某人"_s);
    EXPECT_FALSE(links.date) << "created_at is no date key";

    // This underscore form is no date key, although saved_at and saved-at both are. Key names are
    // compared without case, so the capitals are not what rules it out.
    EXPECT_FALSE(parseMarkdownFile(u"---\nPublished_At: 2024-01-02\n---\nx"_s, u"n.md"_s).date);
    // A date without a time means midnight in local time, which is what this constructor builds by
    // default.
    const QDateTime second(QDate(2024, 1, 2), QTime(0, 0));
    EXPECT_EQ(parseMarkdownFile(u"---\npublished: 2024-01-02\n---\nx"_s, u"n.md"_s).date, second);
    EXPECT_EQ(parseMarkdownFile(u"---\nSaved_At: 2024-01-02\n---\nx"_s, u"n.md"_s).date, second);
    EXPECT_EQ(parseMarkdownFile(u"---\nsaved-at: 2024-01-02\n---\nx"_s, u"n.md"_s).date, second);
    // The first key with a value decides, even when it cannot be read.
    EXPECT_FALSE(parseMarkdownFile(u"---\ndate: yesterday\ncreated: 2024-01-02\n---\nx"_s, u"n.md"_s).date);
}

// Calls parseImportDate directly, so each value is tested without the key lookup and line
// splitting around it.
TEST(MarkdownFileTest, DatesInFrontMatter)
{
    // Expected value for texts that name no zone; the defaults let date-only cases stop at the
    // day.
    const auto local = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
    };
    // Expected value for texts with Z or an offset, which are converted to UTC: 10:20+08:00
    // becomes 02:20, and 10:20-05 becomes 15:20.
    const auto utc = [](int y, int mo, int d, int h, int mi, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    struct Case {
        QString value;
        std::optional<QDateTime> date;
    };
    // Fractions end at milliseconds: ",5" gives 500 and ".123456" is cut to 123. Single-digit
    // months and days pass with slashes but not with dashes, so 2024/3/5 is read and 2024-3-5 is
    // refused. A lower-case z is accepted after an upper-case T, while a lower-case t is refused.
    const std::vector<Case> cases{
        {u"2024-03-05 10:20"_s, local(2024, 3, 5, 10, 20)},
        {u"2024/3/5"_s, local(2024, 3, 5)},
        {u"2024.03.05"_s, local(2024, 3, 5)},
        {u"  2024-03-05  "_s, local(2024, 3, 5)},
        {u"20240305T102030,5"_s, local(2024, 3, 5, 10, 20, 30, 500)},
        {u"2024-03-05T10:20:30.123456"_s, local(2024, 3, 5, 10, 20, 30, 123)},
        {u"2024-03-05T10:20:30Z"_s, utc(2024, 3, 5, 10, 20, 30)},
        {u"2024-03-05t10:20z"_s, std::nullopt},
        {u"2024-03-05T10:20z"_s, utc(2024, 3, 5, 10, 20)},
        {u"2024-03-05T10:20+08:00"_s, utc(2024, 3, 5, 2, 20)},
        {u"2024-03-05T10:20+0800"_s, utc(2024, 3, 5, 2, 20)},
        {u"2024-03-05T10:20-05"_s, utc(2024, 3, 5, 15, 20)},
        {u"2024-03-05 10:20+08:00"_s, utc(2024, 3, 5, 2, 20)},
        {u"+012024-03-05"_s, local(12024, 3, 5)},
        {u"yesterday"_s, std::nullopt},
        {u"2024-02-30"_s, std::nullopt},
        {u"2024-13-01"_s, std::nullopt},
        {u"2024/13/5"_s, std::nullopt},
        {u"2024-03-05T25:00"_s, std::nullopt},
        {u"2024-3-5"_s, std::nullopt},
        {u"２０２４-03-05"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> read = parseImportDate(c.value);
        EXPECT_EQ(read.has_value(), c.date.has_value()) << c.value.toStdString();
        // Dereferencing an empty optional is undefined, and a mismatch in presence has already
        // been reported above.
        if (read && c.date) {
            EXPECT_EQ(*read, *c.date) << c.value.toStdString();
            // QDateTime equality compares instants only, so a local result would pass for a UTC
            // one on a machine running in UTC. The time spec has to be checked separately.
            EXPECT_EQ(read->timeSpec(), c.date->timeSpec()) << c.value.toStdString();
        }
    }
}

// Lists only kind and target for each expected reference; the offsets are checked through the raw
// text instead.
struct RefCase {
    const char* what;
    QString body;
    QList<std::pair<ImportImageRefKind, QString>> refs;
};

TEST(MarkdownFileTest, ImageReferencesOfTheThreePatterns)
{
    using K = ImportImageRefKind;
    // References come back in text order, whatever their kind, and overlapping matches leave one
    // survivor: a Markdown image wins over the tag inside it, and an HTML image over the embed in
    // its value. The src search does not ask for a whole attribute name, hence "lazy.png" from
    // data-src.
    const std::vector<RefCase> cases{
        {"markdown with a quoted title",
         u"x ![alt](img/x.png \"Title\") y"_s,
         {{K::markdown, u"img/x.png"_s}}},
        {"a blank inside the destination", u"![alt](my pic.png)"_s, {}},
        {"blanks around the destination", u"![]( a.png )"_s, {{K::markdown, u"a.png"_s}}},
        {"text after the title", u"![](a.png \"t\" x)"_s, {}},
        {"upper-case IMG and SRC, single quotes", u"<IMG SRC='a.png'>"_s, {{K::html, u"a.png"_s}}},
        {"the first src, even inside data-src",
         u"<img data-src=\"lazy.png\" src=\"real.png\">"_s,
         {{K::html, u"lazy.png"_s}}},
        {"mixed quotes", u"<img src=\"a.png'>"_s, {{K::html, u"a.png"_s}}},
        {"no word boundary after img", u"<imgx src=\"a.png\">"_s, {}},
        {"src after the tag closed", u"<img alt=\"x\"> src=\"a.png\""_s, {}},
        {"a > inside the value", u"<img src=\"a>b.png\">"_s, {{K::html, u"a>b.png"_s}}},
        {"embed with a size", u"![[photo.png|300]]"_s, {{K::wikiLink, u"photo.png"_s}}},
        {"embed of a note", u"![[My Note]]"_s, {{K::wikiLink, u"My Note"_s}}},
        {"blank embed", u"![[ \u3000]]"_s, {}},
        {"text order across passes",
         u"![[a.png]] text ![](b.png) <img src=\"c.png\">"_s,
         {{K::wikiLink, u"a.png"_s}, {K::markdown, u"b.png"_s}, {K::html, u"c.png"_s}}},
        {"an html tag inside a markdown image overlaps it",
         u"![<img src=\"a.png\">](b.png)"_s,
         {{K::markdown, u"b.png"_s}}},
        {"an embed inside an html value keeps the earlier pass",
         u"<img src=\"![[a.png]]\">"_s,
         {{K::html, u"![[a.png]]"_s}}},
        {"an embed is no markdown image", u"![[a]](b.png)"_s, {{K::wikiLink, u"a"_s}}},
    };
    for (const RefCase& c : cases) {
        const QList<ImportImageRef> refs = extractImageRefs(c.body);
        // The loop below indexes both lists with one counter, so unequal sizes must stop the test
        // here.
        ASSERT_EQ(refs.size(), c.refs.size()) << c.what;
        for (qsizetype i = 0; i < refs.size(); ++i) {
            EXPECT_EQ(refs[i].kind, c.refs[i].first) << c.what;
            EXPECT_EQ(refs[i].target, c.refs[i].second) << c.what;
            // The end offset is exclusive and raw keeps what the target drops: "![]( a.png )"
            // spans 0 to 12 with its blanks, while the target is just "a.png".
            EXPECT_EQ(refs[i].raw, c.body.sliced(refs[i].start, refs[i].end - refs[i].start)) << c.what;
        }
        // Checks the table itself as well, since a wrong expectation would disagree with the
        // patterns.
        EXPECT_EQ(refs, imageRefsByPatterns(c.body)) << c.what;
    }
}

TEST(MarkdownFileTest, ReferencesSitInTheFinalBody)
{
    // The image starts at offset 21 of this text, but at 0 of the body once front matter and
    // heading are cut. Offsets into the original text would make the expectations below fail.
    const QString text = u"---\ntitle: T\n---\n# T\n![](a.png)"_s;
    const ParsedMarkdownFile parsed = parseMarkdownFile(text, u"n.md"_s);
    ASSERT_EQ(parsed.imageRefs.size(), 1);
    EXPECT_EQ(parsed.body, u"![](a.png)"_s);
    EXPECT_EQ(parsed.imageRefs[0].start, 0);
    EXPECT_EQ(parsed.imageRefs[0].end, 10);
}

// Random texts built from the pieces the patterns care about: the scanner answers exactly what
// the patterns do.
TEST(MarkdownFileTest, ScannerAgreesWithThePatterns)
{
    // Fragments rather than whole references, so that joins produce complete, broken and nested
    // forms. The odd letters probe case folding, where "ſ" folds to "s"; the odd blanks probe what
    // counts as white space; the emoji takes two UTF-16 units and so shifts offsets.
    const QStringList pieces = {
        u"!["_s,    u"![["_s, u"]]"_s,  u"]"_s,      u"("_s,      u")"_s, u"<img"_s, u"<IMG"_s,
        u" src="_s, u"SRC"_s, u"sRc"_s, u"="_s,      u"\""_s,     u"'"_s, u"|"_s,    u" "_s,
        u"\n"_s,    u"\t"_s,  u"\v"_s,  u"a.png"_s,  u"x"_s,      u">"_s, u"ſ"_s,    u"\u3000"_s,
        u"é"_s,     u"!"_s,   u"["_s,   u"data-"_s,  u"img"_s,    u"_"_s, u"\r"_s,   u"9"_s,
        u"İ"_s,     u"ı"_s,   u"K"_s,   u"\u00A0"_s, u"\u0085"_s, u"😀"_s,
    };
    // A fixed seed repeats the same texts on each run with the same standard library, so a failure
    // can be reproduced.
    std::mt19937 random(20240305);
    // Both bounds of this distribution are inclusive, hence the minus one.
    std::uniform_int_distribution<qsizetype> piece(0, pieces.size() - 1);
    // Zero is allowed, so empty bodies are tried too.
    std::uniform_int_distribution<int> length(0, 40);
    int withRefs = 0;
    for (int round = 0; round < 40000; ++round) {
        QString body;
        for (int n = length(random); n > 0; --n)
            body += pieces[piece(random)];
        const QList<ImportImageRef> expected = imageRefsByPatterns(body);
        ASSERT_EQ(extractImageRefs(body), expected) << body.toStdString();
        withRefs += expected.isEmpty() ? 0 : 1;
    }
    // Two empty lists also agree, so the comparison proves little unless enough texts hold a
    // reference; the bound asks for just over 5% of the 40000.
    EXPECT_GT(withRefs, 2000) << "the texts must exercise the patterns";
}

// Openers that never close, each followed once at the very end by what it waits for, so no
// engine can tell early that nothing matches. The embeds' pattern, run as written, retries the rest
// of the text from each opener: 200 KB of them take 9 s here, 10 MiB would take hours.
TEST(MarkdownFileTest, HostileTextTakesLinearTime)
{
    const std::vector<std::pair<QString, QString>> units{
        {u"!["_s, u"](a)"_s},       {u"![["_s, u"]]"_s},         {u"![[a|"_s, u"]"_s},
        {u"<img "_s, u"src='a'"_s}, {u"<img src "_s, u"=''"_s},  {u"![](a"_s, u")"_s},
        {u"![](a \"t"_s, u"\")"_s}, {u"![](a \"t\" "_s, u")"_s}, {u"<img src='"_s, u"'"_s},
    };
    for (const auto& [unit, tail] : units) {
        // Dividing by the unit's length keeps the bodies near 10 Mi characters whatever the unit:
        // "![" is repeated 5242880 times.
        const QString body = unit.repeated(10 * 1024 * 1024 / unit.size()) + tail;
        // A thousand repeats keep the pattern-based answer affordable, so correctness is checked
        // at this size and only time at full size.
        const QString sample = unit.repeated(1000) + tail;
        EXPECT_EQ(extractImageRefs(sample), imageRefsByPatterns(sample)) << unit.toStdString();
        const auto before = threadCpuTime();
        const QList<ImportImageRef> refs = extractImageRefs(body);
        const auto spent = threadCpuTime() - before;
        // A generous ceiling of 20 s, meant to tell linear from quadratic growth rather than to
        // measure speed.
        EXPECT_LT(spent.count(), 20000) << unit.toStdString() << " took " << spent.count() << " ms";
        std::cout << "[ timing   ] " << unit.toStdString() << " ×" << body.size() / unit.size() << ": "
                  << spent.count() << " ms, " << refs.size() << " references\n";
    }
}

} // namespace
