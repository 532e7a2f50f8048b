#pragma once

#include "account/src/utils/preferences.h"
#include "app/features/reader/options/custom_font_store.h"
#include "tests/app/features/library/library_test_support.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

// Debian's fonts-dejavu-core: a TrueType font for the tests to import.
inline const QString kTestFontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// A custom font store over a folder of the test's home, its own preferences and a clock standing
// at 2025-01-01 00:00:00 UTC, with a started log. Picked files are written under "picked/".
class CustomFontTest : public testing::Test, public LoggedTest {
protected:
    CustomFontTest() { startLog(clock_); }

    static QByteArray fontBytes()
    {
        QFile font(kTestFontFile);
        return font.open(QIODevice::ReadOnly) ? font.readAll() : QByteArray();
    }

    QString fontsFolder() const { return home_.path() + QStringLiteral("/support/reader/fonts/custom"); }

    // A file the user could pick, holding a real TrueType font unless `bytes` says otherwise.
    QString picked(const QString& name, const QByteArray& bytes = fontBytes()) const
    {
        const QString folder = home_.makeFolder(QStringLiteral("picked"));
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QStringList folderFiles() const { return QDir(fontsFolder()).entryList(QDir::Files, QDir::Name); }

    void storeList(const QString& json) { preferences_.setString(CustomFontStore::kListKey, json); }

    TempHome home_;
    FakeClock clock_{QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc())};
    Preferences preferences_{home_.path() + QStringLiteral("/config/lumora.conf")};
    CustomFontStore store_{fontsFolder(), preferences_, clock_};
};
