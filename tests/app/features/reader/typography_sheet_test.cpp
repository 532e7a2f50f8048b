/*
 * Drives the typography sheet and the custom font sheet through a real reader screen, with clicks
 * and keys as a user would give them. A test sets preferences first, opens the reader and then the
 * sheet, and taps targets on the panel. The effect is read in up to four places: the script call
 * pushed to the fake page, the stored preference, the reader's own options and the state of the
 * panel. Opening, closing and pushing finish later, through the event loop, so the tests wait for
 * a result before checking it.
 */
#include "account/src/async/detached_task.h"
#include "account/src/ui/vask_text.h"
#include "app/core/theme/app_theme.h"
#include "app/features/reader/options/reader_appearance.h"
#include "app/features/reader/options/typography_panel.h"
#include "app/features/reader/options/typography_sheet.h"
#include "app/features/reader/reader_chrome.h"
#include "tests/app/features/reader/custom_font_fixture.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/screenshots.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The reader with its typography sheet in its slot, over the test's home and a fake page.
class TypographySheetTest : public ReaderScreenTest {
protected:
    // Points the sheet at the test's own preferences, clock and home folder. The callbacks capture
    // the fixture, so a sheet made from these services must not outlive it.
    TypographySheetServices typography()
    {
        TypographySheetServices services;
        services.preferences = &preferences_;
        services.clock = &clock_;
        services.toast = [this](QWidget*, const QString& text) {
            toasts_.append(text);
        };
        services.customFontsDir = readerCustomFontsFolder(home_.path());
        // Stands in for the file dialog and answers without suspending. pick_ is read when the
        // dialog would open, so a test sets it just before clicking import.
        services.pickFontFile = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> path = pick_;
            co_return path;
        };
        return services;
    }

    std::unique_ptr<ReaderScreen> openReader()
    {
        ReaderScreenServices withSheet = services();
        // The slot has to be filled before the top bar's button is clicked, since that click is
        // what opens the sheet. The services are made anew on each opening.
        withSheet.sheets->openTypography = [this](ReaderScreen& reader) {
            startDetached(openTypographySheet(reader, typography()), u"Test"_s);
        };
        auto screen = std::make_unique<ReaderScreen>(embedded(saveArticle()), withSheet);
        screen->resize(900, 680);
        screen->show();
        // Replaced on each call, so pushes and lastPush read the page of the reader opened last.
        page_ = load(*screen);
        return screen;
    }

    // Goes through the top bar's button, which covers the sheet slot as well. The sheet appears a
    // little later, so this waits until it is visible and has its panel. After a timeout the
    // result may be null, so callers assert it before use.
    TypographySheet* openSheet(ReaderScreen& screen)
    {
        screen.layers().topBar->button(ReaderTopBar::Button::typography)->click();
        TypographySheet* sheet = nullptr;
        EXPECT_TRUE(waitFor([&] {
            sheet = screen.findChild<TypographySheet*>();
            return sheet && sheet->isVisible() && sheet->typographyPanel();
        }));
        return sheet;
    }

    // Taps a target of the panel shown now and lets the reader's push reach the page.
    void tap(QAbstractButton* target)
    {
        // A failed assertion ends only this helper, so a null target is reported here and the test
        // goes on.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton);
        ASSERT_TRUE(waitForPostedEvents());
    }

    QStringList pushes() const { return page_->scriptsStartingWith(u"window.applyOptions("_s); }

    // The options object of the last push to the page.
    nlohmann::json lastPush() const
    {
        // With no push yet the index is -1, for which value gives an empty text. The cuts below
        // leave that empty, and the result is a null JSON value instead of a parse error.
        QString call = pushes().value(pushes().size() - 1);
        call.remove(0, QStringLiteral("window.applyOptions(").size());
        // Drops the two characters that close the call, so that only the JSON object is left to
        // parse.
        call.chop(2);
        return call.isEmpty() ? nlohmann::json() : nlohmann::json::parse(call.toStdString());
    }

    // With LUMORA_SHOTS set, the reader as it looks now goes to that folder, once its layouts
    // have settled over a few rounds of posted events.
    Screenshots shots_{std::chrono::milliseconds(100), "LUMORA_SHOTS"};

    // An unset key reads as a marker text, which keeps it apart from a key stored as empty.
    QString stored(const QString& key) const { return preferences_.getString(key).value_or(u"<none>"_s); }

    // Writes a real TrueType font where the user would pick it.
    QString pickedFont(const QString& name)
    {
        // The copy has the content of a usable font, so the import runs on real data. The name is
        // kept as given, including the case of its extension.
        QFile source(kTestFontFile);
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        QFile file(QDir(home_.makeFolder(u"picked"_s)).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source.readAll());
        return file.fileName();
    }

    // Null until openReader has run, so pushes and lastPush may not be called earlier.
    FakeReaderBridge* page_ = nullptr;
    QStringList toasts_;
    // Left empty, it stands for a user who picks nothing.
    std::optional<QString> pick_;
};

TEST_F(TypographySheetTest, OpensAtTheBottomOfTheReaderInTheSkinsColoursAndClosesWithoutAChange)
{
    // Stored before the reader is opened, so that the sheet comes up in this skin from the start.
    preferences_.setString(ReaderOptions::kSkinKey, u"rice"_s);
    auto screen = openReader();
    TypographySheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), screen.get());
    QWidget* surface = static_cast<VaskSheetHost*>(sheet)->panel();
    // QRect::bottom is the last row inside the rectangle, hence the 1 taken off the height.
    EXPECT_EQ(surface->geometry().bottom(), sheet->height() - 1);
    const QImage drawn = surface->grab().toImage();
    // Samples the surface itself near its lower left corner, to compare it with the background of
    // the rice skin.
    EXPECT_EQ(QColor(drawn.pixel(4, drawn.height() - 4)), QColor(0xF7, 0xF1, 0xE3));
    EXPECT_EQ(sheet->findChild<VaskText*>(u"typographyTitle"_s)->text(), u"排版"_s);
    TypographyPanel* panel = sheet->typographyPanel();
    EXPECT_TRUE(panel->skinTarget(u"rice"_s)->isCurrent());
    EXPECT_FALSE(panel->nightHint());
    shots_.ofWidget(*screen, u"typography_sheet_rice"_s);

    auto* close = sheet->findChild<QAbstractButton*>(u"typographyClose"_s);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), u"关闭"_s);
    // Closing destroys the sheet. The guarded pointer turns null at that moment, whereas the plain
    // one would dangle.
    const QPointer<TypographySheet> held(sheet);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return held.isNull(); }));
    // Looking at the sheet and closing it must not send options to the page.
    EXPECT_TRUE(pushes().isEmpty());
}

TEST_F(TypographySheetTest, EachFontSizeStepIsSavedPushedAndShown)
{
    auto screen = openReader();
    TypographySheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    // The size starts at its default of 18, so the size reached also tells how many pushes there
    // must be: 19 after one tap, 20 after two, 21 after three.
    for (const int expected : {19, 20, 21}) {
        // The panel is asked for again on each round rather than kept in a variable, so the tap
        // lands on the one shown now.
        tap(sheet->typographyPanel()->largerTarget());
        ASSERT_TRUE(waitFor([&] { return pushes().size() == expected - 18; }));
        EXPECT_EQ(lastPush()["fontSize"], expected);
        EXPECT_EQ(stored(ReaderOptions::kFontSizeKey), QString::number(expected));
        EXPECT_EQ(sheet->typographyPanel()->fontSizeText(), QString::number(expected));
    }
    // The reader holds the new size too, not just the page and the preferences.
    EXPECT_EQ(screen->appearance().options().fontSize(), 21);
}

TEST_F(TypographySheetTest, TheSizeButtonsStopAtTheirLimits)
{
    struct Case {
        const char* stored;
        bool smaller;
        bool larger;
        QString shown;
    };
    // 14 and 24 are the ends of the range, where one button is off. 17.5 lies between them: the
    // panel shows it rounded to 18, but the stored text must stay 17.5 as long as nobody changes
    // the size.
    for (const Case& c : {Case{"14", false, true, u"14"_s}, Case{"24", true, false, u"24"_s},
                          Case{"17.5", true, true, u"18"_s}}) {
        SCOPED_TRACE(c.stored);
        preferences_.setString(ReaderOptions::kFontSizeKey, QString::fromUtf8(c.stored));
        // A new reader for each case, because the stored size is taken up on opening.
        auto screen = openReader();
        TypographySheet* sheet = openSheet(*screen);
        ASSERT_NE(sheet, nullptr);
        TypographyPanel* panel = sheet->typographyPanel();
        EXPECT_EQ(panel->smallerTarget()->isEnabled(), c.smaller);
        EXPECT_EQ(panel->largerTarget()->isEnabled(), c.larger);
        EXPECT_EQ(panel->fontSizeText(), c.shown);
        // Only buttons that should be off are tapped, so a push or a changed preference means that
        // one of them still reacts.
        if (!c.smaller)
            tap(panel->smallerTarget());
        if (!c.larger)
            tap(panel->largerTarget());
        EXPECT_TRUE(pushes().isEmpty());
        EXPECT_EQ(stored(ReaderOptions::kFontSizeKey), QString::fromUtf8(c.stored));
    }
}

TEST_F(TypographySheetTest, ALineHeightOutsideTheThreeMarksNoneUntilOneIsChosen)
{
    preferences_.setString(ReaderOptions::kLineHeightKey, u"1.7"_s);
    auto screen = openReader();
    TypographySheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    // 1.7 lies between two of the choices. Marking the nearest one would show a setting the reader
    // does not use.
    for (const double value : {1.6, 1.8, 2.0})
        EXPECT_FALSE(sheet->typographyPanel()->lineHeightTarget(value)->isCurrent()) << value;
    tap(sheet->typographyPanel()->lineHeightTarget(2.0));
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 1; }));
    EXPECT_EQ(lastPush()["lineHeight"], 2.0);
    // A whole number is stored without its decimals.
    EXPECT_EQ(stored(ReaderOptions::kLineHeightKey), u"2"_s);
    EXPECT_TRUE(sheet->typographyPanel()->lineHeightTarget(2.0)->isCurrent());
    EXPECT_FALSE(sheet->typographyPanel()->lineHeightTarget(1.8)->isCurrent());
}

TEST_F(TypographySheetTest, TappingWhatIsCurrentAppliesTheSameOptionsAgain)
{
    auto screen = openReader();
    TypographySheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    // With the key gone, only the tap can put it back, which shows that choosing the current skin
    // is saved and not skipped as no change.
    preferences_.remove(ReaderOptions::kSkinKey);
    tap(sheet->typographyPanel()->skinTarget(u"paper"_s));
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 1; }));
    EXPECT_EQ(stored(ReaderOptions::kSkinKey), u"paper"_s);
    tap(sheet->typographyPanel()->lineHeightTarget(1.8));
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 2; }));
    tap(sheet->typographyPanel()->familyTarget(ReaderFontFamily::system));
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 3; }));
    // Skin, line height and family were each tapped at their current value, so the first and the
    // third push are the same text.
    EXPECT_EQ(pushes()[0], pushes()[2]);

    // A skin that is not current, to show that the mark moves and the new background reaches the
    // page.
    tap(sheet->typographyPanel()->skinTarget(u"green"_s));
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 4; }));
    EXPECT_EQ(lastPush()["background"], "#E8F4EB");
    EXPECT_TRUE(sheet->typographyPanel()->skinTarget(u"green"_s)->isCurrent());
    EXPECT_FALSE(sheet->typographyPanel()->skinTarget(u"paper"_s)->isCurrent());
}

TEST_F(TypographySheetTest, UnderTheNightThemeTheSkinsAreLockedButTheSizeStillChanges)
{
    // The skin chosen by day. It has to come through the night theme untouched, and the end of the
    // test checks that it is still stored.
    preferences_.setString(ReaderOptions::kSkinKey, u"rice"_s);
    theme_.setTheme(PaperTheme::night);
    auto screen = openReader();
    TypographySheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    TypographyPanel* panel = sheet->typographyPanel();
    EXPECT_TRUE(panel->skinLocked());
    ASSERT_NE(panel->nightHint(), nullptr);
    EXPECT_EQ(panel->nightHint()->accessibleName(), u"App 夜间模式中 · 去「我的」切回"_s);
    // The panel marks the skin in effect, not the stored one.
    EXPECT_TRUE(panel->skinTarget(u"night"_s)->isCurrent());
    EXPECT_FALSE(panel->skinTarget(u"rice"_s)->isCurrent());
    QWidget* surface = static_cast<VaskSheetHost*>(sheet)->panel();
    const QImage drawn = surface->grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(4, drawn.height() - 4)), QColor(Qt::black));
    shots_.ofWidget(*screen, u"typography_sheet_night"_s);

    // The locked skins ignore a tap, so nothing is pushed.
    tap(panel->skinTarget(u"paper"_s));
    EXPECT_TRUE(pushes().isEmpty());
    tap(sheet->typographyPanel()->largerTarget());
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 1; }));
    EXPECT_EQ(lastPush()["fontSize"], 19);
    // The push for the new size keeps the night background, although rice is still the stored
    // skin.
    EXPECT_EQ(lastPush()["background"], "#000000");
    EXPECT_EQ(stored(ReaderOptions::kSkinKey), u"rice"_s);
    EXPECT_EQ(stored(ReaderOptions::kFontSizeKey), u"19"_s);
    EXPECT_TRUE(sheet->typographyPanel()->skinLocked());

    // The font sheet follows the application's palette, dark under the night theme.
    screen->setPalette(AppTheme::forPaperTheme(PaperTheme::night).palette());
    tap(sheet->typographyPanel()->familyTarget(ReaderFontFamily::custom));
    // fonts() has no value until the list has been read. Waiting for the sheet alone could catch
    // it still loading.
    ASSERT_TRUE(waitFor([&] {
        auto* fonts = screen->findChild<CustomFontSheet*>();
        return fonts && fonts->fonts().has_value();
    }));
    shots_.ofWidget(*screen, u"custom_font_sheet_night"_s);
}

TEST_F(TypographySheetTest, MineWithoutFontsImportsOneAndTheSerifSwitchesBack)
{
    auto screen = openReader();
    TypographySheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    tap(sheet->typographyPanel()->familyTarget(ReaderFontFamily::custom));
    CustomFontSheet* fonts = nullptr;
    ASSERT_TRUE(waitFor([&] {
        fonts = screen->findChild<CustomFontSheet*>();
        return fonts && fonts->fonts().has_value();
    }));
    // The list has been read and is empty, which is not the same as not having been read yet.
    EXPECT_TRUE(fonts->fonts()->isEmpty());
    // Choosing the custom family without any font only opens the font sheet. The family changes
    // once there is a file to use.
    EXPECT_TRUE(pushes().isEmpty());
    shots_.ofWidget(*screen, u"custom_font_sheet_empty"_s);

    // The extension in capitals shows that the import does not depend on its case.
    pick_ = pickedFont(u"My Font.TTF"_s);
    QTest::mouseClick(fonts->importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 1; }));
    // A successful import closes the font sheet by itself.
    ASSERT_TRUE(waitFor([&] { return !screen->findChild<CustomFontSheet*>(); }));
    const std::optional<QString> file = screen->appearance().options().customFontFile();
    ASSERT_TRUE(file);
    // The store names the file itself, so the test checks the form of the name here and then
    // compares the page's address and the preference with it.
    EXPECT_TRUE(CustomFontStore::isImportedFileName(*file));
    EXPECT_EQ(screen->appearance().options().fontFamily(), ReaderFontFamily::custom);
    EXPECT_EQ(lastPush()["fontFamily"], "custom");
    EXPECT_TRUE(
        QString::fromStdString(lastPush().value("customFontUrl", "")).endsWith(u"/custom/"_s + *file));
    EXPECT_EQ(stored(ReaderOptions::kFontFamilyKey), u"custom"_s);
    EXPECT_EQ(stored(ReaderOptions::kCustomFontFileKey), *file);
    ASSERT_TRUE(waitFor(
        [&] { return sheet->typographyPanel()->familyTarget(ReaderFontFamily::custom)->isCurrent(); }));

    tap(sheet->typographyPanel()->familyTarget(ReaderFontFamily::serif));
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 2; }));
    EXPECT_EQ(lastPush()["fontFamily"], "serif");
    // The font file stays in the pushed options and in the preferences while another family is in
    // use, so going back to it needs no new import.
    EXPECT_TRUE(lastPush().contains("customFontUrl"));
    EXPECT_TRUE(sheet->typographyPanel()->familyTarget(ReaderFontFamily::serif)->isCurrent());
    EXPECT_FALSE(sheet->typographyPanel()->familyTarget(ReaderFontFamily::custom)->isCurrent());
    EXPECT_EQ(stored(ReaderOptions::kCustomFontFileKey), *file);
}

TEST_F(TypographySheetTest, WithFontsMineAppliesTheNewestWhenTheStoredFileIsNoneOfThem)
{
    CustomFontStore store(readerCustomFontsFolder(home_.path()), preferences_, clock_);
    runTask(store.importFont(pickedFont(u"Older.ttf"_s)));
    // Gives the second import a later time. At the same instant neither font would be the newest.
    clock_.advance(1s);
    const CustomFontMeta newer = runTask(store.importFont(pickedFont(u"Newer.ttf"_s)));
    // Names a file that is not among the imported ones, so the stored choice can't be used and the
    // newest font takes its place.
    preferences_.setString(ReaderOptions::kCustomFontFileKey, u"zzz.ttf"_s);
    auto screen = openReader();
    TypographySheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);

    tap(sheet->typographyPanel()->familyTarget(ReaderFontFamily::custom));
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 1; }));
    // With fonts at hand the first tap applies one directly, without opening the list.
    EXPECT_EQ(screen->findChild<CustomFontSheet*>(), nullptr);
    EXPECT_EQ(screen->appearance().options().customFontFile(), newer.fileName);
    EXPECT_EQ(screen->appearance().options().fontFamily(), ReaderFontFamily::custom);
}

TEST_F(TypographySheetTest, MineWhileCurrentOpensTheFontSheetAndClosingItChangesNothing)
{
    CustomFontStore store(readerCustomFontsFolder(home_.path()), preferences_, clock_);
    runTask(store.importFont(pickedFont(u"Other Face.ttf"_s)));
    clock_.advance(1s);
    const CustomFontMeta font = runTask(store.importFont(pickedFont(u"Mine.ttf"_s)));
    // Family and file are both stored before opening, so the custom family is already current and
    // a tap on it leads to the list instead of applying a font.
    preferences_.setString(ReaderOptions::kFontFamilyKey, u"custom"_s);
    preferences_.setString(ReaderOptions::kCustomFontFileKey, font.fileName);
    auto screen = openReader();
    TypographySheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->typographyPanel()->familyTarget(ReaderFontFamily::custom)->isCurrent());

    tap(sheet->typographyPanel()->familyTarget(ReaderFontFamily::custom));
    CustomFontSheet* fonts = nullptr;
    ASSERT_TRUE(waitFor([&] {
        fonts = screen->findChild<CustomFontSheet*>();
        return fonts && fonts->fonts().has_value();
    }));
    ASSERT_EQ(fonts->fonts()->size(), 2);
    EXPECT_EQ(fonts->selected(), font.fileName);
    shots_.ofWidget(*screen, u"custom_font_sheet_list"_s);
    // Two sheets are open now. The key goes to the upper one, so only the font sheet closes and
    // the typography sheet can still be checked.
    QTest::keyClick(VaskSheetHost::topmost(screen.get()), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !screen->findChild<CustomFontSheet*>(); }));
    // Lets a late push arrive before the check that there was none.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(pushes().isEmpty());
    EXPECT_EQ(screen->appearance().options().customFontFile(), font.fileName);
    EXPECT_TRUE(sheet->typographyPanel()->familyTarget(ReaderFontFamily::custom)->isCurrent());
}

TEST_F(TypographySheetTest, ClosingTheFontSheetWithoutFontsKeepsTheFamily)
{
    auto screen = openReader();
    TypographySheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    tap(sheet->typographyPanel()->familyTarget(ReaderFontFamily::custom));
    // Waits only for the sheet, not for its list, since closing it must work in either state.
    ASSERT_TRUE(waitFor([&] { return screen->findChild<CustomFontSheet*>() != nullptr; }));
    QTest::keyClick(VaskSheetHost::topmost(screen.get()), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !screen->findChild<CustomFontSheet*>(); }));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(pushes().isEmpty());
    // Nothing was imported, so the default family stays in use and stays marked.
    EXPECT_EQ(screen->appearance().options().fontFamily(), ReaderFontFamily::system);
    EXPECT_TRUE(sheet->typographyPanel()->familyTarget(ReaderFontFamily::system)->isCurrent());
}
