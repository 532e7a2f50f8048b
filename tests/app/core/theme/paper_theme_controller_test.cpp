/*
 * Checks how PaperThemeController loads, changes and stores the paper theme, using a real
 * preferences file in a temporary home. The store holds two numbers, the current theme and the
 * last light theme, and a test seeds them, runs init() or a change, then compares the controller's
 * state, the stored values and the count of changed signals. Restarts are imitated by building a
 * second controller over the same Preferences object.
 */
#include "account/src/utils/preferences.h"
#include "app/core/theme/paper_theme_controller.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Taken from the controller, so the tests seed and read the same entries it uses.
const QString kTheme = PaperThemeController::kThemeIndexKey;
const QString kLastLight = PaperThemeController::kLastLightThemeIndexKey;

class PaperThemeControllerTest : public testing::Test {
protected:
    QString prefsPath() const { return home_.path() + u"/config/lumora/lumora.conf"_s; }

    // Must stay declared before preferences_, whose initializer calls prefsPath() and so reads
    // home_. Members are destroyed in reverse, so the folder also outlives the store.
    TempHome home_;
    Preferences preferences_{prefsPath()};
};

// What is stored (a missing value as nullopt, or raw text) and what the controller then holds.
struct StoredCase {
    const char* name;
    std::optional<QString> theme;
    std::optional<QString> lastLight;
    PaperTheme current;
    PaperTheme lastLightAfter;
    // Whether init() emits changed once. In the rows below this follows from a valid stored theme,
    // even when it equals the default, and not from the last light value alone.
    bool notifies;
};

} // namespace

TEST_F(PaperThemeControllerTest, InitReadsTheStoredChoiceAndIgnoresWhatIsOutOfRange)
{
    // The stored numbers stand for warm paper (0), pure white (1), sage green (2) and night (3).
    // The two values are judged separately: with theme 7 and last light 1, the theme stays at warm
    // paper without a signal, while the last light theme still becomes pure white.
    const StoredCase cases[] = {
        {"nothing stored", {}, {}, PaperTheme::warmPaper, PaperTheme::warmPaper, false},
        {"night with last light sage", u"3"_s, u"2"_s, PaperTheme::night, PaperTheme::sageGreen, true},
        {"current light theme wins", u"1"_s, u"2"_s, PaperTheme::pureWhite, PaperTheme::pureWhite, true},
        {"stored warm paper notifies", u"0"_s, {}, PaperTheme::warmPaper, PaperTheme::warmPaper, true},
        {"last light night ignored", {}, u"3"_s, PaperTheme::warmPaper, PaperTheme::warmPaper, false},
        {"night, last light night", u"3"_s, u"3"_s, PaperTheme::night, PaperTheme::warmPaper, true},
        {"theme 7 ignored", u"7"_s, u"1"_s, PaperTheme::warmPaper, PaperTheme::pureWhite, false},
        {"theme -1 ignored", u"-1"_s, {}, PaperTheme::warmPaper, PaperTheme::warmPaper, false},
        {"last light -1 ignored", u"3"_s, u"-1"_s, PaperTheme::night, PaperTheme::warmPaper, true},
        {"not a number", u"night"_s, u"x"_s, PaperTheme::warmPaper, PaperTheme::warmPaper, false},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store, so both entries are cleared first; otherwise a row with a
        // missing value would see the previous row's.
        preferences_.remove(kTheme);
        preferences_.remove(kLastLight);
        if (c.theme)
            preferences_.setString(kTheme, *c.theme);
        if (c.lastLight)
            preferences_.setString(kLastLight, *c.lastLight);

        PaperThemeController controller(preferences_);
        // Attached before init() runs, so a notification sent during loading is counted.
        QSignalSpy notified(&controller, &Notifier::changed);
        runTask(controller.init());

        EXPECT_EQ(controller.current(), c.current);
        EXPECT_EQ(controller.lastLight(), c.lastLightAfter);
        EXPECT_EQ(notified.count(), c.notifies ? 1 : 0);
    }
}

TEST_F(PaperThemeControllerTest, ToggleGoesToNightAndBackToTheLastLightTheme)
{
    {
        // This scope ends the first controller before the store is rewritten for the restart.
        PaperThemeController controller(preferences_);
        runTask(controller.init());
        controller.toggleNightMode();
        EXPECT_EQ(controller.current(), PaperTheme::night);
        EXPECT_EQ(preferences_.getInt(kTheme), 3);
        // Going to night writes only the current theme. The last light entry appears once a light
        // theme is set, which the second toggle does by returning to warm paper and storing 0.
        EXPECT_FALSE(preferences_.contains(kLastLight));
        controller.toggleNightMode();
        EXPECT_EQ(controller.current(), PaperTheme::warmPaper);
        EXPECT_EQ(preferences_.getInt(kLastLight), 0);
    }

    // Night with sage green as the last light theme, so the toggle after the restart must return
    // to 2 and not to the default.
    preferences_.setInt(kTheme, 3);
    preferences_.setInt(kLastLight, 2);
    PaperThemeController restarted(preferences_);
    runTask(restarted.init());
    restarted.toggleNightMode();
    EXPECT_EQ(restarted.current(), PaperTheme::sageGreen);
    EXPECT_EQ(preferences_.getInt(kTheme), 2);
}

TEST_F(PaperThemeControllerTest, ChoosingNightLeavesTheStoredLastLightTheme)
{
    PaperThemeController controller(preferences_);
    controller.setTheme(PaperTheme::pureWhite);
    controller.setTheme(PaperTheme::night);
    EXPECT_EQ(preferences_.getInt(kTheme), 3);
    // Pure white stored 1 here, and choosing night afterwards left it alone.
    EXPECT_EQ(preferences_.getInt(kLastLight), 1);

    // A later start finds the same state.
    PaperThemeController restarted(preferences_);
    runTask(restarted.init());
    EXPECT_EQ(restarted.current(), PaperTheme::night);
    restarted.toggleNightMode();
    EXPECT_EQ(restarted.current(), PaperTheme::pureWhite);
}

TEST_F(PaperThemeControllerTest, EveryChangeNotifiesBeforeItIsStored)
{
    PaperThemeController controller(preferences_);
    // What the store held at the moment of each signal; nullopt means the entry did not exist yet.
    QList<std::optional<qint64>> storedWhenNotified;
    QObject::connect(&controller, &Notifier::changed, &controller,
                     [&] { storedWhenNotified.append(preferences_.getInt(kTheme)); });

    controller.setTheme(PaperTheme::sageGreen);
    controller.setTheme(PaperTheme::night);

    ASSERT_EQ(storedWhenNotified.size(), 2);
    // The first signal finds no entry and the second finds 2, the value of the change before it.
    // Only after setTheme returns does the store hold 3.
    EXPECT_EQ(storedWhenNotified[0], std::nullopt);
    EXPECT_EQ(storedWhenNotified[1], 2);
    EXPECT_EQ(preferences_.getInt(kTheme), 3);
}

TEST_F(PaperThemeControllerTest, TheThemeAlreadyInForceWritesNothingAndNotifiesNobody)
{
    PaperThemeController controller(preferences_);
    QSignalSpy notified(&controller, &Notifier::changed);

    // Warm paper is already the controller's default, so this call must not even create the file.
    controller.setTheme(PaperTheme::warmPaper);

    EXPECT_EQ(notified.count(), 0);
    EXPECT_FALSE(QFile::exists(prefsPath()));
    controller.setTheme(PaperTheme::sageGreen);
    // With the file gone, a write by the repeated call below would bring it back and be noticed.
    ASSERT_TRUE(QFile::remove(prefsPath()));
    controller.setTheme(PaperTheme::sageGreen);
    EXPECT_EQ(notified.count(), 1);
    EXPECT_FALSE(QFile::exists(prefsPath()));
}

TEST_F(PaperThemeControllerTest, AStoreThatCannotBeWrittenKeepsTheChangeForTheRun)
{
    // A folder where the file should be: every write fails.
    const QString blocked = home_.makeFolder(u"blocked/lumora.conf"_s);
    // This store replaces the fixture's own, whose path can be written.
    Preferences unwritable(blocked);
    PaperThemeController controller(unwritable);
    QSignalSpy notified(&controller, &Notifier::changed);

    controller.setTheme(PaperTheme::sageGreen);
    controller.setTheme(PaperTheme::night);
    // Night returns to sage green although nothing could be stored, so the last light theme must
    // also be kept in memory.
    controller.toggleNightMode();

    EXPECT_EQ(controller.current(), PaperTheme::sageGreen);
    // One signal for each of the three changes, in spite of the failed writes.
    EXPECT_EQ(notified.count(), 3);
}
