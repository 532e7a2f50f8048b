/*
 * Checks the custom font store without any sheet: importing, listing, deleting and resolving
 * files, and loading previews. An import copies the picked file into the store's folder and puts
 * an entry at the head of a JSON list kept in the preferences, and the tests look at both sides so
 * that neither changes without the other. File names and times come from the fake clock, which
 * moves only when a test advances it. Other tests write the JSON list by hand to see how damaged
 * or foreign entries are read.
 */
#include "app/features/reader/options/custom_font_loader.h"
#include "tests/app/features/reader/custom_font_fixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Midnight of 1970-01-01 in local time, not UTC, matching stored times that carry no zone. At
// UTC+8 this is 16:00 UTC of the day before.
QDateTime localEpoch()
{
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

} // namespace

TEST_F(CustomFontTest, AnImportIsCopiedUnderItsBase36MicrosecondNameAndListedFirst)
{
    const CustomFontMeta first = runTask(store_.importFont(picked(u"My Font.TTF"_s)));
    // The clock stands at 1735689600 seconds, which is 1735689600000000 microseconds and
    // "h390slnuo0" in base 36. The suffix is stored in lower case.
    EXPECT_EQ(first.fileName, u"h390slnuo0.ttf"_s);
    EXPECT_EQ(first.displayName, u"My Font"_s);
    EXPECT_EQ(first.importedAt, clock_.now());
    QFile copy(QDir(fontsFolder()).filePath(first.fileName));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), fontBytes());

    clock_.advance(1500ms);
    // These bytes are no real font: an import judges the file by its suffix, not its content.
    const CustomFontMeta second = runTask(store_.importFont(picked(u"Wide.Serif.woff2"_s, "wOF2 bytes")));
    EXPECT_EQ(second.fileName, CustomFontStore::toBase36(1735689601500000ull) + u".woff2"_s);
    // Only the last suffix is cut off, so a dot inside the name stays.
    EXPECT_EQ(second.displayName, u"Wide.Serif"_s);

    EXPECT_EQ(runTask(store_.list()), (QList<CustomFontMeta>{second, first}));
    // The stored form: local time without a zone designator.
    const nlohmann::json stored = nlohmann::json::parse(
        preferences_.getString(CustomFontStore::kListKey).value_or(QString()).toStdString());
    ASSERT_EQ(stored.size(), 2u);
    // Index 1 is the first import, because the newer one was put in front of it.
    EXPECT_EQ(stored[1]["fileName"], "h390slnuo0.ttf");
    EXPECT_EQ(stored[1]["displayName"], "My Font");
    const QString at = QString::fromStdString(stored[1]["importedAt"].get<std::string>());
    // The clock has moved 1500 ms since the first import, so that is taken off again. The text is
    // compared as a whole, which also pins the three millisecond digits and the missing zone.
    EXPECT_EQ(at, clock_.now().addMSecs(-1500).toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s));
}

TEST_F(CustomFontTest, TwoImportsInTheSameMicrosecondGetTwoFiles)
{
    const CustomFontMeta a = runTask(store_.importFont(picked(u"a.ttf"_s)));
    // The clock has not moved, so the same name would come out again; the second import takes the
    // next number, ending in 1 instead of 0.
    const CustomFontMeta b = runTask(store_.importFont(picked(u"b.ttf"_s, "other bytes")));
    EXPECT_EQ(a.fileName, u"h390slnuo0.ttf"_s);
    EXPECT_EQ(b.fileName, u"h390slnuo1.ttf"_s);
    EXPECT_EQ(folderFiles(), (QStringList{u"h390slnuo0.ttf"_s, u"h390slnuo1.ttf"_s}));
    QFile first(QDir(fontsFolder()).filePath(a.fileName));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The first file must keep its own bytes, showing that the second import did not write over
    // it.
    EXPECT_EQ(first.readAll(), fontBytes());
}

TEST_F(CustomFontTest, OnlyTheFourFontFormatsAreImported)
{
    struct Case {
        QString name;
        // The message expected with the rejection; none means the file is accepted. The suffix
        // appears in lower case, so "Face.TXT" is reported as ".txt", and a name without a suffix
        // leaves just the dot.
        std::optional<QString> rejection;
    };
    const QList<Case> cases = {
        {u"font"_s, u"不支持的字体格式：."_s},
        {u"notes.zip"_s, u"不支持的字体格式：.zip"_s},
        {u"Face.TXT"_s, u"不支持的字体格式：.txt"_s},
        {u"A.otf"_s, std::nullopt},
        {u"B.WOFF"_s, std::nullopt},
        {u"C.woff2"_s, std::nullopt},
    };
    int accepted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = picked(c.name);
        if (c.rejection) {
            try {
                runTask(store_.importFont(path));
                // Reached only when the import did not throw. An exception of another type is not
                // caught here and fails the test by itself.
                ADD_FAILURE() << "imported";
            } catch (const CustomFontFormatError& e) {
                EXPECT_EQ(e.message(), *c.rejection);
            }
        } else {
            runTask(store_.importFont(path));
            ++accepted;
        }
        // Checked after rejected files too, so an import that leaves an entry or a copy behind is
        // noticed at its own case. The expected counts run 0, 0, 0, 1, 2, 3.
        EXPECT_EQ(runTask(store_.list()).size(), accepted);
        EXPECT_EQ(folderFiles().size(), accepted);
    }
}

TEST_F(CustomFontTest, AFailedCopyLeavesListAndFolderAsTheyWere)
{
    const CustomFontMeta kept = runTask(store_.importFont(picked(u"kept.ttf"_s)));
    clock_.advance(1s);
    // The suffix is acceptable but the file was never written, so this gets past the format check
    // and fails on the copy.
    EXPECT_THROW(runTask(store_.importFont(home_.path() + u"/picked/gone.ttf"_s)), std::runtime_error);
    EXPECT_EQ(runTask(store_.list()), QList<CustomFontMeta>{kept});
    EXPECT_EQ(folderFiles(), QStringList{kept.fileName});
}

// One stored list and the fonts expected from it. PrintTo lets GoogleTest show the case's name
// when a test fails.
struct StoredListCase {
    const char* name;
    friend void PrintTo(const StoredListCase& c, std::ostream* os) { *os << c.name; }
    // No value leaves the preference unset, which is a different case from an empty text.
    std::optional<const char*> stored;
    // File name, display name, imported at (none: the epoch) of each font read.
    QList<std::tuple<QString, QString, std::optional<QDateTime>>> read;
};

class CustomFontStoredList : public CustomFontTest, public testing::WithParamInterface<StoredListCase> {};

TEST_P(CustomFontStoredList, ReadsAllOrNothing)
{
    const StoredListCase& c = GetParam();
    // Left unwritten for the "missing" case, so the store finds no key at all.
    if (c.stored)
        storeList(QString::fromUtf8(*c.stored));
    const QList<CustomFontMeta> fonts = runTask(store_.list());
    // Stops here on a wrong count, because the loop indexes `c.read` by the position in `fonts`.
    ASSERT_EQ(fonts.size(), c.read.size());
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        const auto& [fileName, displayName, at] = c.read[i];
        EXPECT_EQ(fonts[i].fileName, fileName);
        EXPECT_EQ(fonts[i].displayName, displayName);
        EXPECT_EQ(fonts[i].importedAt, at.value_or(localEpoch()));
    }
}

// Text that does not parse, a list that is no array, or an item with a missing file name or a
// value of the wrong type empties the whole result. Softer gaps are filled: a missing or null
// display name becomes "字体", and a missing, null or unreadable time becomes the epoch. A file name
// outside the import form drops only its own entry, so "b2.otf" survives beside "../x.ttf".
INSTANTIATE_TEST_SUITE_P(
    Cases, CustomFontStoredList,
    testing::Values(
        StoredListCase{"missing", std::nullopt, {}}, StoredListCase{"empty text", "", {}},
        StoredListCase{"not JSON", "[{", {}}, StoredListCase{"an object", R"({"fileName":"a1.ttf"})", {}},
        StoredListCase{"an item that is no object", R"([{"fileName":"a1.ttf"}, 3])", {}},
        StoredListCase{"complete",
                       R"([{"fileName":"a1.ttf","displayName":"宋","importedAt":"2025-03-04T05:06:07.008"}])",
                       {{u"a1.ttf"_s, u"宋"_s, QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 8))}}},
        StoredListCase{
            "no display name", R"([{"fileName":"a1.ttf"}])", {{u"a1.ttf"_s, u"字体"_s, std::nullopt}}},
        StoredListCase{"null display name and time",
                       R"([{"fileName":"a1.ttf","displayName":null,"importedAt":null}])",
                       {{u"a1.ttf"_s, u"字体"_s, std::nullopt}}},
        StoredListCase{"a time that is no date",
                       R"([{"fileName":"a1.ttf","displayName":"x","importedAt":"soon"}])",
                       {{u"a1.ttf"_s, u"x"_s, std::nullopt}}},
        StoredListCase{"one item without a file name", R"([{"fileName":"a1.ttf"},{"displayName":"x"}])", {}},
        StoredListCase{"a number for the file name", R"([{"fileName":"a1.ttf"},{"fileName":7}])", {}},
        StoredListCase{"a number for the display name", R"([{"fileName":"a1.ttf","displayName":7}])", {}},
        StoredListCase{"a number for the time", R"([{"fileName":"a1.ttf","importedAt":7}])", {}},
        StoredListCase{"a name that leaves the folder",
                       R"([{"fileName":"../x.ttf"},{"fileName":"b2.otf"}])",
                       {{u"b2.otf"_s, u"字体"_s, std::nullopt}}}));

TEST_F(CustomFontTest, DeletingRemovesFileAndEntryAndAGoneFileStillLosesItsEntry)
{
    const CustomFontMeta older = runTask(store_.importFont(picked(u"older.ttf"_s)));
    clock_.advance(1s);
    const CustomFontMeta newer = runTask(store_.importFont(picked(u"newer.ttf"_s)));
    // Shows that the name resolves before the deletion, so the later failure to resolve means
    // something.
    ASSERT_TRUE(store_.resolveFile(newer.fileName));

    runTask(store_.deleteFont(newer.fileName));
    EXPECT_EQ(folderFiles(), QStringList{older.fileName});
    EXPECT_EQ(runTask(store_.list()), QList<CustomFontMeta>{older});
    EXPECT_FALSE(store_.resolveFile(newer.fileName));

    // The file goes without the store knowing. Deleting must then still drop the entry and not
    // throw, or the font could never leave the list.
    ASSERT_TRUE(QFile::remove(QDir(fontsFolder()).filePath(older.fileName)));
    runTask(store_.deleteFont(older.fileName));
    EXPECT_TRUE(runTask(store_.list()).isEmpty());
}

TEST_F(CustomFontTest, AStoredNameOutsideTheImportFormIsNeitherReadNorDeleted)
{
    // A font file beside the custom folder, and a list naming it from inside.
    const QString outside = QDir(home_.makeFolder(u"support/reader/fonts"_s)).filePath(u"x.ttf"_s);
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fontBytes());
    file.close();
    // The custom folder has to exist, or "../x.ttf" would lead nowhere and the checks would pass
    // for the wrong reason.
    home_.makeFolder(u"support/reader/fonts/custom"_s);
    storeList(uR"([{"fileName":"../x.ttf","displayName":"x"}])"_s);

    // In turn: a step to the parent folder, an absolute path, a trailing slash, upper-case
    // letters, a space and an empty stem.
    for (const QString& name : {u"../x.ttf"_s, outside, u"x.ttf/"_s, u"X1.TTF"_s, u"a b.ttf"_s, u".ttf"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(CustomFontStore::isImportedFileName(name));
        EXPECT_FALSE(store_.resolveFile(name));
        runTask(store_.deleteFont(name));
        // Called with a hand-made entry, as if the list had let it through; it must return without
        // throwing and register nothing.
        runTask(store_.ensurePreviewLoaded({.fileName = name, .displayName = u"x"_s, .importedAt = {}}));
        EXPECT_FALSE(isPreviewRegistered(CustomFontStore::previewFamilyOf(name)));
    }
    // Two of the names above, the relative and the absolute one, lead to this file, so it would be
    // gone if deleteFont had followed either.
    EXPECT_TRUE(QFileInfo::exists(outside));
    // A well-formed name is accepted, so the check does not simply refuse everything.
    EXPECT_TRUE(CustomFontStore::isImportedFileName(u"h390slnuo0.woff2"_s));
}

TEST_F(CustomFontTest, PreviewFamiliesMapToTheFontsOwnFamilyAndABadFontLoadsNothing)
{
    const CustomFontMeta real = runTask(store_.importFont(picked(u"Real.ttf"_s)));
    clock_.advance(1s);
    // The import succeeds on the suffix alone; the bad content shows only when the preview is
    // loaded.
    const CustomFontMeta broken = runTask(store_.importFont(picked(u"Broken.ttf"_s, "not a font at all")));
    clock_.advance(1s);
    const CustomFontMeta gone = runTask(store_.importFont(picked(u"Gone.ttf"_s)));
    ASSERT_TRUE(QFile::remove(QDir(fontsFolder()).filePath(gone.fileName)));

    // A throw from any of the three would fail the test: a broken or absent file is passed over
    // quietly.
    for (const CustomFontMeta& meta : {real, broken, gone})
        runTask(store_.ensurePreviewLoaded(meta));

    const QString family = CustomFontStore::previewFamilyOf(real.fileName);
    EXPECT_EQ(family, u"UserPreview-"_s + real.fileName);
    // The preview family is only a key made from the file name; drawing needs the family named
    // inside the font.
    EXPECT_EQ(previewFontFamily(family), u"DejaVu Sans"_s);
    EXPECT_EQ(previewFont(family, QFont()).families().value(0), u"DejaVu Sans"_s);
    EXPECT_FALSE(isPreviewRegistered(CustomFontStore::previewFamilyOf(broken.fileName)));
    EXPECT_FALSE(isPreviewRegistered(CustomFontStore::previewFamilyOf(gone.fileName)));
    // Drawn in the default font.
    const QFont base(u"Some Base"_s);
    EXPECT_EQ(previewFont(CustomFontStore::previewFamilyOf(broken.fileName), base), base);
}
