#include "app/app_services.h"
#include "app/content_app.h"
#include "app/core/app_shutdown.h"
#include "app/core/database/app_database.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/core/startup_ready.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/ui/library_error_view.h"
#include "tests/app/app_services_setup.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/app/features/desktop/snapshot_reads.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPropertyAnimation>
#include <functional>
#include <gtest/gtest.h>

// The root over the app's own services in a fresh home. Its start-up chores end before the library
// goes, and the library goes the app's own way out.
class ContentAppTest : public testing::Test {
protected:
    ~ContentAppTest() override
    {
        waitFor([this] { return !root_->shell() || root_->shell()->startupReady()->isReady(); });
        root_.reset();
        AppShutdown::run(nullptr, services_.database());
    }

    TempHome home_;
    FakeClock clock_;
    AppServices services_{appServicesSetupFor(home_, clock_)};
    AccountContainerForTest account_{services_};
    std::unique_ptr<ContentApp> root_ = std::make_unique<ContentApp>(contentAppFor(services_, account_));
};

TEST_F(ContentAppTest, RecoloursTheWholeWindowWithThePaperThemeInForce)
{
    PaperThemeController& themes = services_.themes();
    ContentApp& root = *root_;
    root.resize(400, 300);

    for (const PaperTheme theme : {PaperTheme::night, PaperTheme::sageGreen, PaperTheme::warmPaper}) {
        themes.setTheme(theme);
        const QColor page = paperThemeData(theme).page;
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), page) << paperThemeIndex(theme);
        const QImage shown = root.grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.rect().center()), page) << paperThemeIndex(theme);
    }
}

TEST_F(ContentAppTest, AThemeChangeOnScreenBlendsOverTwoHundredMilliseconds)
{
    PaperThemeController& themes = services_.themes();
    themes.setTheme(PaperTheme::warmPaper);
    ContentApp& root = *root_;
    root.resize(400, 300);
    root.show();

    themes.setTheme(PaperTheme::night);
    // The cover is the root's own child; the screens inside have labels of their own.
    const auto covers = [&root] {
        return root.findChildren<QLabel*>(QStringLiteral("themeChangeCover")).size();
    };
    EXPECT_EQ(covers(), 1) << "the old colours lie over the new ones while they fade";
    const auto* fade = root.findChild<QPropertyAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 200);
    EXPECT_TRUE(waitFor([&] { return covers() == 0; }, std::chrono::seconds(10), "the fade to end"))
        << "gone once the 200 ms fade is over";
    const QImage shown = root.grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), paperThemeData(PaperTheme::night).page);
    themes.setTheme(PaperTheme::warmPaper);
}

namespace {

using namespace Qt::StringLiterals;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What a library folder looks like on disk: each file's bytes by relative path, folders as such.
QMap<QString, QByteArray> snapshotOf(const QString& path)
{
    QMap<QString, QByteArray> shot;
    const QFileInfo top(path);
    if (top.isFile()) {
        shot[u"."_s] = bytesOf(path);
        return shot;
    }
    shot[u"."_s] = top.isDir() ? "<folder>" : "<missing>";
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        shot[QDir(path).relativeFilePath(entry.filePath())] =
            entry.isDir() ? "<folder>" : bytesOf(entry.filePath());
    }
    return shot;
}

// The application root over a library in a fresh home, started as the app starts it: the database
// opens its file in the data folder at its first statement, the shell runs its start-up wiring and
// shows the workspace in a window.
class LibraryStartTest : public testing::Test, public LoggedTest {
protected:
    LibraryStartTest() { startLog(clock_); }
    ~LibraryStartTest() override
    {
        root_.reset();
        waitUntilLibraryIdle();
    }

    // What the root started against the library ends before the library goes: the start-up
    // wiring (it sets the shell ready, or logs why it failed) and the workspace's reloads.
    void waitUntilLibraryIdle()
    {
        waitFor(
            [this] {
                if (wiringEnded_)
                    return true;
                for (const auto& record : records()) {
                    if (record.value("tag", "") == "AppShell" &&
                        record.value("message", "") == "startup wiring failed")
                        return true;
                }
                return false;
            },
            std::chrono::seconds(10), "the start-up wiring to end");
        reads_.waitUntilEnded();
    }

    QString dataDir() { return runTask(AppStoragePaths::resolveDataDirectory()); }
    QString databaseFile() { return QDir(dataDir()).filePath(AppStoragePaths::kDatabaseFileName); }

    // The app's services over `home`, and the root over them; the workspace's library reads are
    // counted so that a test can wait for them to end.
    ContentApp& start(const TempHome& home)
    {
        services_ = std::make_unique<AppServices>(appServicesSetupFor(home, clock_));
        account_ = std::make_unique<AccountContainerForTest>(*services_);
        ContentAppServices services = contentAppFor(*services_, *account_);
        services.shell.makeWorkspace = [this](StartupReady* ready, DesktopLayoutMode mode, QWidget* parent) {
            DesktopWorkspaceDeps deps = services_->workspace();
            deps.loadSnapshot = reads_.counting([this](DesktopNavSection section) {
                return loadDesktopLibrarySnapshot(services_->articles(), services_->collections(),
                                                  std::move(section));
            });
            wiringEnded_ = ready->isReady();
            QObject::connect(ready, &StartupReady::ready, ready, [this] { wiringEnded_ = true; });
            return new DesktopWorkspaceShell(ready, mode, std::move(deps), parent);
        };
        wiringEnded_ = false;
        root_ = std::make_unique<ContentApp>(std::move(services));
        root_->resize(1280, 820);
        root_->show();
        return *root_;
    }

    TempHome home_;
    FakeClock clock_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<AccountContainerForTest> account_;
    std::unique_ptr<ContentApp> root_;
    SnapshotReads reads_;
    bool wiringEnded_ = false;
};

TEST_F(LibraryStartTest, AHealthyLibraryOpensIntoTheShell)
{
    ContentApp& root = start(home_);
    ASSERT_TRUE(waitFor([&] { return root.shell() && root.shell()->startupReady()->isReady(); }));
    // The workspace has read the library, and the root's own check of it has answered.
    ASSERT_TRUE(waitFor([&] {
        return root.shell() && root.shell()->workspace() && !root.shell()->workspace()->state().loading();
    }));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(root.libraryError(), nullptr);
    ASSERT_NE(root.shell(), nullptr);
    EXPECT_TRUE(root.shell()->isVisible());
    EXPECT_FALSE(runTask(services_->articles().list()).isEmpty()) << "the guide went into the new library";
}

// The library file was emptied while its article folders stayed: the library opens, and a notice
// says what happened and where the backups are restored.
TEST_F(LibraryStartTest, AnEmptiedLibraryIsToldAtStartWithTheWayOut)
{
    for (const QString& id : {u"1700000000001"_s, u"1700000000002"_s, u"1700000000003"_s}) {
        const QString folder = QDir(dataDir()).filePath(u"articles/"_s + id);
        ASSERT_TRUE(QDir().mkpath(folder));
        writeBytes(folder + u"/content.md"_s, "# 正文\n");
    }
    writeBytes(databaseFile(), QByteArray());

    ContentApp& root = start(home_);
    QDialog* notice = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            notice = root.findChild<QDialog*>(u"confirmDialog"_s);
            return notice != nullptr;
        },
        std::chrono::seconds(20), "the notice"));
    QStringList texts;
    for (const QLabel* label : notice->findChildren<QLabel*>())
        texts << label->text();
    const QString shown = texts.join(u'\n');
    EXPECT_TRUE(shown.contains(u"文章库出了问题"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"文章文件夹里"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"「我的 › 导出、备份与恢复」从备份恢复"_s)) << shown.toStdString();
    EXPECT_EQ(root.libraryError(), nullptr) << "the library stays open, so a backup can be restored";
    notice->reject();
    ASSERT_TRUE(waitFor([&] { return root.shell() && root.shell()->startupReady()->isReady(); }));
}

// Each unreadable library: the error screen takes the shell's place, names the folder, the file
// stays byte for byte as it was, and the log says why.
TEST_F(LibraryStartTest, AnUnreadableLibraryShowsTheErrorScreenAndIsLeftAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(const QString& file)> make;
        QString cause;
    };
    const auto realLibrary = [this](const QString& file) {
        AppDatabase database(DatabaseConnection::atPath(file), clock_);
        runTask(database.open());
        runTask(
            database.insert(database.articles(), ArticlesCompanion::insert(u"1700000000001"_s, u"一篇文章"_s,
                                                                           u"generic"_s, 1'700'000'000'001)));
    };
    const std::vector<Case> cases = {
        {"garbage bytes",
         [](const QString& file) {
             writeBytes(file, QByteArray("这不是数据库 not a database ").repeated(300));
         },
         u"已损坏或不完整"_s},
        {"truncated library",
         [&](const QString& file) {
             realLibrary(file);
             const QByteArray whole = bytesOf(file);
             ASSERT_GT(whole.size(), 8192);
             writeBytes(file, whole.left(whole.size() / 2));
         },
         u"已损坏或不完整"_s},
        {"a folder in the file's place",
         [](const QString& file) {
             ASSERT_TRUE(QDir().mkpath(file));
             writeBytes(file + u"/keep.txt"_s, "mine");
         },
         u"无法打开或读写"_s},
        {"a schema that fails to upgrade",
         [](const QString& file) {
             // Version 4 says content_synced is still to be added, but the table has it already.
             RawSqlite raw(file);
             raw.exec(u"CREATE TABLE articles (id TEXT NOT NULL, title TEXT NOT NULL, content_synced INTEGER "
                      u"NOT NULL DEFAULT 0, PRIMARY KEY (id))"_s);
             raw.exec(u"INSERT INTO articles (id, title) VALUES ('1', '旧文章')"_s);
             raw.exec(u"PRAGMA user_version = 4"_s);
         },
         u"无法升级"_s},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome caseHome;
        startLog(clock_);
        const QString file = databaseFile();
        c.make(file);
        const QMap<QString, QByteArray> before = snapshotOf(file);

        ContentApp& root = start(caseHome);
        ASSERT_TRUE(waitFor([&] { return root.libraryError() != nullptr; }));
        // The error screen is shown, and the shell deleted, from the event loop.
        ASSERT_TRUE(waitForPostedEvents());
        EXPECT_EQ(root.shell(), nullptr) << "no empty list, no spinner: the shell is gone";
        EXPECT_TRUE(root.libraryError()->isVisible());
        const QString shown = root.libraryError()->shownText();
        EXPECT_TRUE(shown.contains(u"文章库无法打开"_s)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.cause)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(dataDir()))) << shown.toStdString();

        EXPECT_EQ(snapshotOf(file), before) << "the library is left byte for byte as it was";

        bool logged = false;
        for (const auto& record : records()) {
            logged =
                logged || (record.value("tag", "") == "ContentApp" && record.value("type", "") == "error" &&
                           QString::fromStdString(record.value("message", "")).contains(file));
        }
        EXPECT_TRUE(logged) << "the log names the file that could not be opened";

        root_.reset();
        waitUntilLibraryIdle();
        services_.reset();
    }
}

} // namespace
