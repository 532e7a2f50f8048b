/*
 * Checks a preferences store kept in a file from three sides: through its getters, through a
 * second store opened on the same path, and through the raw bytes on disk. Every test builds its
 * store over the path that the fixture's temporary home gives. The fixture is made anew for each
 * test, so no test depends on what another one wrote.
 */
#include "account/src/utils/preferences.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PreferencesTest : public testing::Test {
protected:
    QString filePath() const { return home_.path() + u"/config/lumora/lumora.conf"_s; }

    TempHome home_;
};

} // namespace

TEST_F(PreferencesTest, ValuesRoundTripThroughTheFileKeepingTheirKind)
{
    // Each text holds something that a plain-text settings format could mangle: nothing at all, a
    // comma, a leading @, characters outside ASCII, braces and quotes, a line break, a semicolon.
    const QList<QString> texts = {u""_s,
                                  u"plain"_s,
                                  u"a, b"_s,
                                  u"@at start"_s,
                                  u"中文 text"_s,
                                  u"{\"json\":[1,2]}"_s,
                                  u"line\nbreak"_s,
                                  u"semi;colon \"quoted\""_s};
    // An empty list and a list of one empty string must come back different, a single entry must
    // stay a list, and "b, c" must stay one entry.
    const QList<QStringList> lists = {{}, {u""_s}, {u"one"_s}, {u"a"_s, u"b, c"_s}, {u""_s, u""_s}};
    {
        // The block ends this store before the file is looked at and opened again.
        Preferences preferences(filePath());
        for (int i = 0; i < texts.size(); ++i)
            preferences.setString(u"text_%1"_s.arg(i), texts[i]);
        for (int i = 0; i < lists.size(); ++i)
            preferences.setStringList(u"list_%1"_s.arg(i), lists[i]);
        preferences.setBool(u"flag_on"_s, true);
        preferences.setBool(u"flag_off"_s, false);
        preferences.setInt(u"count"_s, -42);
        // This is above 2,147,483,647, so it comes back right only if integers keep more than 32
        // bits.
        preferences.setInt(u"big"_s, 1'700'000'000'000);
    }
    ASSERT_TRUE(QFileInfo::exists(filePath()));

    // A second store over the same file, as after a restart.
    Preferences reopened(filePath());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(reopened.getString(u"text_%1"_s.arg(i)), texts[i]) << i;
    for (int i = 0; i < lists.size(); ++i)
        EXPECT_EQ(reopened.getStringList(u"list_%1"_s.arg(i)), lists[i]) << i;
    EXPECT_EQ(reopened.getBool(u"flag_on"_s), true);
    // An absent value does not equal false, so this also proves that a stored false is found.
    EXPECT_EQ(reopened.getBool(u"flag_off"_s), false);
    EXPECT_EQ(reopened.getInt(u"count"_s), -42);
    EXPECT_EQ(reopened.getInt(u"big"_s), 1'700'000'000'000);
}

TEST_F(PreferencesTest, MissingKeysAndValuesOfAnotherKindReadAsAbsent)
{
    Preferences preferences(filePath());
    preferences.setString(u"word"_s, u"hello"_s);
    preferences.setStringList(u"pair"_s, {u"a"_s, u"b"_s});

    EXPECT_FALSE(preferences.getString(u"missing"_s));
    EXPECT_FALSE(preferences.getBool(u"missing"_s));
    EXPECT_FALSE(preferences.getInt(u"missing"_s));
    EXPECT_FALSE(preferences.getStringList(u"missing"_s));
    // "hello" must read as no value at all, not as false here or as 0 below.
    EXPECT_FALSE(preferences.getBool(u"word"_s));
    EXPECT_FALSE(preferences.getInt(u"word"_s));
    EXPECT_FALSE(preferences.getString(u"pair"_s));
}

TEST_F(PreferencesTest, RemovedKeysAreGoneFromTheFile)
{
    Preferences preferences(filePath());
    preferences.setString(u"tovani_account_device_id"_s, u"abc"_s);
    preferences.remove(u"tovani_account_device_id"_s);

    EXPECT_FALSE(preferences.contains(u"tovani_account_device_id"_s));
    QFile file(filePath());
    // The store is still alive here, so the removal has to be on disk when remove returns. The
    // file itself must remain, even without its one key.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("tovani_account_device_id"));
}

TEST_F(PreferencesTest, AWriteThatCannotReachTheFileThrows)
{
    // A folder where the file should be: the store cannot be written.
    QDir().mkpath(filePath());
    // Building the store over a folder must not throw; only the write is expected to.
    Preferences preferences(filePath());
    EXPECT_THROW(preferences.setString(u"key"_s, u"value"_s), std::runtime_error);
}
