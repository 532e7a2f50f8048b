/*
 * Tests where the data folder is placed and which article ids may become folder names inside it.
 * The options replace the platform, the build kind and the parent folder, so both desktop and
 * other layouts can be checked on one machine, under a temporary home. Resolving also creates the
 * folder, so most cases look at the disk as well as at the returned path.
 */
#include "app/core/platform/app_storage_paths.h"
#include "app/core/platform/build_info.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct DesktopCase {
    const char* name;
    bool debug;
    const char* folder;
};

class DesktopDataDirectoryTest : public testing::TestWithParam<DesktopCase> {};

} // namespace

TEST_P(DesktopDataDirectoryTest, IsAFolderOfTheSupportDirectoryCreatedWhenMissing)
{
    TempHome home;
    // The test makes neither of these two levels, so resolving has to create the missing parents
    // along with the folder itself.
    const QString support = home.path() + u"/support/nested"_s;
    const QString dir = runTask(AppStoragePaths::resolveDataDirectory(
        {.isDesktopOverride = true, .isDebugOverride = GetParam().debug, .supportDirResolver = [&] {
             return support;
         }}));

    EXPECT_EQ(dir, support + u'/' + QString::fromUtf8(GetParam().folder));
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

// The name of each case becomes the end of the test's name, where gtest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(BuildKinds, DesktopDataDirectoryTest,
                         testing::Values(DesktopCase{"Release", false, "Lumora"},
                                         DesktopCase{"Debug", true, "Lumora-Debug"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppStoragePathsTest, DefaultsToTheAppDataFolderOfThisBuild)
{
    TempHome home;
    const QString dir = runTask(AppStoragePaths::resolveDataDirectory());
    // The expected path is computed for the kind of build under test, so the case holds in a debug
    // and in a release build.
    EXPECT_EQ(dir, AppStoragePaths::desktopDataPath(home.appDataPath(), BuildInfo::isDebugBuild()));
    // Guards the temporary home: without it the test could create folders in the real user's data
    // directory.
    EXPECT_TRUE(dir.startsWith(home.path()));
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST(AppStoragePathsTest, OffTheDesktopUsesTheDocumentsFolderItself)
{
    TempHome home;
    const QString documents = home.path() + u"/Documents"_s;
    const QString dir = runTask(
        AppStoragePaths::resolveDataDirectory({.isDesktopOverride = false, .documentsDirResolver = [&] {
                                                   return documents;
                                               }}));
    EXPECT_EQ(dir, documents);
    EXPECT_TRUE(QFileInfo(documents).isDir());
}

TEST(AppStoragePathsTest, ResolvesAfreshAndRecreatesADeletedFolder)
{
    TempHome home;
    // The resolver captures `home` by reference, so the options may not outlive it. They are
    // reused for all the calls below, so a changed result could not come from changed input.
    const DataDirectoryOptions options{
        .isDesktopOverride = true, .isDebugOverride = false, .supportDirResolver = [&] {
            return home.path();
        }};
    const QString first = runTask(AppStoragePaths::resolveDataDirectory(options));
    // A file inside the folder tells an existing folder that was kept from one that was deleted
    // and made again, which the path alone can't show.
    QFile marker(first + u"/marker"_s);
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    EXPECT_EQ(runTask(AppStoragePaths::resolveDataDirectory(options)), first);
    EXPECT_TRUE(marker.exists()) << "a second call must not recreate an existing folder";

    ASSERT_TRUE(QDir(first).removeRecursively());
    EXPECT_EQ(runTask(AppStoragePaths::resolveDataDirectory(options)), first);
    EXPECT_TRUE(QFileInfo(first).isDir());
}

TEST(AppStoragePathsTest, FailsWhenTheFolderCannotBeMade)
{
    TempHome home;
    // A regular file stands where the support directory should be. No folder can be created below
    // a file, so this fails whatever the permissions and whichever build's folder name is used.
    QFile blocker(home.path() + u"/file"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(runTask(AppStoragePaths::resolveDataDirectory({.isDesktopOverride = true,
                                                                .supportDirResolver =
                                                                    [&] {
                                                                        return blocker.fileName();
                                                                    }})),
                 std::runtime_error);
}

TEST(AppStoragePathsTest, ArticleFoldersAcceptOnlyIdsThatStayInsideArticles)
{
    const QString data = u"/data/Lumora"_s;
    EXPECT_EQ(AppStoragePaths::articleDirectory(data, u"1718000000000"_s),
              u"/data/Lumora/articles/1718000000000"_s);
    EXPECT_EQ(AppStoragePaths::articleDirectory(data, u"guide-lumora_1.v2"_s),
              u"/data/Lumora/articles/guide-lumora_1.v2"_s);
    // Each id is refused for its own reason: empty, a dot name, a separator of either kind, a
    // space, or letters outside ASCII. The last is 129 digits, which are accepted characters, so
    // only the length can rule it out.
    for (const QString& bad : {u""_s, u"."_s, u".."_s, u"../x"_s, u"a/b"_s, u"a\\b"_s, u"/etc"_s, u"a b"_s,
                               u"文章"_s, QString(129, u'1')})
        EXPECT_FALSE(AppStoragePaths::articleDirectory(data, bad).has_value()) << bad.toStdString();
}
