// The backup settings screen over a real library and a real backup folder: choosing a folder, the
// status and the timeline, a manual snapshot, a restore through the preview with its progress, bad
// snapshots, and turning the backup off; pictures in warm paper and night when
// LUMORA_SCREENSHOT_DIR names a folder (run under xvfb-run with xcb).

#include "account/src/utils/app_temp_directory.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/export/auto_backup/backup_labels.h"
#include "app/features/export/auto_backup/backup_service.h"
#include "app/features/export/auto_backup/backup_settings_screen.h"
#include "app/features/export/auto_backup/snapshot_codec.h"
#include "app/features/export/backup_restore/import_service.h"
#include "app/features/export/export_service.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The cases sit on both sides of each step: 59 seconds is still the just-now label and 60 seconds
// is 1 minute, 59 minutes stays in minutes and 60 becomes 1 hour. 23 hours 59 minutes is cut down
// to 23 hours, and from 24 hours on the label is the plain date.
TEST(BackupLabelsTest, LastLabelsByTimePassed)
{
    const QDateTime now(QDate(2026, 1, 15), QTime(10, 0));
    const std::vector<std::pair<std::optional<QDateTime>, QString>> cases = {
        {std::nullopt, u"尚未备份"_s},
        {now, u"刚刚"_s},
        {now.addSecs(-59), u"刚刚"_s},
        {now.addSecs(-60), u"1 分钟前"_s},
        {now.addSecs(-59 * 60), u"59 分钟前"_s},
        {now.addSecs(-60 * 60), u"1 小时前"_s},
        {now.addSecs(-(23 * 60 + 59) * 60), u"23 小时前"_s},
        {now.addSecs(-24 * 3600), u"2026-01-14"_s},
        {QDateTime(QDate(2025, 3, 4), QTime(8, 0)), u"2025-03-04"_s},
    };
    for (const auto& [last, label] : cases)
        EXPECT_EQ(backup_labels::lastLabel(last, now), label) << label.toStdString();
}

// The label is read from the digits of the name, and a suffix such as _2 is dropped. A name that
// does not fit, like the one whose date has only seven digits, comes back whole.
TEST(BackupLabelsTest, TimeLabelsFromNamesAndNamesWithoutThePattern)
{
    EXPECT_EQ(backup_labels::timeLabel(u"lm_backup_20250314_093005.json.gz"_s), u"2025-03-14 09:30:05"_s);
    EXPECT_EQ(backup_labels::timeLabel(u"lm_backup_20250314_093005_2.json.gz"_s), u"2025-03-14 09:30:05"_s);
    EXPECT_EQ(backup_labels::timeLabel(u"lm_backup_手动.json.gz"_s), u"lm_backup_手动.json.gz"_s);
    EXPECT_EQ(backup_labels::timeLabel(u"lm_backup_2025031_093005.json.gz"_s),
              u"lm_backup_2025031_093005.json.gz"_s);
}

class BackupSettingsScreenTest : public RepositoryTest {
protected:
    // These two rows are the whole library, which is why the tests expect 2 previewed payloads and
    // restore counts that add up to 2.
    BackupSettingsScreenTest()
    {
        insert(liveRow(u"a1"_s));
        insert(liveRow(u"a2"_s));
        window_.resize(760, 760);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        window_.show();
    }

    // The screens hold pointers to the members below, so they go first. The waits then let running
    // work finish while the services and the database still exist.
    ~BackupSettingsScreenTest() override
    {
        qDeleteAll(window_.findChildren<BackupSettingsScreen*>());
        waitForBackgroundWork();
        database_->drain(std::chrono::seconds(10));
    }

    // Returns once the screen has finished loading. The layout makes the window its parent, and an
    // earlier screen is not removed, so a test that wants a fresh one deletes the old one first.
    BackupSettingsScreen* openScreen()
    {
        // Applied at every opening, so a theme set on theme_ beforehand is the one the screen is
        // drawn in.
        AppTheme::forPaperTheme(theme_.current()).applyTo(*qApp);
        auto* screen = new BackupSettingsScreen({
            .theme = &theme_,
            .toast = &toast_,
            .backups = &backups_,
            .imports = &imports_,
            .clock = &clock_,
            .pickDirectory = [this](QWidget*) -> std::optional<BackupDirectoryChoice> {
                // An empty picked_ plays the user cancelling the picker.
                if (picked_.isEmpty())
                    return std::nullopt;
                return BackupDirectoryChoice{u"path"_s, picked_};
            },
            .testWritable = [](QString handle) { return testBackupWritable(std::move(handle), nullptr); },
            .confirmRestore = [this](QWidget*, ImportPreview preview) -> QCoro::Task<bool> {
                // Stays at -1 until a preview is asked for, so a test can tell that a bad snapshot
                // never got this far.
                previewed_ = preview.payloads.size();
                // The blocking job is queued before the answer is given, so it stands ahead of
                // whatever the restore sends to the database.
                if (holdRestore_)
                    holdDatabase();
                // Read when the question is asked, so a test can change confirm_ between two
                // restores on the same screen.
                co_return std::as_const(confirm_);
            },
            .confirmDisable = [this](QWidget*) -> QCoro::Task<bool> { co_return std::as_const(stop_); },
        });
        window_.layout()->addWidget(screen);
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }

    // Gone from the library without a trace, so a restore adds it again.
    void forgetArticle(const QString& id)
    {
        // The id goes into the SQL text as it is, so it must not contain a quote.
        const QString sql = u"DELETE FROM articles WHERE id = '"_s + id + u"'"_s;
        await(database_->execute(sql));
    }

    // The worker runs one job at a time: the restore's statements wait behind this one.
    void holdDatabase()
    {
        // The job keeps its own copy of the shared future and blocks the database worker until
        // releaseDatabase. The task is kept in held_, whose having a value also tells a test that
        // the confirmation was reached.
        held_ = database_->run([released = released_](DbSession&) {
            released.wait();
            return 0;
        });
    }
    void releaseDatabase()
    {
        // The promise is fulfilled before the task is awaited; the other way round would wait for
        // a job that cannot end. A promise can be fulfilled only once, so a test can hold the
        // database one time.
        release_.set_value();
        runTask(std::move(*held_));
    }

    QString toastText() const
    {
        // Empty when no toast is up, which the tests use to show that an action ended without a
        // message.
        return toast_.visibleToast() ? toast_.visibleToast()->accessibleName() : QString();
    }
    bool waitForToast(const QString& text)
    {
        return waitFor([&] { return toastText() == text; });
    }
    QStringList snapshotFolders() const
    {
        // Lists the working copies of snapshots in the temp directory; an empty list means that a
        // restore has cleaned up after itself.
        return QDir(AppTempDirectory::path()).entryList({u"lm_snapshot_*"_s}, QDir::Dirs);
    }
    // Intro, timeline and a restore held at its start, in the theme in force.
    void shootAll(const QString& theme);

    // Members are destroyed in reverse order: window_ goes before the services its screens use,
    // and backups_ goes before the exports_ it was built on.
    PaperThemeController theme_{preferences_};
    AppToast toast_{clock_};
    ExportService exports_{repository_, *database_, preferences_, clock_};
    ImportService imports_{repository_, *database_, preferences_, clock_};
    BackupService backups_{exports_, preferences_, clock_};
    QWidget window_;
    // Only a path. Nothing in the fixture makes the folder, so choosing it also shows that the
    // backup can start without one.
    QString folder_ = home_.path() + u"/Lumora备份"_s;
    QString picked_;
    bool confirm_ = true;
    bool stop_ = true;
    bool holdRestore_ = false;
    qsizetype previewed_ = -1;
    std::promise<void> release_;
    // Must be declared after release_, which its initialiser reads. It is shared so that the job
    // can hold a copy.
    std::shared_future<void> released_ = release_.get_future().share();
    std::optional<QCoro::Task<int>> held_;
    Screenshots shots_{std::chrono::milliseconds(500)};
};

// The picker is used three times: cancelled, then with a folder that cannot be written, then with
// a good one. Only the last may change the settings.
TEST_F(BackupSettingsScreenTest, ChoosingAFolderTurnsTheBackupOnWithOneSnapshot)
{
    BackupSettingsScreen* screen = openScreen();
    EXPECT_FALSE(screen->isConfigured());
    ASSERT_NE(screen->button(u"选择备份文件夹"_s), nullptr);

    screen->button(u"选择备份文件夹"_s)->click();
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    EXPECT_FALSE(screen->isConfigured()) << "a cancelled picker changes nothing";
    EXPECT_EQ(toastText(), QString());

    // A plain file cannot have a folder inside it, so this path fails for every user, even for
    // root, whom permission bits would not stop.
    const QString blocked = home_.path() + u"/a-file"_s;
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    picked_ = blocked + u"/inside"_s;
    screen->button(u"选择备份文件夹"_s)->click();
    ASSERT_TRUE(waitForToast(u"该目录不可写，请换一个文件夹"_s));
    // The toast does not prove that the screen has settled. The button has to be there again
    // before it is clicked through its pointer.
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy() && screen->button(u"选择备份文件夹"_s); }));
    EXPECT_FALSE(screen->isConfigured());

    picked_ = folder_;
    screen->button(u"选择备份文件夹"_s)->click();
    ASSERT_TRUE(waitForToast(u"自动备份已开启，快照将保存在所选文件夹"_s));
    ASSERT_TRUE(waitFor([&] { return screen->isConfigured() && !screen->isBusy(); }));
    EXPECT_EQ(screen->statusLine(), u"最近备份：刚刚 · 快照 1/30 份"_s);
    ASSERT_EQ(screen->snapshots().size(), 1);
    // The name is made from the test clock: 2026-01-15 10:00:00 gives 20260115_100000.
    EXPECT_EQ(screen->selected(), u"lm_backup_20260115_100000.json.gz"_s);
    ASSERT_NE(screen->restoreButton(), nullptr);
    EXPECT_TRUE(screen->restoreButton()->isEnabled());

    // Names go down to the second, so the clock has to move for the next snapshot to get a time of
    // its own, here 100002.
    clock_.advance(2s);
    screen->button(u"立即备份"_s)->click();
    ASSERT_TRUE(waitForToast(u"已备份"_s));
    ASSERT_TRUE(waitFor([&] { return screen->snapshots().size() == 2 && !screen->isBusy(); }));
    EXPECT_EQ(screen->selected(), u"lm_backup_20260115_100002.json.gz"_s) << "the newest is selected";
}

TEST_F(BackupSettingsScreenTest, TheStatusCountsEveryListedFileAndOddNamesAreListedAsTheyAre)
{
    QDir().mkpath(folder_);
    // One file a day from 2025-11-01 to 2025-12-04 makes 34, and the odd one below makes 35. That
    // is more than the 30 in the status line, and the count must not be cut down to it.
    for (int day = 0; day < 34; ++day) {
        QFile file(folder_ + u"/lm_backup_"_s + QDate(2025, 11, 1).addDays(day).toString(u"yyyyMMdd"_s) +
                   u"_080000.json.gz"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1536, 'x'));
    }
    QFile odd(folder_ + u"/lm_backup_我的.json.gz"_s);
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.close();
    // The settings are written directly because configure would add a snapshot of its own and
    // change the count.
    preferences_.setString(u"backup_dir_handle"_s, folder_);
    preferences_.setString(u"backup_dir_flavor"_s, u"path"_s);
    preferences_.setInt(u"backup_last_at"_s, clock_.now().addSecs(-59 * 60).toMSecsSinceEpoch());

    BackupSettingsScreen* screen = openScreen();
    EXPECT_EQ(screen->statusLine(), u"最近备份：59 分钟前 · 快照 35/30 份"_s);
    // The odd name is listed ahead of the dated ones. The last entry is therefore a dated file of
    // 1536 bytes, and its 1.5 KB is shown as 2 KB.
    EXPECT_EQ(screen->snapshots().first().name, u"lm_backup_我的.json.gz"_s);
    EXPECT_EQ(screen->snapshots().last().sizeLabel(), u"2 KB"_s);
    bool oddShown = false;
    // Looks through the labels on the screen and not just the list behind them, to show that the
    // name is really drawn.
    for (QLabel* label : screen->findChildren<QLabel*>())
        oddShown = oddShown || label->text() == u"lm_backup_我的.json.gz"_s;
    EXPECT_TRUE(oddShown);
}

TEST_F(BackupSettingsScreenTest, ARestoreGoesThroughThePreviewWithProgressAndCleansUp)
{
    // Configuring writes the first snapshot, so it has to come before a2 is removed: the snapshot
    // holds two articles and the library then holds one.
    await(backups_.configure(folder_));
    forgetArticle(u"a2"_s);
    BackupSettingsScreen* screen = openScreen();

    confirm_ = false;
    screen->restoreButton()->click();
    // Checked straight after the click, with no wait, so the state has to change inside the click
    // itself.
    EXPECT_TRUE(screen->isRestoring()) << "reading the snapshot shows at once";
    EXPECT_FALSE(screen->button(u"立即备份"_s)->isEnabled());
    EXPECT_FALSE(screen->button(u"更换目录"_s)->isEnabled());
    EXPECT_FALSE(screen->button(u"停止自动备份"_s)->isEnabled());
    ASSERT_TRUE(waitFor([&] { return previewed_ == 2 && !screen->isRestoring(); }));
    ASSERT_TRUE(waitFor([&] { return snapshotFolders().isEmpty(); })) << "a dismissed preview leaves no copy";
    EXPECT_EQ(toastText(), QString());
    // a2 is still missing, so the declined preview restored nothing.
    EXPECT_EQ(await(repository_.list()).size(), 1);

    confirm_ = true;
    // With the database held from the confirmation on, the restore stands still and its progress
    // text can be read without a race.
    holdRestore_ = true;
    screen->restoreButton()->click();
    ASSERT_TRUE(waitFor([&] { return held_.has_value() && screen->isRestoring(); }))
        << toastText().toStdString() << " held " << held_.has_value();
    // The import reports before its first statement waits behind the held one.
    const QString percent = screen->restoreButton()->accessibleName();
    EXPECT_TRUE(QRegularExpression(u"^正在恢复… [0-9]+%$"_s).match(percent).hasMatch())
        << percent.toStdString();
    EXPECT_FALSE(screen->restoreButton()->isEnabled());
    EXPECT_FALSE(screen->button(u"立即备份"_s)->isEnabled());
    releaseDatabase();
    ASSERT_TRUE(waitFor([&] { return toastText().startsWith(u"恢复完成：新增 "_s); }));
    // The split between added, merged and skipped is left open; the test asks only that the three
    // add up to the snapshot's two articles.
    const QRegularExpressionMatch counts =
        QRegularExpression(u"^恢复完成：新增 (\\d+) · 合并 (\\d+) · 跳过 (\\d+)$"_s).match(toastText());
    ASSERT_TRUE(counts.hasMatch()) << toastText().toStdString();
    EXPECT_EQ(counts.captured(1).toInt() + counts.captured(2).toInt() + counts.captured(3).toInt(), 2);
    // The toast can come before the working copy is deleted, so the end state is waited for
    // separately.
    ASSERT_TRUE(waitFor([&] { return !screen->isRestoring() && snapshotFolders().isEmpty(); }));
    EXPECT_TRUE(screen->button(u"立即备份"_s)->isEnabled());
}

TEST_F(BackupSettingsScreenTest, ARestoreThatLosesAnArticleCountsItWithTheFailureMark)
{
    // a2 has a body, so its restore needs its folder; a plain file stands where the folder goes.
    const QString folder = dataDir_ + u"/articles/a2"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile body(folder + u"/content.md"_s);
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    body.write("a2 的正文");
    body.close();
    // The row has to point at the body before configure takes the snapshot, or the snapshot would
    // hold a2 without its text.
    await(database_->execute(
        u"UPDATE articles SET content_path = '%1' WHERE id = 'a2'"_s.arg(body.fileName())));
    await(backups_.configure(folder_));
    forgetArticle(u"a1"_s);
    forgetArticle(u"a2"_s);
    // The folder must be gone before a plain file can take its name. After that a2 cannot be
    // written while a1 can, which gives 1 added and 1 failed.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    BackupSettingsScreen* screen = openScreen();
    screen->restoreButton()->click();
    ASSERT_TRUE(waitFor([&] { return toastText().startsWith(u"恢复完成"_s); }));
    EXPECT_EQ(toastText(), u"恢复完成：新增 1 · 合并 0 · 跳过 0（1 篇失败）"_s);
    EXPECT_FALSE(toast_.visibleToastShowsCheckMark());
    EXPECT_EQ(await(repository_.list()).size(), 1);
}

TEST_F(BackupSettingsScreenTest, ABackupThatCannotBeWrittenSaysWhyAndShowsItStopped)
{
    // Looks the label up anew on each call and gives an empty text when there is none, so it can
    // be used inside a wait.
    const auto titleOf = [](BackupSettingsScreen* screen) {
        const auto* title = screen->findChild<QLabel*>(u"backupStatusTitle"_s);
        return title ? title->text() : QString();
    };
    const auto reasonOf = [](BackupSettingsScreen* screen) {
        const auto* reason = screen->findChild<QLabel*>(u"backupStoppedReason"_s);
        return reason ? reason->text() : QString();
    };
    // A library of more JSON than a snapshot may hold cannot be turned on, and says why.
    const QString folder = dataDir_ + u"/articles/a1"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile body(folder + u"/content.md"_s);
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    // 3 << 19 is 1,572,864 bytes, above the cap of 1,048,576 set below. One repeated byte would
    // compress to far less than the cap, so it is the unpacked size that is measured.
    body.write(QByteArray(3 << 19, 'x'));
    body.close();
    await(database_->execute(
        u"UPDATE articles SET content_path = '%1' WHERE id = 'a1'"_s.arg(body.fileName())));
    backups_.setSnapshotCap(qint64(1) << 20);
    BackupSettingsScreen* screen = openScreen();
    picked_ = folder_;
    screen->button(u"选择备份文件夹"_s)->click();
    ASSERT_TRUE(
        waitForToast(u"资料库的快照超过 1 MB 上限，自动备份无法写入；请用「全库备份」导出 ZIP 归档"_s))
        << toastText().toStdString();
    EXPECT_FALSE(toast_.visibleToastShowsCheckMark());
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    EXPECT_FALSE(screen->isConfigured());

    // On, then the folder goes (a plain file takes its place): the card says the backup stopped.
    backups_.setSnapshotCap(snapshot_codec::kMaxInflatedBytes);
    // picked_ still names the same folder, so the raised cap is the only thing that lets this
    // choice succeed.
    screen->button(u"选择备份文件夹"_s)->click();
    ASSERT_TRUE(waitFor([&] { return screen->isConfigured() && !screen->isBusy(); }));
    EXPECT_EQ(titleOf(screen), u"自动备份已开启"_s);
    ASSERT_TRUE(QDir(folder_).removeRecursively());
    QFile blocker(folder_);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    clock_.advance(2s);
    screen->button(u"立即备份"_s)->click();
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy() && titleOf(screen) == u"自动备份已停止"_s; }));
    EXPECT_FALSE(toast_.visibleToastShowsCheckMark()) << toastText().toStdString();
    // Compared with the service's own reason, so the card has to show that text and not a general
    // one.
    EXPECT_EQ(reasonOf(screen), backups_.stoppedBecause().value_or(QString()));
    EXPECT_FALSE(reasonOf(screen).isEmpty());

    // With the folder back, the next snapshot turns it on again.
    ASSERT_TRUE(QFile::remove(folder_));
    // Only the blocking file was removed and no folder was made, so the snapshot has to create the
    // folder itself.
    clock_.advance(2s);
    screen->button(u"立即备份"_s)->click();
    ASSERT_TRUE(waitForToast(u"已备份"_s));
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy() && titleOf(screen) == u"自动备份已开启"_s; }));
    EXPECT_EQ(reasonOf(screen), QString());
}

TEST_F(BackupSettingsScreenTest, ABadSnapshotEndsWithItsToastAndChangesNothing)
{
    await(backups_.configure(folder_));
    // The late date puts this file ahead of the good snapshot, so the screen selects it on
    // opening.
    const QString bad = u"lm_backup_20991231_235959.json.gz"_s;
    // The first is JSON that was never compressed, the second a gzip header cut short. Its length
    // is given because the constructor would otherwise stop at the zero byte.
    for (const QByteArray& bytes : {QByteArray("{\"version\": 2}"), QByteArray("\x1f\x8b\x08\x00", 4)}) {
        QFile file(folder_ + u'/' + bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        BackupSettingsScreen* screen = openScreen();
        EXPECT_EQ(screen->selected(), bad);
        screen->restoreButton()->click();
        ASSERT_TRUE(waitForToast(u"快照读取失败，请重新选择"_s));
        ASSERT_TRUE(waitFor([&] { return !screen->isRestoring(); }));
        EXPECT_EQ(previewed_, -1);
        EXPECT_TRUE(snapshotFolders().isEmpty());
        delete screen;
        // The next pass waits for the same text, so this pass's toast must not still be up to
        // satisfy it.
        toast_.show(nullptr, QString());
    }
    EXPECT_EQ(await(repository_.list()).size(), 2);
}

TEST_F(BackupSettingsScreenTest, StoppingShowsTheIntroAgainAndKeepsTheFiles)
{
    await(backups_.configure(folder_));
    BackupSettingsScreen* screen = openScreen();
    stop_ = false;
    screen->button(u"停止自动备份"_s)->click();
    // A declined question changes nothing that could be waited for, so the test waits until no
    // work is left and then checks that the backup is still on.
    ASSERT_TRUE(waitForBackgroundWork());
    EXPECT_TRUE(screen->isConfigured());
    stop_ = true;
    screen->button(u"停止自动备份"_s)->click();
    ASSERT_TRUE(waitFor([&] { return !screen->isConfigured(); }));
    EXPECT_NE(screen->button(u"选择备份文件夹"_s), nullptr);
    // The one file is the snapshot written by configure.
    EXPECT_EQ(QDir(folder_).entryList({u"lm_backup_*"_s}, QDir::Files).size(), 1);
}

void BackupSettingsScreenTest::shootAll(const QString& theme)
{
    BackupSettingsScreen* screen = openScreen();
    shots_.ofScreen(u"backup_intro_"_s + theme);
    picked_ = folder_;
    screen->button(u"选择备份文件夹"_s)->click();
    ASSERT_TRUE(waitFor([&] { return screen->isConfigured() && !screen->isBusy(); }));
    // With the snapshot from choosing the folder this makes four, 37 minutes apart: 10:00, 10:37,
    // 11:14 and 11:51.
    for (int i = 0; i < 3; ++i) {
        clock_.advance(37min);
        await(backups_.snapshotNow());
    }
    clock_.advance(5min);
    // The snapshots were taken through the service and not through the screen, so a new screen is
    // opened to load them.
    delete screen;
    screen = openScreen();
    // Moves the selection off the newest snapshot, which the screen selects by itself.
    screen->select(screen->snapshots().at(1).name);
    forgetArticle(u"a2"_s);
    shots_.ofScreen(u"backup_timeline_"_s + theme);
    // The held database keeps the progress still while the picture is taken.
    holdRestore_ = true;
    screen->restoreButton()->click();
    ASSERT_TRUE(waitFor([&] { return held_.has_value() && screen->isRestoring(); }))
        << toastText().toStdString() << " held " << held_.has_value();
    shots_.ofScreen(u"backup_restoring_"_s + theme);
    releaseDatabase();
    ASSERT_TRUE(waitFor([&] { return !screen->isRestoring() && toastText().startsWith(u"恢复完成"_s); }));
}

TEST_F(BackupSettingsScreenTest, PicturesInWarmPaper)
{
    if (!shots_.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    shootAll(u"warm_paper"_s);
}

TEST_F(BackupSettingsScreenTest, PicturesInNight)
{
    if (!shots_.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    // Has to come before shootAll, because openScreen applies the theme in force at that moment.
    theme_.setTheme(PaperTheme::night);
    shootAll(u"night"_s);
}

} // namespace
