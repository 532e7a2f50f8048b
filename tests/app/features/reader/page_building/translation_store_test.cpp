/*
 * Runs TranslationStore against real files in a temporary article folder: where its two files lie,
 * how TranslationMeta is written and read back, and what odd or damaged files turn into. The calls
 * are coroutines, so the tests pass them through runTask, which gives the result before the next
 * line runs. Some tests put raw bytes in the meta file and load them, others save through the
 * store and load again. The two directions fail differently: a load that can't be used gives no
 * meta, while a failed write throws.
 */
#include "app/features/reader/translation/translation_store.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/golden.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// GoogleTest finds PrintTo through the namespace of the printed type, so this stands outside the
// unnamed namespace. A failed comparison of two metas then shows their JSON.
static void PrintTo(const TranslationMeta& meta, std::ostream* out)
{
    *out << meta.toJson().dump();
}

namespace {

class TranslationStoreTest : public testing::Test, public LoggedTest {
protected:
    // The constructor's body runs after the members are built, so clock_ is ready when the log
    // takes it.
    TranslationStoreTest() { startLog(clock_); }

    // Goes past the store to set up texts that a save would not produce. WriteOnly empties the
    // file first, so nothing of a longer earlier text is left. The ASSERT macros return without a
    // value, which is why this has to be void.
    void writeMetaText(const QByteArray& text)
    {
        QFile file(TranslationStore::metaPath(folder_));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A file that can't be opened gives empty bytes, which then show up as a mismatch in the
    // comparison.
    QByteArray metaText() const
    {
        QFile file(TranslationStore::metaPath(folder_));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::optional<TranslationMeta> load() { return runTask(TranslationStore::load(folder_)); }

    // Has to be declared before folder_, whose initializer calls it.
    TempHome home_;
    FakeClock clock_;
    QString folder_ = home_.makeFolder(u"data/articles/a1"_s);
};

} // namespace

TEST_F(TranslationStoreTest, PathsLieBesideTheContent)
{
    EXPECT_EQ(TranslationStore::zhPath(folder_), folder_ + u"/content.zh.md"_s);
    EXPECT_EQ(TranslationStore::metaPath(folder_), folder_ + u"/translations.meta.json"_s);
}

TEST_F(TranslationStoreTest, SavesCompactJsonInOrderAndReadsItBack)
{
    TranslationMeta meta;
    meta.language = u"latin"_s;
    meta.preferredMode = u"zh"_s;
    // Kept as text: the number is far beyond 2^53, where a JSON reader that uses doubles would
    // round it.
    meta.srcHash = u"-3750763034362895579"_s;
    meta.model = u"deepseek-flash"_s;
    // The quotes here and the line break in the second block make the JSON escaping part of the
    // test.
    meta.translatedTitle = u"标题 \"引号\""_s;
    meta.blocks = {{u"-12"_s, u"译文一"_s}, {u"34"_s, u"译文\n二"_s}};
    runTask(TranslationStore::save(folder_, meta));

    // Pins the very bytes, key order and spacing included; the round trip below would still pass
    // if those changed.
    EXPECT_TRUE(matchesGolden(u"reader/translations.meta.json"_s, metaText()));
    const std::optional<TranslationMeta> loaded = load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, meta);
    EXPECT_TRUE(loaded->prefersZh());
}

TEST_F(TranslationStoreTest, NoMetaForMissingOrDamagedFiles)
{
    // Must come first, while no meta has been written yet.
    EXPECT_FALSE(load()) << "missing file";
    // Three kinds of damage: text that is no JSON, JSON that is no object, and an object where a
    // text field has another type. One such field is enough to lose the whole meta, unlike the odd
    // versions and blocks in ToleratesOddVersionsAndBlocks.
    const std::vector<QByteArray> damaged = {
        "",
        "not json",
        "[1,2]",
        "\"text\"",
        R"({"language": 5})",
        R"({"preferredMode": ["zh"]})",
        R"({"srcHash": {}})",
        R"({"model": true})",
        R"({"translatedTitle": 1.5})",
    };
    for (const QByteArray& text : damaged) {
        writeMetaText(text);
        EXPECT_FALSE(load()) << text.toStdString();
    }
}

TEST_F(TranslationStoreTest, MissingAndNullKeysTakeTheDefaults)
{
    // A null has to count like an absent key, not like a value of the wrong type, which would give
    // no meta at all.
    writeMetaText(R"({"language": null, "blocks": null})");
    const std::optional<TranslationMeta> meta = load();
    ASSERT_TRUE(meta);
    EXPECT_EQ(*meta, TranslationMeta());
    EXPECT_FALSE(meta->prefersZh());
    EXPECT_EQ(meta->preferredMode, u"original"_s);
}

TEST_F(TranslationStoreTest, ToleratesOddVersionsAndBlocks)
{
    // A fractional version is cut, so 2.9 becomes 2, and a negative one is kept. Block values that
    // are not text are kept as their JSON text: 7 becomes "7" and [1] becomes "[1]".
    writeMetaText(R"({"v": 2.9, "promptVer": -3, "blocks": {"k1": "text", "k2": 7, "k3": null, "k4": [1]}})");
    std::optional<TranslationMeta> meta = load();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->v, 2);
    EXPECT_EQ(meta->promptVer, -3);
    const QMap<QString, QString> expected = {
        {u"k1"_s, u"text"_s}, {u"k2"_s, u"7"_s}, {u"k3"_s, u"null"_s}, {u"k4"_s, u"[1]"_s}};
    EXPECT_EQ(meta->blocks, expected);

    // A version given as text falls back to the default 1 rather than being parsed to 2, and
    // blocks that are no object give an empty map.
    writeMetaText(R"({"v": "2", "blocks": ["x"]})");
    meta = load();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->v, 1);
    EXPECT_TRUE(meta->blocks.isEmpty());
}

TEST_F(TranslationStoreTest, VersionsSurviveEverySave)
{
    writeMetaText(R"({"v": 2, "promptVer": 3, "srcHash": "9"})");
    std::optional<TranslationMeta> meta = load();
    ASSERT_TRUE(meta);
    // Fields not named here keep their values, which is how v, promptVer and srcHash carry over.
    const TranslationMeta changed = meta->copyWith({.language = u"ja"_s, .translatedTitle = u"题"_s});
    EXPECT_EQ(changed.v, 2);
    EXPECT_EQ(changed.promptVer, 3);
    // Writes the whole meta it is given, with only the mode taken from the flag, so the new
    // language and title reach the disk in this same call.
    runTask(TranslationStore::savePreferredMode(folder_, changed, true));

    meta = load();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->v, 2);
    EXPECT_EQ(meta->promptVer, 3);
    EXPECT_EQ(meta->srcHash, u"9"_s);
    EXPECT_EQ(meta->language, u"ja"_s);
    EXPECT_EQ(meta->translatedTitle, u"题"_s);
    EXPECT_TRUE(meta->prefersZh());

    runTask(TranslationStore::savePreferredMode(folder_, *meta, false));
    meta = load();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->preferredMode, u"original"_s);
    EXPECT_EQ(meta->language, u"ja"_s);
}

TEST_F(TranslationStoreTest, WritesTheChineseTextWhole)
{
    EXPECT_FALSE(runTask(TranslationStore::zhExists(folder_)));
    runTask(TranslationStore::writeZh(folder_, u"第一段\n\n第二段\n"_s));
    EXPECT_TRUE(runTask(TranslationStore::zhExists(folder_)));
    // Shorter than the first text on purpose: an append or an overwrite in place would leave old
    // bytes behind it.
    runTask(TranslationStore::writeZh(folder_, u"短"_s));
    QFile file(TranslationStore::zhPath(folder_));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), u"短"_s);
}

TEST_F(TranslationStoreTest, WriteFailuresReachTheCaller)
{
    // The store must not create missing folders, so both kinds of write have to fail here.
    const QString missing = folder_ + u"/no/such/folder"_s;
    EXPECT_THROW(runTask(TranslationStore::save(missing, TranslationMeta())), std::runtime_error);
    EXPECT_THROW(runTask(TranslationStore::writeZh(missing, u"x"_s)), std::runtime_error);
    // A link in the folder is never written through.
    const QString elsewhere = home_.makeFolder(u"elsewhere"_s) + u"/target.md"_s;
    // QFile::link takes the target first and the link's own name second. The target does not exist
    // yet, so a write that followed the link would create it, which the last check would notice.
    ASSERT_TRUE(QFile::link(elsewhere, TranslationStore::zhPath(folder_)));
    EXPECT_THROW(runTask(TranslationStore::writeZh(folder_, u"x"_s)), std::runtime_error);
    EXPECT_FALSE(QFile::exists(elsewhere));
}

TEST_F(TranslationStoreTest, AnUnreadableMetaIsNoMetaAndIsLogged)
{
    EXPECT_FALSE(load());
    EXPECT_TRUE(messages("Reader", "error").empty()) << "an article never translated is no failure";

    // A link is never read through, even to a good meta.
    const QString elsewhere = home_.makeFolder(u"elsewhere"_s);
    // The meta behind the link is valid, so only the link itself can be the reason that the load
    // gives nothing.
    runTask(TranslationStore::save(elsewhere, TranslationMeta()));
    ASSERT_TRUE(QFile::link(TranslationStore::metaPath(elsewhere), TranslationStore::metaPath(folder_)));
    EXPECT_FALSE(load());
    // Exactly one message in total, so the first load added none. It names the path in the
    // article's folder, not the one the link points to.
    EXPECT_EQ(messages("Reader", "error"),
              std::vector<std::string>{"translation meta unreadable: " +
                                       TranslationStore::metaPath(folder_).toStdString()});
}
