// The automatic local backup against a real library and real folders in the test's home, on the
// fake clock: the snapshot names, the debounce, the rotation, the daily check, the folder's
// safety rules, and snapshots read back with gzip and jq.

#include "account/src/utils/app_temp_directory.h"
#include "app/features/export/auto_backup/backup_service.h"
#include "app/features/export/auto_backup/snapshot_codec.h"
#include "app/features/export/backup_restore/import_service.h"
#include "app/features/export/export_service.h"
#include "host/api/lumora/host_api.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Hidden and System are included so that a dot-named partial file, a probe file or a dangling link
// left in the folder shows up in the list. A missing folder gives an empty list.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// QDir name filters ignore case by default, so CaseSensitive is what keeps a name such as
// Lm_backup_other out. Files drops a directory with the prefix. Sorting by name is also sorting by
// time, since the stamp runs from year down to second, so first() is the oldest and last() the
// newest.
QStringList snapshotsIn(const QString& folder)
{
    return QDir(folder).entryList({u"lm_backup_*"_s}, QDir::Files | QDir::CaseSensitive, QDir::Name);
}

// The folder must exist already. ASSERT_TRUE leaves just this helper: on a failed open the test is
// marked failed, but the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A file that is missing or can't be opened reads as empty, so comparing the result with expected
// content also proves that the file exists.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Raw deflate wrapped by hand in a gzip header and trailer, so the bomb needs no encoder of ours.
QByteArray gzipOf(const QByteArray& data)
{
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib write the gzip header and trailer around
    // the deflate data itself.
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for the settings just initialised, so it must follow
    // deflateInit2. With that much room a single deflate call with Z_FINISH takes the whole input.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case. Without the cut, the zeros after the trailer would
    // count as trailing bytes.
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The fixture joins the library to the backup service: a change reported by the store reaches
// onDataChanged(), which starts the debounce once a folder is set. Each test starts with two live
// articles, which is where the counts of 2 below come from, and with no backup folder.
class BackupServiceTest : public RepositoryTest {
protected:
    BackupServiceTest()
    {
        listener_ = repository_.store().addChangeListener([this] { backups_.onDataChanged(); });
        insert(liveRow(u"a1"_s));
        insert(liveRow(u"a2"_s));
    }
    // The listener captures this and uses backups_. The destructor body runs before the members
    // are destroyed, so the store can't call into a service that is already gone.
    ~BackupServiceTest() override { repository_.store().removeChangeListener(listener_); }

    void configure() { await(backups_.configure(folder_)); }

    // Order matters: backups_ is built from exports_, so exports_ has to be declared first and is
    // then destroyed last.
    ExportService exports_{repository_, *database_, preferences_, clock_};
    BackupService backups_{exports_, preferences_, clock_};
    // Two nested levels with a non-ASCII name. Tests that call configure() without mkpath rely on
    // the service to create both.
    QString folder_ = home_.path() + u"/备份/Lumora"_s;
    LibraryStore::ListenerId listener_ = 0;
};

TEST(BackupFileMetaTest, SizeLabels)
{
    // The unit is chosen from the byte count before rounding: 1,048,575 is still below 1 MB, so it
    // is shown in KB and rounds up to 1024 KB. One byte more gives 1.0 MB. Zero is a case of its
    // own, shown as KB and not as B.
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, u"0 KB"_s},       {512, u"512 B"_s},         {1023, u"1023 B"_s},      {1024, u"1 KB"_s},
        {12'288, u"12 KB"_s}, {1'048'575, u"1024 KB"_s}, {1'048'576, u"1.0 MB"_s}, {1'572'864, u"1.5 MB"_s},
    };
    for (const auto& [size, label] : cases)
        EXPECT_EQ(BackupFileMeta({u"x"_s, size}).sizeLabel(), label) << size;
}

TEST(BackupNamesTest, DateAndTimeWithTwoDigitsAndTheSuffix)
{
    const QDateTime at(QDate(2025, 3, 14), QTime(9, 30, 5));
    EXPECT_EQ(BackupService::nameFor(at), u"lm_backup_20250314_093005.json.gz"_s);
    EXPECT_EQ(BackupService::nameFor(at, 1), u"lm_backup_20250314_093005_1.json.gz"_s);
    // Rotation and listing go by name, so a suffixed name has to sort after the plain one of the
    // same second. It does because the first difference is '.' against '_', and '.' has the lower
    // code.
    EXPECT_LT(BackupService::nameFor(at), BackupService::nameFor(at, 1));
}

// A host's backup channel that fails every call with one platform error code.
class FailingBackupChannel final : public lumora::NativeChannel, public lumora::NativeChannelRegistry {
public:
    explicit FailingBackupChannel(QString code)
        : code_(std::move(code))
    {}
    QString name() const override { return u"content/backup_dir"_s; }
    QVariant invoke(const QString& method, const QVariant&) override
    {
        // Recorded before the throw, so a test can see which platform method was tried although
        // the call failed.
        methods.append(method);
        throw NativeChannelError(code_, u"已撤销"_s);
    }
    lumora::NativeChannel* find(const QString& name) const override
    {
        // The object is its own registry. The cast is needed because find() is const but hands out
        // a mutable channel, and this->name() is written out because the parameter hides the
        // method.
        return name == this->name() ? const_cast<FailingBackupChannel*>(this) : nullptr;
    }
    QStringList methods;

private:
    QString code_;
};

TEST(SafChannelStorageTest, WithoutAHostEveryCallFailsAndALostGrantIsItsOwnError)
{
    // Building the storage without a host succeeds; the error comes when a call is made.
    std::unique_ptr<BackupStorage> missing = backupStorageFor(u"content://tree/1"_s, u"saf"_s, nullptr);
    EXPECT_THROW(runTask(missing->list(u"lm_backup_"_s)), MissingChannelError);
    EXPECT_THROW(runTask(missing->read(u"a"_s)), MissingChannelError);
    // The writability test turns the missing channel into a plain false, where the storage calls
    // above throw.
    EXPECT_FALSE(runTask(testBackupWritable(u"content://tree/1"_s, nullptr)));
    // A "path" folder needs no host channel, so the null registry does not matter here.
    EXPECT_NE(dynamic_cast<LocalDirStorage*>(backupStorageFor(u"/tmp/x"_s, u"path"_s, nullptr).get()),
              nullptr);

    FailingBackupChannel lost(u"permission_lost"_s);
    std::unique_ptr<BackupStorage> granted = backupStorageFor(u"content://tree/1"_s, u"saf"_s, &lost);
    // A try block instead of EXPECT_THROW, because both the message for the user and the what()
    // text are checked.
    try {
        runTask(granted->write(u"lm_backup_x.json.gz"_s, "x"));
        ADD_FAILURE() << "no failure";
    } catch (const BackupPermissionLost& error) {
        EXPECT_EQ(error.message(), u"已撤销"_s);
        EXPECT_STREQ(error.what(), "BackupPermissionLost(已撤销)");
    }
    // Any other code must stay a plain channel error, so that an I/O fault is not reported as a
    // lost grant.
    FailingBackupChannel other(u"io"_s);
    std::unique_ptr<BackupStorage> failing = backupStorageFor(u"content://tree/1"_s, u"saf"_s, &other);
    EXPECT_THROW(runTask(failing->remove(u"a"_s)), NativeChannelError);
    // The exact lists show that a failed call is made once, without a retry or another method
    // before it.
    EXPECT_EQ(lost.methods, QStringList{u"writeFile"_s});
    EXPECT_EQ(other.methods, QStringList{u"deleteFile"_s});
}

TEST_F(BackupServiceTest, ChoosingAFolderWritesOneSnapshotThatGzipAndJqRead)
{
    EXPECT_FALSE(backups_.hasConfigured());
    configure();

    const QStringList files = snapshotsIn(folder_);
    // The fake clock starts at 10:00:00 on 15 January 2026. This is an ASSERT because
    // files.first() below needs an entry.
    ASSERT_EQ(files, QStringList{u"lm_backup_20260115_100000.json.gz"_s});
    EXPECT_EQ(namesIn(folder_), files) << "no partial or probe file stays";
    EXPECT_EQ(backups_.lastSnapshotAt(), clock_.now());
    EXPECT_EQ(preferences_.getString(u"backup_dir_flavor"_s), u"path"_s);
    const QString path = folder_ + u'/' + files.first();
    EXPECT_EQ(QProcess::execute(u"gzip"_s, {u"-t"_s, path}), 0);
    QProcess pipe;
    // The path is passed as $0 and not pasted into the script, so the shell never parses its
    // characters. The expected output is format version 2 and the two articles of the fixture.
    pipe.start(u"sh"_s, {u"-c"_s, u"gzip -dc \"$0\" | jq -c \"[.version, (.articles | length)]\""_s, path});
    ASSERT_TRUE(pipe.waitForFinished(30'000));
    EXPECT_EQ(pipe.readAllStandardOutput().trimmed(), "[2,2]");
    // JSON escapes line breaks inside strings, so a raw newline followed by spaces can only come
    // from indented output.
    const QByteArray text = snapshot_codec::decode(fileBytes(path));
    EXPECT_FALSE(text.contains("\n  ")) << "compact JSON";

    const std::vector<Json> events = behaviors("backup.snapshot");
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events.front().dump().find("configure") != std::string::npos, true);
}

TEST_F(BackupServiceTest, SnapshotsOfOneSecondGetSuffixesAndTheListIsNewestFirst)
{
    // The clock is never advanced here, so all three snapshots fall in one second: the first gets
    // the plain name, the next two get _1 and _2.
    configure();
    await(backups_.snapshotNow());
    await(backups_.snapshotNow());
    const QList<BackupFileMeta> listed = await(backups_.snapshots());
    QStringList names;
    for (const BackupFileMeta& file : listed) {
        names.append(file.name);
        EXPECT_GT(file.size, 0);
    }
    EXPECT_EQ(names,
              (QStringList{u"lm_backup_20260115_100000_2.json.gz"_s, u"lm_backup_20260115_100000_1.json.gz"_s,
                           u"lm_backup_20260115_100000.json.gz"_s}));
}

TEST_F(BackupServiceTest, RotationKeepsTheNewestThirtyAndLeavesOtherFilesAlone)
{
    QDir().mkpath(folder_);
    // The names run from 1 November to 5 December 2025. Their content is no readable snapshot, so
    // the rule that protects fuller snapshots does not hold them back.
    for (int day = 0; day < 35; ++day)
        writeFile(folder_ + u"/lm_backup_"_s + QDate(2025, 11, 1).addDays(day).toString(u"yyyyMMdd"_s) +
                      u"_080000.json.gz"_s,
                  "old");
    // Three neighbours that rotation must not touch: another name, the prefix in the wrong case,
    // and a directory that does carry the prefix.
    writeFile(folder_ + u"/notes.txt"_s, "mine");
    writeFile(folder_ + u"/Lm_backup_other.json.gz"_s, "mine");
    QDir().mkpath(folder_ + u"/lm_backup_folder"_s);
    const QStringList before = snapshotsIn(folder_);
    ASSERT_EQ(before.size(), 35);

    configure();

    const QStringList after = snapshotsIn(folder_);
    EXPECT_EQ(after.size(), 30);
    // 35 old files and the new one make 36. After sorting, mid(36 - 30) skips the first six, 1 to
    // 6 November, and leaves the 30 that must remain.
    QStringList expected = before;
    expected.append(u"lm_backup_20260115_100000.json.gz"_s);
    expected.sort();
    EXPECT_EQ(after, expected.mid(expected.size() - 30)) << "the oldest by name go";
    EXPECT_TRUE(QFile::exists(folder_ + u"/notes.txt"_s));
    EXPECT_TRUE(QFile::exists(folder_ + u"/Lm_backup_other.json.gz"_s));
    EXPECT_TRUE(QDir(folder_ + u"/lm_backup_folder"_s).exists());
}

TEST_F(BackupServiceTest, ABurstOfChangesGivesOneAutoSnapshotSixtySecondsAfterTheLast)
{
    await(repository_.toggleStar(u"a1"_s));
    EXPECT_FALSE(backups_.hasPendingTimer()) << "no folder, no timer";
    configure();
    const QString first = snapshotsIn(folder_).first();

    // The changes fall at 10:00:00, 10:00:05 and so on to 10:00:45, and the loop ends at 10:00:50.
    for (int change = 0; change < 10; ++change) {
        await(repository_.toggleStar(u"a1"_s));
        clock_.advance(5s);
    }
    // Each change restarts the one timer. A timer per change would show up as ten here.
    EXPECT_EQ(clock_.liveTimers(), 1);
    // This stops at 10:01:44, 59 s after the last change. Waiting for background work makes the
    // count meaningful, since a snapshot begun too early would have landed by then.
    clock_.advance(54s);
    ASSERT_TRUE(waitForBackgroundWork());
    EXPECT_EQ(snapshotsIn(folder_).size(), 1);
    clock_.advance(1s);
    // The file can be visible before the service has finished its write, so both conditions are
    // waited for before the events are read.
    ASSERT_TRUE(waitFor([&] { return snapshotsIn(folder_).size() == 2 && !backups_.isWriting(); }));
    // 10:00:00 + 10 × 5 s + 55 s: 60 s after the tenth change at 10:00:45.
    EXPECT_EQ(snapshotsIn(folder_).last(), u"lm_backup_20260115_100145.json.gz"_s);
    const std::vector<Json> events = behaviors("backup.snapshot");
    ASSERT_EQ(events.size(), 2U);
    EXPECT_NE(events.back().dump().find("\"auto\""), std::string::npos);
    EXPECT_EQ(snapshotsIn(folder_).first(), first);
}

TEST_F(BackupServiceTest, ARequestDuringAWriteReturnsAtOnceAndRunsOnceWhenTheWriteEnds)
{
    configure();
    // Moves past the second of the first snapshot, so the next ones take a new time stamp.
    clock_.advance(2s);
    // A QCoro task starts running when it is called. Keeping it without awaiting leaves the write
    // under way while the next two requests come in.
    QCoro::Task<> running = backups_.snapshotNow(u"auto"_s);
    ASSERT_TRUE(waitFor([&] { return backups_.isWriting(); }));
    await(backups_.snapshotNow());
    await(backups_.snapshotNow());
    EXPECT_EQ(snapshotsIn(folder_).size(), 1) << "the two requests returned while the first was written";
    // The follow-up write may still be going when the first task ends, hence the second wait.
    // Three files are the one from configure(), the running one and a single follow-up; a write
    // for each request would make four.
    await(std::move(running));
    ASSERT_TRUE(waitFor([&] { return !backups_.isWriting(); }));
    EXPECT_EQ(snapshotsIn(folder_).size(), 3) << "one write for both waiting requests";
}

TEST_F(BackupServiceTest, TodaysSnapshotAtAnyTimeSuppressesTheDailyOneYesterdaysDoesNot)
{
    QDir().mkpath(folder_);
    // The folder is set through the preferences because configure() would write a snapshot for
    // today at once and leave nothing for the daily check to do.
    preferences_.setString(u"backup_dir_handle"_s, folder_);
    preferences_.setString(u"backup_dir_flavor"_s, u"path"_s);
    writeFile(folder_ + u"/lm_backup_20260114_235959.json.gz"_s, "yesterday");
    await(backups_.ensureTodaySnapshot());
    EXPECT_EQ(snapshotsIn(folder_).size(), 2);
    EXPECT_EQ(snapshotsIn(folder_).last(), u"lm_backup_20260115_100000.json.gz"_s);

    // The clock stands at noon, so the names cover both ends of the day: one just after midnight
    // with a suffix, and one later than the current time. Only the date part may count.
    for (const QString& today :
         {u"lm_backup_20260116_000001_3.json.gz"_s, u"lm_backup_20260116_235959.json.gz"_s}) {
        clock_.set(QDateTime(QDate(2026, 1, 16), QTime(12, 0)));
        // Removes the file of the first round, so that in the second round the 23:59:59 file alone
        // has to suppress the snapshot. In the first round there is nothing to remove.
        QDir(folder_).remove(u"lm_backup_20260116_000001_3.json.gz"_s);
        writeFile(folder_ + u'/' + today, "today");
        const qsizetype count = snapshotsIn(folder_).size();
        await(backups_.ensureTodaySnapshot());
        EXPECT_EQ(snapshotsIn(folder_).size(), count) << today.toStdString();
    }
    const std::vector<Json> events = behaviors("backup.snapshot");
    // One event for three checks: the two on the 16th wrote nothing.
    ASSERT_EQ(events.size(), 1U);
    EXPECT_NE(events.front().dump().find("\"daily\""), std::string::npos);
}

TEST_F(BackupServiceTest, DisableForgetsTheFolderAndKeepsTheFiles)
{
    configure();
    // Leaves a debounce timer pending, so the zero timers below show that disable() cancels it.
    await(repository_.toggleStar(u"a1"_s));
    backups_.disable();
    EXPECT_FALSE(backups_.hasConfigured());
    EXPECT_FALSE(backups_.lastSnapshotAt());
    EXPECT_EQ(clock_.liveTimers(), 0);
    EXPECT_EQ(snapshotsIn(folder_).size(), 1);
    // Without a folder, listing gives an empty list and a snapshot request returns quietly;
    // neither throws.
    EXPECT_TRUE(await(backups_.snapshots()).isEmpty());
    await(backups_.snapshotNow());
    EXPECT_EQ(snapshotsIn(folder_).size(), 1) << "no folder, nothing written";
}

TEST_F(BackupServiceTest, AFailedFirstSnapshotPutsThePreviousFolderBack)
{
    configure();
    // A regular file stands where a parent folder would be needed, so the backup folder can't be
    // created and the first snapshot fails.
    const QString blocked = home_.path() + u"/a-file"_s;
    writeFile(blocked, "not a folder");
    EXPECT_ANY_THROW(await(backups_.configure(blocked + u"/backups"_s)));
    EXPECT_EQ(preferences_.getString(u"backup_dir_handle"_s), folder_);
    clock_.advance(1s);
    await(backups_.snapshotNow());
    EXPECT_EQ(snapshotsIn(folder_).size(), 2) << "the old folder is still the one written";
    EXPECT_FALSE(backups_.isWriting());

    // Both services use the same preferences. disable() clears the stored folder, so fresh has no
    // earlier one to fall back on and must end up with none.
    BackupService fresh{exports_, preferences_, clock_};
    backups_.disable();
    EXPECT_ANY_THROW(await(fresh.configure(blocked + u"/backups"_s)));
    EXPECT_FALSE(fresh.hasConfigured());
}

TEST_F(BackupServiceTest, ASnapshotMaterialisesIntoThePrivateTempFolderAndImports)
{
    // Unlike listing, reading a snapshot with no folder chosen is a caller's mistake and throws.
    EXPECT_THROW(await(backups_.materializeSnapshot(u"x"_s)), std::logic_error);
    configure();
    const QString name = snapshotsIn(folder_).first();
    const QString file = await(backups_.materializeSnapshot(name));
    // Each snapshot is unpacked in a folder of its own under the app's temp directory, always with
    // the same file name, and the import service reads that file like any other import.
    EXPECT_TRUE(file.startsWith(AppTempDirectory::path() + u"/lm_snapshot_"_s)) << file.toStdString();
    EXPECT_TRUE(file.endsWith(u"/snapshot.json"_s));

    ImportService imports(repository_, *database_, preferences_, clock_);
    const ImportPreview preview = await(imports.analyze(file));
    EXPECT_EQ(preview.payloads.size(), 2);
}

TEST_F(BackupServiceTest, BadSnapshotsFailWithTheirMessageAndChangeNothing)
{
    configure();
    const QByteArray good = fileBytes(folder_ + u'/' + snapshotsIn(folder_).first());
    // Each case is damaged in another way: no gzip header, no data at all, a stream that stops
    // before its trailer, a complete stream with bytes after it, and a small stream that unpacks
    // to 2 MiB.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not gzip", QByteArray("{\"version\":2}")},        {"empty", QByteArray()},
        {"truncated", good.left(good.size() / 2)},          {"trailing bytes", good + "junk"},
        {"bomb", gzipOf(QByteArray(2 * 1024 * 1024, 'a'))},
    };
    for (const auto& [what, bytes] : cases) {
        const QString name = u"lm_backup_19990101_000000.json.gz"_s;
        writeFile(folder_ + u'/' + name, bytes);
        try {
            // The bomb goes straight to decode() with a limit of 1 MiB, so 2 MiB of data is enough
            // to pass it and the test needs no huge input.
            if (std::string_view(what) == "bomb")
                snapshot_codec::decode(bytes, 1024 * 1024);
            else
                await(backups_.materializeSnapshot(name));
            ADD_FAILURE() << what;
        } catch (const SnapshotReadError& error) {
            EXPECT_EQ(error.message(), u"快照读取失败，请重新选择"_s) << what;
        }
    }
    // A failed read must not leave its temp folder behind.
    EXPECT_EQ(QDir(AppTempDirectory::path()).entryList({u"lm_snapshot_*"_s}, QDir::Dirs).size(), 0);
}

TEST_F(BackupServiceTest, TheFolderIsNeverReachedThroughALink)
{
    configure();
    const QString outside = home_.makeFolder(u"outside"_s);
    writeFile(outside + u"/victim"_s, "keep");
    // This is the name the next snapshot will take once the clock has moved one second past
    // configure(), so the later write lands exactly on the link.
    const QString linked = u"lm_backup_20260115_100001.json.gz"_s;
    ASSERT_EQ(::symlink(QFile::encodeName(outside + u"/victim"_s).constData(),
                        QFile::encodeName(folder_ + u'/' + linked).constData()),
              0);
    const QList<BackupFileMeta> listed = await(backups_.snapshots());
    EXPECT_EQ(listed.size(), 1) << "a link is no snapshot";
    EXPECT_ANY_THROW(await(backups_.materializeSnapshot(linked)));

    clock_.advance(1s);
    await(backups_.snapshotNow());
    // Writing through the link would have changed the victim's content. The link itself is
    // replaced by a regular file instead.
    EXPECT_EQ(fileBytes(outside + u"/victim"_s), "keep") << "the write replaced the link";
    EXPECT_FALSE(QFileInfo(folder_ + u'/' + linked).isSymLink());

    // A name must be a plain entry of the folder: a parent step, a separator or an empty name is
    // refused.
    LocalDirStorage storage(folder_);
    for (const QString& name : {u"../victim"_s, u".."_s, u""_s, u"a/b"_s})
        EXPECT_ANY_THROW(await(storage.remove(name))) << name.toStdString();
    EXPECT_TRUE(QFile::exists(outside + u"/victim"_s));
}

// Runs `child` in a forked process and returns its wait status.
int statusOfChild(const std::function<int()>& child)
{
    const pid_t pid = ::fork();
    // _Exit skips destructors and exit handlers. Otherwise the child, a copy of the test process,
    // could delete the temp home the parent still uses or run the test program's own shutdown.
    if (pid == 0)
        std::_Exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // This is the raw wait status, not an exit code. Callers must check WIFEXITED or WIFSIGNALED
    // before they take a value from it.
    return status;
}

TEST(BackupFolderProcessTest, AWriteKilledMidwayLeavesNoSnapshotFile)
{
    TempHome home;
    const QString folder = home.makeFolder(u"backups"_s);
    const QByteArray big(4 * 1024 * 1024, 'x');
    const int status = statusOfChild([&] {
        // The limit is 1 MiB and the data 4 MiB, so the kernel sends SIGXFSZ partway through and
        // its default action kills the process with no chance to clean up. Setting it in the child
        // leaves the test process unlimited.
        const rlimit limit{1024 * 1024, 1024 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        local_backup_files::writeAtomically(folder, u"lm_backup_20260115_100000.json.gz"_s, big);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    // Only snapshot names are checked, because a killed process may leave its partial file under
    // another name. The message lists everything found.
    EXPECT_TRUE(snapshotsIn(folder).isEmpty()) << namesIn(folder).join(u' ').toStdString();
}

TEST(BackupFolderProcessTest, AFullDiskAndAFolderThatRefusesWritesAreSaidAsSuch)
{
    TempHome home;
    const QString full = home.makeFolder(u"full"_s);
    const QString readOnly = home.makeFolder(u"readonly"_s);
    ::chmod(QFile::encodeName(home.path()).constData(), 0755);
    ::chmod(QFile::encodeName(readOnly).constData(), 0555);
    const QByteArray big(1024 * 1024, 'x');
    // 0: refused with `message`; 1: with another text; 2: written; 3: another failure.
    const auto writeRefused = [&big](const QString& folder, const QString& message) {
        try {
            local_backup_files::writeAtomically(folder, u"lm_backup_20260115_100000.json.gz"_s, big);
            return 2;
        } catch (const UserFacingError& error) {
            return error.message() == message ? 0 : 1;
        } catch (...) {
            return 3;
        }
    };

    // Root writes anywhere: the write runs as "nobody" in the child.
    const int refused = statusOfChild([&] {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. Code 4 keeps a failed switch apart from the write results. A run that is not
        // root skips this.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 4;
        return writeRefused(readOnly, u"备份文件夹不允许写入，快照没有写入；请更换目录"_s);
    });
    ASSERT_TRUE(WIFEXITED(refused)) << refused;
    EXPECT_EQ(WEXITSTATUS(refused), 0);

    // A disk of 64 KB, mounted in the child's own namespace.
    const int filled = statusOfChild([&] {
        const QByteArray target = QFile::encodeName(full);
        // Making the mounts private keeps the small disk from spreading to the parent's namespace,
        // and it goes away when the child ends. Code 77 means that the system does not allow this
        // setup.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", target.constData(), "tmpfs", 0, "size=64k") != 0)
            return 77;
        return writeRefused(full, u"备份文件夹所在的磁盘已满，快照没有写入；请腾出空间或更换目录"_s);
    });
    ASSERT_TRUE(WIFEXITED(filled)) << filled;
    // The read-only half has already been checked by now, so the skip gives up just the full-disk
    // half.
    if (WEXITSTATUS(filled) == 77)
        GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(WEXITSTATUS(filled), 0);
    EXPECT_TRUE(namesIn(full).isEmpty());
}

TEST(BackupFolderProcessTest, AReadOnlyFolderIsNotWritableAndKeepsNoProbe)
{
    TempHome home;
    const QString folder = home.makeFolder(u"readonly"_s);
    // Root writes anywhere: the probe runs as "nobody" in the child, in a folder it may enter.
    ::chmod(QFile::encodeName(home.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    const int status = statusOfChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 2;
        // The exit code is 1 when the folder was found writable and 0 when it was refused, so the
        // parent expects 0.
        return local_backup_files::probeWritable(folder) ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(namesIn(folder).isEmpty());

    // Neither level exists yet, and the probe must still succeed and leave no file of its own.
    const QString fresh = home.path() + u"/writable/深"_s;
    EXPECT_TRUE(local_backup_files::probeWritable(fresh));
    EXPECT_TRUE(namesIn(fresh).isEmpty());
}

} // namespace

TEST_F(BackupServiceTest, RotationNeverGivesUpAGoodSnapshotForOneOfAnEmptiedLibrary)
{
    // With the two articles of the fixture the library now holds ten, the count the good snapshots
    // carry.
    for (int i = 0; i < 8; ++i)
        insert(liveRow(u"g%1"_s.arg(i)));
    const QByteArray good = await(exports_.buildSnapshot());
    ASSERT_EQ(snapshot_codec::articlesCountOf(good), 10);
    QDir().mkpath(folder_);
    // The oldest three hold the whole library; the next one barely more than what is left; the
    // rest are not snapshots this build can count.
    const auto nameOfDay = [](int day) -> QString {
        return u"lm_backup_"_s + QDate(2025, 11, 1).addDays(day).toString(u"yyyyMMdd"_s) +
               u"_080000.json.gz"_s;
    };
    for (int day = 0; day < 35; ++day) {
        QByteArray bytes = day < 3 ? good : QByteArray("old");
        if (day == 3)
            bytes = snapshot_codec::encode(
                Json{{"version", 3}, {"articlesCount", 4}, {"articles", Json::array()}});
        writeFile(folder_ + u'/' + nameOfDay(day), bytes);
    }
    // Most of the library goes behind the program's back.
    await(database_->execute(u"DELETE FROM articles WHERE id LIKE 'g%'"_s));
    std::vector<std::pair<qint64, qint64>> told;
    QObject::connect(&backups_, &BackupService::goodSnapshotsKept, &backups_,
                     [&told](qint64 newest, qint64 kept) { told.emplace_back(newest, kept); });

    configure();

    const QStringList after = snapshotsIn(folder_);
    // With the new file there are 36, so the six oldest, days 0 to 5, are due to go. Days 0 to 2
    // stay because 10 is more than twice 2. Day 3 goes because 4 is not, and days 4 and 5 because
    // they can't be counted. That leaves 33.
    EXPECT_EQ(after.size(), 33);
    for (int day = 0; day < 3; ++day)
        EXPECT_TRUE(after.contains(nameOfDay(day))) << day;
    EXPECT_FALSE(after.contains(nameOfDay(3))) << "4 articles are not more than twice the newest 2";
    EXPECT_FALSE(after.contains(nameOfDay(4)));
    // One signal for the whole rotation, not one per kept file, with the newest count first and
    // the kept count second.
    EXPECT_EQ(told, (std::vector<std::pair<qint64, qint64>>{{2, 10}}));
    EXPECT_THAT(BackupService::keptSnapshotsText(2, 10).toStdString(), testing::HasSubstr("只有 2 篇文章"));

    // The next snapshot keeps them as well, without telling again.
    clock_.advance(1h);
    await(backups_.snapshotNow());
    const QStringList later = snapshotsIn(folder_);
    // The new file makes 34, so four are due: days 0 to 2, which are kept again, and day 6, which
    // goes. The total is back at 33.
    EXPECT_EQ(later.size(), 33);
    for (int day = 0; day < 3; ++day)
        EXPECT_TRUE(later.contains(nameOfDay(day))) << day;
    EXPECT_EQ(told.size(), 1u);
}
