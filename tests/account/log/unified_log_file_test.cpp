#include "account/src/log/log_files.h"
#include "account/src/log/log_writer.h"
#include "tests/account/log/log_fixture.h"
#include "tests/support/qt_printers.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

class LogFileTest : public LogTest {};

std::string messageOf(const ordered_json& record)
{
    return record.value("message", "");
}

} // namespace

TEST_F(LogFileTest, RecordBeforeStartReachesTheConsoleOnly)
{
    UnifiedLog::info(u"Early"_s, u"before"_s);
    EXPECT_EQ(console().first(), u"[debug/Early] before"_s);

    start(u"2.0"_s, u"Lumora"_s);
    UnifiedLog::info(u"Later"_s, u"after"_s);

    ASSERT_EQ(UnifiedLog::logDirPath(), logsDir());
    const auto records = recordsOf(dayFile(u"20260115"_s));
    ASSERT_EQ(records.size(), 2u);
    // The early record began the start, which may have written its first line before init came.
    EXPECT_EQ(messageOf(records[0]).rfind("init dir=" + logsDir().toStdString() + " version=", 0), 0u);
    EXPECT_EQ(records[0]["tag"], "UnifiedLog");
    EXPECT_EQ(messageOf(records[1]), "after");
    EXPECT_EQ(records[1]["v"], "2.0");
    EXPECT_EQ(UnifiedLog::appName(), u"Lumora"_s);
}

TEST_F(LogFileTest, EarlyRecordBeginsTheStartAndInitDuringItSetsTheVersion)
{
    // Hold the writer so the start begun by the early record is still running when init comes.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LogWriter::instance().post([released] { released.wait(); });

    UnifiedLog::info(u"Early"_s, u"before"_s);
    EXPECT_FALSE(UnifiedLog::logDirPath());
    auto init = UnifiedLog::init(u"3.1"_s);
    UnifiedLog::info(u"Early"_s, u"still starting"_s);
    release.set_value();
    runTask(std::move(init));
    UnifiedLog::info(u"Later"_s, u"after"_s);

    const auto records = recordsOf(dayFile(u"20260115"_s));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(messageOf(records[0]), "init dir=" + logsDir().toStdString() + " version=3.1");
    EXPECT_EQ(records[1]["v"], "3.1");
    EXPECT_TRUE(console().contains(u"[debug/Early] still starting"_s));
}

TEST_F(LogFileTest, InitAfterStartOnlyUpdatesTheTexts)
{
    start(u"1.0"_s);
    runTask(UnifiedLog::init(u"1.1"_s, u"App"_s));
    UnifiedLog::info(u"T"_s, u"m"_s);
    const auto records = recordsOf(dayFile(u"20260115"_s));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["v"], "1.1");
    EXPECT_EQ(UnifiedLog::appName(), u"App"_s);
}

TEST_F(LogFileTest, FileReaching501LinesKeepsLines151To501)
{
    start();
    for (int i = 2; i <= 501; ++i)
        UnifiedLog::info(u"T"_s, QString::number(i));
    const auto records = recordsOf(dayFile(u"20260115"_s));
    ASSERT_EQ(records.size(), 351u);
    EXPECT_EQ(messageOf(records.front()), "151");
    EXPECT_EQ(messageOf(records.back()), "501");

    UnifiedLog::info(u"T"_s, u"502"_s);
    EXPECT_EQ(linesOf(dayFile(u"20260115"_s)).size(), 352);
}

TEST_F(LogFileTest, RetentionKeepsSevenDaysAndLeavesOtherNamesAlone)
{
    const QStringList names = {u"local-20260108.jsonl"_s,
                               u"local-20260109.jsonl"_s,
                               u"local-.jsonl"_s,
                               u"local-2026010.jsonl"_s,
                               u"notes.txt"_s,
                               u"local-20260107.log"_s};
    for (const QString& name : names)
        writeFile(logsDir() + u"/"_s + name, {"{}"});

    // At the start, 10:00 on the 15th.
    start();
    EXPECT_FALSE(QFileInfo::exists(dayFile(u"20260108"_s)));
    for (const QString& name : names.mid(1))
        EXPECT_TRUE(QFileInfo::exists(logsDir() + u"/"_s + name)) << name.toStdString();

    // After an append a day later.
    clock_.set(QDateTime(QDate(2026, 1, 16), QTime(10, 0)));
    UnifiedLog::info(u"T"_s, u"m"_s);
    UnifiedLog::waitForWritesForTesting();
    EXPECT_FALSE(QFileInfo::exists(dayFile(u"20260109"_s)));
    EXPECT_TRUE(QFileInfo::exists(dayFile(u"20260115"_s)));
    EXPECT_TRUE(QFileInfo::exists(dayFile(u"20260116"_s)));
}

TEST_F(LogFileTest, RetentionCutOffIsSevenDaysBeforeNow)
{
    const struct {
        QDateTime now;
        bool deleted;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 17), QTime(0, 0)), false},
        {QDateTime(QDate(2026, 3, 17), QTime(0, 0, 0, 1)), true},
        {QDateTime(QDate(2026, 3, 16), QTime(23, 59, 59, 999)), false},
    };
    const QString dir = home_.makeFolder(u"retention"_s);
    for (const auto& c : cases) {
        writeFile(dir + u"/local-20260310.jsonl"_s, {"{}"});
        LogFiles::applyRetention(dir, c.now);
        EXPECT_EQ(!QFileInfo::exists(dir + u"/local-20260310.jsonl"_s), c.deleted)
            << c.now.toString().toStdString();
    }
}

TEST_F(LogFileTest, FailedAppendDoesNotStopLaterOnes)
{
    // A folder in the place of today's file makes every append of today fail.
    QDir().mkpath(dayFile(u"20260115"_s));
    start();
    UnifiedLog::info(u"T"_s, u"lost"_s);
    UnifiedLog::waitForWritesForTesting();

    clock_.set(QDateTime(QDate(2026, 1, 16), QTime(9, 0)));
    UnifiedLog::info(u"T"_s, u"kept"_s);
    const auto records = recordsOf(dayFile(u"20260116"_s));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(messageOf(records[0]), "kept");
    EXPECT_EQ(runTask(UnifiedLog::readRecent()).size(), 1);
}

TEST_F(LogFileTest, DayFileThatIsAFolderWarnsOnceAndTheConsoleGoesOn)
{
    const QString today = dayFile(u"20260115"_s);
    QDir().mkpath(today);
    const auto warnings = [this, &today] {
        return console().filter(u"[warn/UnifiedLog] cannot write "_s + today).size();
    };
    start();
    for (const QString& message : {u"one"_s, u"two"_s, u"three"_s})
        UnifiedLog::info(u"T"_s, message);
    UnifiedLog::waitForWritesForTesting();
    EXPECT_EQ(warnings(), 1) << console().join(u'\n').toStdString();
    for (const QString& message : {u"one"_s, u"two"_s, u"three"_s})
        EXPECT_TRUE(console().contains(u"[debug/T] "_s + message)) << message.toStdString();
    EXPECT_TRUE(QFileInfo(today).isDir()) << "the folder is left alone";

    // Once the way is clear records reach the file again; a later outage is told again, once.
    QDir(today).removeRecursively();
    UnifiedLog::info(u"T"_s, u"stored"_s);
    ASSERT_EQ(recordsOf(today).size(), 1u);
    QFile::remove(today);
    QDir().mkpath(today);
    UnifiedLog::info(u"T"_s, u"lost again"_s);
    UnifiedLog::info(u"T"_s, u"lost too"_s);
    UnifiedLog::waitForWritesForTesting();
    EXPECT_EQ(warnings(), 2);
}

TEST_F(LogFileTest, FolderThatCannotBeCreatedLeavesTheLogOnTheConsole)
{
    // A file where the folder should be.
    writeFile(logsDir(), {"not a folder"});
    EXPECT_NO_THROW(start(u"1.0"_s));
    EXPECT_FALSE(UnifiedLog::logDirPath());
    ASSERT_FALSE(console().isEmpty());
    EXPECT_TRUE(console().last().startsWith(u"[warn/UnifiedLog] start failed"_s))
        << console().last().toStdString();

    UnifiedLog::info(u"T"_s, u"console only"_s);
    EXPECT_EQ(console().last(), u"[debug/T] console only"_s);
    UnifiedLog::waitForWritesForTesting();
    EXPECT_FALSE(UnifiedLog::logDirPath());

    // Once the way is clear, the next record starts the log again.
    QFile::remove(logsDir());
    UnifiedLog::info(u"T"_s, u"starts it"_s);
    UnifiedLog::waitForWritesForTesting();
    ASSERT_EQ(UnifiedLog::logDirPath(), logsDir());
    UnifiedLog::info(u"T"_s, u"stored"_s);
    const auto records = recordsOf(dayFile(u"20260115"_s));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["v"], "1.0");
    EXPECT_EQ(messageOf(records[1]), "stored");
}

TEST_F(LogFileTest, ConcurrentCallersKeepTheirCallOrder)
{
    start();
    constexpr int kThreads = 4;
    constexpr int kEach = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                UnifiedLog::info(u"T%1"_s.arg(t), QString::number(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const auto records = recordsOf(dayFile(u"20260115"_s));
    ASSERT_EQ(records.size(), size_t(kThreads * kEach + 1));
    std::vector<int> next(kThreads, 0);
    for (size_t i = 1; i < records.size(); ++i) {
        const int thread = std::stoi(records[i]["tag"].get<std::string>().substr(1));
        EXPECT_EQ(std::stoi(messageOf(records[i])), next[thread]++);
    }
}

TEST_F(LogFileTest, SessionIdComesFromTheStartTime)
{
    start();
    const auto records = recordsOf(dayFile(u"20260115"_s));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["sid"], QString::number(clock_.nowMs(), 16).right(6).toStdString());
}
