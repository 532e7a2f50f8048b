/*
 * Pins down how the reader's display options are held, stored and handed to the page. A value
 * starts from the defaults, is changed through copyWith, and goes to a preferences file; on the
 * way back font sizes are clamped and unusable texts give way to defaults. It then becomes the
 * page's JSON object, with the night theme and the font URLs worked in by separate functions.
 * Tests that need files share a fixture with a temporary home and a store inside it, whose load
 * and save helpers run the coroutines and hand back their results; the others work on plain
 * values.
 */
#include "account/src/utils/preferences.h"
#include "app/features/reader/options/reader_options.h"
#include "tests/support/golden.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable failures; static so that they stay in this test file.
static void PrintTo(const ReaderSkin& skin, std::ostream* out)
{
    *out << skin.id().toStdString();
}

// The page object leaves out the custom font's file name, so it is added here; otherwise two
// options differing only in that would print alike. The insets are not part of the options and are
// given as zero.
static void PrintTo(const ReaderOptions& options, std::ostream* out)
{
    *out << options.toJsObject(0, 0).dump()
         << " custom=" << options.customFontFile().value_or(u"<none>"_s).toStdString();
}

namespace {

class ReaderOptionsTest : public testing::Test {
protected:
    QString prefsPath() const { return home_.path() + u"/config/lumora/lumora.conf"_s; }
    ReaderOptions load() { return runTask(ReaderOptions::loadFromPrefs(preferences_)); }
    void save(const ReaderOptions& options) { runTask(options.saveToPrefs(preferences_)); }
    // Creates the folder with its parents when needed and returns the file's full path. The
    // content is not a real font: the look-ups tested here depend on the file being there, not on
    // its format.
    QString writeFile(const QString& folder, const QString& name)
    {
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("font");
        return file.fileName();
    }

    // Must stay above preferences_, whose initializer calls prefsPath() and so needs home_ already
    // built. It is also destroyed last, after the store that works inside it.
    TempHome home_;
    Preferences preferences_{prefsPath()};
};

} // namespace

TEST(ReaderSkinTest, TheFiveSkinsInPanelOrder)
{
    struct Expected {
        QString id;
        QString label;
        QRgb background;
        QRgb text;
        bool dark;
    };
    // The order is part of the check, as the loop compares by position. Colours are written as
    // alpha, red, green, blue, so the leading FF also demands that they are opaque.
    const std::array<Expected, 5> expected = {{
        {u"paper"_s, u"纸白"_s, 0xFFFFFFFF, 0xFF171717, false},
        {u"rice"_s, u"米黄"_s, 0xFFF7F1E3, 0xFF171717, false},
        {u"green"_s, u"豆绿"_s, 0xFFE8F4EB, 0xFF171717, false},
        {u"gray"_s, u"灰蓝"_s, 0xFFF3F4F2, 0xFF171717, false},
        {u"night"_s, u"夜间"_s, 0xFF000000, 0xFFD1D1D1, true},
    }};
    // An ASSERT, because the loop indexes all() up to the expected size and would run past the end
    // of a shorter list.
    ASSERT_EQ(ReaderSkin::all().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ReaderSkin& skin = ReaderSkin::all()[i];
        SCOPED_TRACE(expected[i].id.toStdString());
        EXPECT_EQ(skin.id(), expected[i].id);
        EXPECT_EQ(skin.label(), expected[i].label);
        EXPECT_EQ(skin.background().rgba(), expected[i].background);
        EXPECT_EQ(skin.textColor().rgba(), expected[i].text);
        EXPECT_EQ(skin.isDark(), expected[i].dark);
        EXPECT_EQ(ReaderSkin::byId(expected[i].id), skin);
    }
    // Ties the named constants to their places in the list, which the comparisons by id above
    // don't do.
    EXPECT_EQ(ReaderSkin::all()[1], ReaderSkin::rice);
    EXPECT_EQ(ReaderSkin::all()[4], ReaderSkin::night);
}

TEST(ReaderSkinTest, AnyOtherIdGivesPaper)
{
    // Ids are matched exactly, so a capital letter or a trailing space is enough to miss. An
    // unknown id falls back to paper instead of failing, which lets a stored id that no longer
    // exists still load.
    for (const QString& id : {u""_s, u"Rice"_s, u"night "_s, u"sepia"_s}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(ReaderSkin::byId(id), ReaderSkin::paper);
    }
    // Guards the comparisons in these tests: an operator that called different skins equal would
    // make them pass for nothing.
    EXPECT_FALSE(ReaderSkin::rice == ReaderSkin::green);
}

TEST(ReaderFontFamilyTest, ExactlyTheFourIdsAreValid)
{
    for (const QString& id : {u"system"_s, u"serif"_s, u"kai"_s, u"custom"_s})
        EXPECT_TRUE(ReaderFontFamily::isValid(id)) << id.toStdString();
    // A different case or a leading space makes an id invalid; nothing is trimmed or folded before
    // the comparison.
    for (const QString& id : {u""_s, u"Custom"_s, u"SYSTEM"_s, u" kai"_s, u"sans"_s})
        EXPECT_FALSE(ReaderFontFamily::isValid(id)) << id.toStdString();
}

TEST_F(ReaderOptionsTest, NothingStoredGivesTheDefaults)
{
    const ReaderOptions options = load();

    // Comparing with a default object can't notice a changed default, since both sides would
    // change together. The values are therefore spelled out below as well.
    EXPECT_EQ(options, ReaderOptions());
    EXPECT_EQ(options.skin(), ReaderSkin::paper);
    EXPECT_EQ(options.fontSize(), 18.0);
    EXPECT_EQ(options.lineHeight(), 1.8);
    EXPECT_EQ(options.pagePadding(), 24.0);
    EXPECT_EQ(options.fontFamily(), u"system"_s);
    EXPECT_EQ(options.customFontFile(), std::nullopt);
    EXPECT_FALSE(options.notesVisible());
}

// Each stored text of one key, read back alone.
struct StoredCase {
    const char* name;
    QString key;
    QString stored;
    // The whole object is compared, so a bad text under one key must also leave the other options
    // at their defaults.
    ReaderOptions expected;
};

// gtest would print the case's raw bytes, padding included.
static void PrintTo(const StoredCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReaderOptionsLoadTest : public ReaderOptionsTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(ReaderOptionsLoadTest, ReadsBackWithTheClamps)
{
    // Written straight to the store instead of through saveToPrefs, so the loader also meets texts
    // such as "large" or "nan" that a normal save of these options would not write.
    preferences_.setString(GetParam().key, GetParam().stored);

    EXPECT_EQ(load(), GetParam().expected);
}

namespace {

// Base of the expected values below, which change at most one field of it.
const ReaderOptions kDefaults;

} // namespace

// Font size is held to 14 to 24: 30 becomes 24, 10 becomes 14, and 17.5 passes unchanged, so it is
// not rounded. Line height has no such limits, and 3.25 stays as it is. Text that is not a finite
// number gives the default instead of a bound: "nan" gives size 18 and "inf" gives line height
// 1.8. A font file name is kept even while the family is still the default one.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReaderOptionsLoadTest,
    testing::Values(StoredCase{"skinRice", ReaderOptions::kSkinKey, u"rice"_s,
                               kDefaults.copyWith({.skin = ReaderSkin::rice})},
                    StoredCase{"skinNight", ReaderOptions::kSkinKey, u"night"_s,
                               kDefaults.copyWith({.skin = ReaderSkin::night})},
                    StoredCase{"skinEmpty", ReaderOptions::kSkinKey, u""_s, kDefaults},
                    StoredCase{"skinUnknown", ReaderOptions::kSkinKey, u"sepia"_s, kDefaults},
                    StoredCase{"fontSizeAboveRange", ReaderOptions::kFontSizeKey, u"30"_s,
                               kDefaults.copyWith({.fontSize = 24.0})},
                    StoredCase{"fontSizeBelowRange", ReaderOptions::kFontSizeKey, u"10"_s,
                               kDefaults.copyWith({.fontSize = 14.0})},
                    StoredCase{"fontSizeFraction", ReaderOptions::kFontSizeKey, u"17.5"_s,
                               kDefaults.copyWith({.fontSize = 17.5})},
                    StoredCase{"fontSizeBounds", ReaderOptions::kFontSizeKey, u"24"_s,
                               kDefaults.copyWith({.fontSize = 24.0})},
                    StoredCase{"fontSizeText", ReaderOptions::kFontSizeKey, u"large"_s, kDefaults},
                    StoredCase{"fontSizeNaN", ReaderOptions::kFontSizeKey, u"nan"_s, kDefaults},
                    StoredCase{"lineHeightUnclamped", ReaderOptions::kLineHeightKey, u"3.25"_s,
                               kDefaults.copyWith({.lineHeight = 3.25})},
                    StoredCase{"lineHeightOffered", ReaderOptions::kLineHeightKey, u"1.6"_s,
                               kDefaults.copyWith({.lineHeight = 1.6})},
                    StoredCase{"lineHeightInfinite", ReaderOptions::kLineHeightKey, u"inf"_s, kDefaults},
                    StoredCase{"familyKai", ReaderOptions::kFontFamilyKey, u"kai"_s,
                               kDefaults.copyWith({.fontFamily = u"kai"_s})},
                    StoredCase{"familyCapitalised", ReaderOptions::kFontFamilyKey, u"Custom"_s, kDefaults},
                    StoredCase{"familyEmpty", ReaderOptions::kFontFamilyKey, u""_s, kDefaults},
                    StoredCase{"customFontFile", ReaderOptions::kCustomFontFileKey, u"我的字体.ttf"_s,
                               kDefaults.copyWith({.customFontFile = u"我的字体.ttf"_s})}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST_F(ReaderOptionsTest, SaveWritesEveryKeyAndReadsBackTheSame)
{
    // The five values set here all differ from the defaults, so a key that was skipped on saving
    // would show up when read back.
    const ReaderOptions options = ReaderOptions().copyWith({.skin = ReaderSkin::green,
                                                            .fontSize = 21.0,
                                                            .lineHeight = 2.0,
                                                            .fontFamily = u"custom"_s,
                                                            .customFontFile = u"a b.otf"_s});
    save(options);

    EXPECT_EQ(preferences_.getString(ReaderOptions::kSkinKey), u"green"_s);
    // Whole numbers are stored without a decimal part: 21.0 becomes "21" and, on the next line,
    // 2.0 becomes "2".
    EXPECT_EQ(preferences_.getString(ReaderOptions::kFontSizeKey), u"21"_s);
    EXPECT_EQ(preferences_.getString(ReaderOptions::kLineHeightKey), u"2"_s);
    EXPECT_EQ(preferences_.getBool(ReaderOptions::kNotesVisibleKey), false);
    EXPECT_EQ(preferences_.getString(ReaderOptions::kFontFamilyKey), u"custom"_s);
    EXPECT_EQ(preferences_.getString(ReaderOptions::kCustomFontFileKey), u"a b.otf"_s);
    // Reading back alone would miss a renamed key or a new number format, because save and load
    // would change together. The golden file pins the stored form itself, which existing settings
    // files depend on.
    EXPECT_TRUE(matchesGoldenFile(u"reader/reader-options.conf"_s, prefsPath()));

    // A fresh store over the same file, as the next reader would see it.
    Preferences reopened(prefsPath());
    EXPECT_EQ(runTask(ReaderOptions::loadFromPrefs(reopened)), options);
}

TEST_F(ReaderOptionsTest, FractionalNumbersRoundTripExactly)
{
    // 1.8 has no exact binary form, so the text written must lead back to the very same double. It
    // must also stay the short "1.8", without a tail of rounding digits.
    const ReaderOptions options = ReaderOptions().copyWith({.fontSize = 17.5, .lineHeight = 1.8});
    save(options);

    EXPECT_EQ(load(), options);
    EXPECT_EQ(preferences_.getString(ReaderOptions::kLineHeightKey), u"1.8"_s);
}

TEST_F(ReaderOptionsTest, SavingWithoutCustomFontKeepsTheStoredName)
{
    save(ReaderOptions().copyWith({.fontFamily = u"custom"_s, .customFontFile = u"kept.ttf"_s}));
    // These options carry no file name at all. Saving them must leave the stored name alone, not
    // erase it, so that a user who tries another family can return to the custom font.
    save(ReaderOptions().copyWith({.fontFamily = u"serif"_s}));

    const ReaderOptions loaded = load();
    EXPECT_EQ(loaded.fontFamily(), u"serif"_s);
    EXPECT_EQ(loaded.customFontFile(), u"kept.ttf"_s);
}

TEST_F(ReaderOptionsTest, SaveToAnUnwritableStoreFails)
{
    // The store's file is a folder, so nothing can be written.
    Preferences blocked(home_.makeFolder(u"blocked/lumora.conf"_s));

    // The failure has to reach the caller as an exception; if it were swallowed, a change that was
    // lost would look saved.
    EXPECT_THROW(runTask(ReaderOptions().copyWith({.fontSize = 20.0}).saveToPrefs(blocked)), std::exception);
}

TEST(ReaderOptionsCopyTest, CopyReplacesOnlyWhatIsGiven)
{
    const ReaderOptions base = ReaderOptions().copyWith({.skin = ReaderSkin::rice,
                                                         .fontSize = 20.0,
                                                         .fontFamily = u"custom"_s,
                                                         .customFontFile = u"x.ttf"_s});

    // Changes just the one field the base left alone. The four it did set must survive, and so
    // must the defaults that neither call mentions.
    const ReaderOptions copy = base.copyWith({.lineHeight = 1.6});
    EXPECT_EQ(copy.skin(), ReaderSkin::rice);
    EXPECT_EQ(copy.fontSize(), 20.0);
    EXPECT_EQ(copy.lineHeight(), 1.6);
    EXPECT_EQ(copy.fontFamily(), u"custom"_s);
    EXPECT_EQ(copy.customFontFile(), u"x.ttf"_s);
    EXPECT_EQ(copy.pagePadding(), 24.0);
    EXPECT_FALSE(copy.notesVisible());
    // An absent file name is "keep", never "clear".
    EXPECT_EQ(copy.copyWith({.customFontFile = std::nullopt}).customFontFile(), u"x.ttf"_s);
}

TEST(ReaderOptionsJsonTest, RiceGivesThePageObjectInItsKeyOrder)
{
    const ReaderOptions options = ReaderOptions().copyWith({.skin = ReaderSkin::rice});

    // Comparing the dumped text fixes the order of the keys as well as their values. Whole doubles
    // are dumped with a decimal part, as in 18.0, so a field that turned into an integer would
    // fail too.
    EXPECT_EQ(options.toJsObject(12.0, 34.5).dump(),
              R"({"background":"#F7F1E3","color":"#171717","fontSize":18.0,"lineHeight":1.8,)"
              R"("pagePadding":24.0,"fontFamily":"system","isDark":false,"notesVisible":false,)"
              R"("topInset":12.0,"bottomInset":34.5})");
}

TEST(ReaderOptionsJsonTest, ColoursAreSixUpperCaseDigitsWithoutAlpha)
{
    // The top byte is alpha and is dropped, even when it is not FF: 0x80010203 gives #010203,
    // which also shows that leading zeros are kept. A fully transparent colour still gives its own
    // digits, not black.
    const std::array<std::pair<QRgb, QString>, 5> cases = {{
        {0xFFF7F1E3, u"#F7F1E3"_s},
        {0xFF000000, u"#000000"_s},
        {0xFFD1D1D1, u"#D1D1D1"_s},
        {0x80010203, u"#010203"_s},
        {0x00ABCDEF, u"#ABCDEF"_s},
    }};
    for (const auto& [rgba, hex] : cases)
        EXPECT_EQ(readerColorToHex(QColor::fromRgba(rgba)), hex) << Qt::hex << rgba;
}

TEST(ReaderOptionsNightTest, OnlyTheNightPaperThemeForcesTheNightSkin)
{
    const ReaderOptions stored = ReaderOptions().copyWith({.skin = ReaderSkin::green, .fontSize = 20.0});

    // Goes through the whole theme list, so a theme added to it later must leave the stored skin
    // alone or fail here.
    for (const PaperTheme theme : kPaperThemes) {
        SCOPED_TRACE(paperThemeIndex(theme));
        const ReaderOptions resolved = resolveReaderOptions(stored, theme);
        if (theme == PaperTheme::night) {
            // Only the skin is replaced; the stored size of 20 must come through, which comparing
            // the full object checks.
            EXPECT_EQ(resolved, stored.copyWith({.skin = ReaderSkin::night}));
            const nlohmann::ordered_json page = resolved.toJsObject(0, 0);
            EXPECT_EQ(page["background"], "#000000");
            EXPECT_EQ(page["color"], "#D1D1D1");
            EXPECT_EQ(page["isDark"], true);
        } else {
            EXPECT_EQ(resolved, stored);
        }
    }
}

TEST_F(ReaderOptionsTest, ASkinChosenInTheDarkIsNeverStored)
{
    const ReaderOptions current = ReaderOptions().copyWith({.skin = ReaderSkin::rice});
    save(current);

    // While night: the panel asks for green and a bigger font; only the font is taken.
    const ReaderOptions requested = resolveReaderOptions(current, PaperTheme::night)
                                        .copyWith({.skin = ReaderSkin::green, .fontSize = 22.0});
    // current holds rice and the default size 18, requested holds green and 22. Under the night
    // theme the result takes the 22 but keeps rice from current. Storing the skin of requested
    // would change what the reader looks like in daylight.
    const ReaderOptions accepted = acceptReaderOptionsChange(current, requested, PaperTheme::night);
    save(accepted);
    // Resolving again still gives night, so the accepted change does not alter the skin on screen.
    EXPECT_EQ(resolveReaderOptions(accepted, PaperTheme::night).skin(), ReaderSkin::night);

    // Back in daylight the stored skin shows again.
    const ReaderOptions reloaded = load();
    EXPECT_EQ(reloaded.skin(), ReaderSkin::rice);
    EXPECT_EQ(reloaded.fontSize(), 22.0);
    EXPECT_EQ(resolveReaderOptions(reloaded, PaperTheme::warmPaper).skin(), ReaderSkin::rice);

    // In daylight a change is taken whole.
    EXPECT_EQ(acceptReaderOptionsChange(current, requested, PaperTheme::sageGreen), requested);
}

TEST_F(ReaderOptionsTest, TheReaderFoldersLieUnderTheSupportFolder)
{
    // The three folders are worked out from the path passed in; this test creates none of them.
    const QString support = home_.appDataPath();
    EXPECT_EQ(readerFolder(support), support + u"/reader"_s);
    EXPECT_EQ(readerFontsFolder(support), support + u"/reader/fonts"_s);
    EXPECT_EQ(readerCustomFontsFolder(support), support + u"/reader/fonts/custom"_s);
}

TEST(ReaderFontsBaseUriTest, FileUrlsEndInASlashAndAreEncoded)
{
    // The closing slash matters because a relative name replaces whatever follows the last slash:
    // "a.ttf" against /reader/fonts would resolve to /reader/a.ttf. A slash already present is not
    // doubled. Spaces and non-ASCII letters are percent-encoded, and # must become %23, since the
    // URL would otherwise end there and the rest count as a fragment.
    const std::array<std::pair<QString, QString>, 4> cases = {{
        {u"/srv/reader/fonts"_s, u"file:///srv/reader/fonts/"_s},
        {u"/srv/reader/fonts/"_s, u"file:///srv/reader/fonts/"_s},
        {u"/home/a b/阅读/fonts"_s, u"file:///home/a%20b/%E9%98%85%E8%AF%BB/fonts/"_s},
        {u"/srv/x#y/fonts"_s, u"file:///srv/x%23y/fonts/"_s},
    }};
    for (const auto& [folder, uri] : cases)
        EXPECT_EQ(readerFontsBaseUri(folder), uri) << folder.toStdString();
}

TEST_F(ReaderOptionsTest, CustomFontUrlOnlyForAPresentPlainFile)
{
    const QString support = home_.appDataPath();
    const QString customDir = readerCustomFontsFolder(support);
    writeFile(customDir, u"手写 体.ttf"_s);
    // A font beside the folder, reachable only by a path in the stored name.
    writeFile(readerFontsFolder(support), u"outside.ttf"_s);

    const ReaderOptions custom = ReaderOptions().copyWith({.fontFamily = u"custom"_s});
    // Choosing the custom family is not enough; without a file name there is nothing to point at.
    EXPECT_EQ(readerCustomFontUrl(custom, customDir), std::nullopt);
    // The name has a space and non-ASCII letters, so the result must be in encoded form, as the
    // page receives it.
    EXPECT_EQ(readerCustomFontUrl(custom.copyWith({.customFontFile = u"手写 体.ttf"_s}), customDir),
              QUrl::fromLocalFile(customDir + u"/手写 体.ttf"_s).toString(QUrl::FullyEncoded));
    // The family does not matter: switching to serif keeps the URL while the file exists.
    EXPECT_TRUE(readerCustomFontUrl(
        custom.copyWith({.fontFamily = u"serif"_s, .customFontFile = u"手写 体.ttf"_s}), customDir));

    // The names fail for different reasons. "deleted.ttf" is not there. "../outside.ttf" leads to
    // a file that does exist, written above, so a bare existence check would let it through; the
    // name must stay within the folder. "." and ".." exist too, but are folders, not plain files.
    for (const QString& name : {u"deleted.ttf"_s, u"../outside.ttf"_s, u""_s, u".."_s, u"."_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(readerCustomFontUrl(custom.copyWith({.customFontFile = name}), customDir), std::nullopt);
    }
    // Not known yet: no folder, no look-up.
    EXPECT_EQ(readerCustomFontUrl(custom.copyWith({.customFontFile = u"手写 体.ttf"_s}), QString()),
              std::nullopt);
}

TEST_F(ReaderOptionsTest, PageOptionsAddTheFontsFolderAndTheCustomFont)
{
    const QString support = home_.appDataPath();
    const QString customDir = readerCustomFontsFolder(support);
    const QString fontsBase = readerFontsBaseUri(readerFontsFolder(support));
    const QString fontPath = writeFile(customDir, u"mine.woff2"_s);
    // The serif family with a custom file name is deliberate: the URL must be in the page object
    // although another family is selected.
    const ReaderOptions options = ReaderOptions().copyWith(
        {.skin = ReaderSkin::rice, .fontFamily = u"serif"_s, .customFontFile = u"mine.woff2"_s});

    const nlohmann::ordered_json full = readerPageOptions(options, 10, 20, fontsBase, customDir);
    std::vector<std::string> keys;
    for (const auto& item : full.items())
        keys.push_back(item.key());
    // The two font entries come after the ones from toJsObject, whose order is unchanged.
    EXPECT_EQ(keys, (std::vector<std::string>{"background", "color", "fontSize", "lineHeight", "pagePadding",
                                              "fontFamily", "isDark", "notesVisible", "topInset",
                                              "bottomInset", "fontsBaseUri", "customFontUrl"}));
    EXPECT_EQ(full["fontsBaseUri"], fontsBase.toStdString());
    EXPECT_EQ(full["customFontUrl"],
              QUrl::fromLocalFile(fontPath).toString(QUrl::FullyEncoded).toStdString());

    // The options and the folder stay the same for the second call, so the missing URL shows that
    // the file is looked up each time and not remembered.
    ASSERT_TRUE(QFile::remove(fontPath));
    const nlohmann::ordered_json bare = readerPageOptions(options, 10, 20, QString(), customDir);
    // With no fonts base and no file, both entries are left out entirely. A null or empty value in
    // their place would make the object differ from the plain one.
    EXPECT_EQ(bare, options.toJsObject(10, 20));
}
