/*
 * Checks the per-user temporary folder in its three starting states: absent, present but open to
 * others, and taken by a symbolic link. The first two must end in a folder with mode 0700, the
 * last in an empty path.
 */
#include "account/src/utils/app_temp_directory.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// lstat() looks at the name itself and does not follow a link; the mask leaves out the file type
// bits.
mode_t permissions(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

QString expectedPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + u"/lumora-"_s +
           QString::number(::getuid());
}

} // namespace

TEST(AppTempDirectoryTest, CreatesAFolderOnlyThisUserCanEnter)
{
    TempHome home;
    const QString path = AppTempDirectory::path();
    EXPECT_EQ(path, expectedPath());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(permissions(path), 0700u);
    // A second call finds the folder already there and must accept it.
    EXPECT_EQ(AppTempDirectory::path(), path);
}

TEST(AppTempDirectoryTest, TightensAnExistingFolderThatOthersCouldRead)
{
    TempHome home;
    QDir().mkpath(expectedPath());
    ::chmod(QFile::encodeName(expectedPath()).constData(), 0755);
    EXPECT_EQ(AppTempDirectory::path(), expectedPath());
    EXPECT_EQ(permissions(expectedPath()), 0700u);
}

TEST(AppTempDirectoryTest, RefusesALinkPlantedAtItsName)
{
    TempHome home;
    const QString elsewhere = home.makeFolder(u"elsewhere"_s);
    // The link leads to a real folder, so a check that followed links would accept it.
    ASSERT_TRUE(QFile::link(elsewhere, expectedPath()));
    EXPECT_TRUE(AppTempDirectory::path().isEmpty());
}
