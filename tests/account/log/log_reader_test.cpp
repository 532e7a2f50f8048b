#include "account/src/log/log_readable.h"
#include "account/src/log/log_record.h"
#include "account/src/utils/app_temp_directory.h"
#include "tests/account/log/log_fixture.h"
#include "tests/support/qt_printers.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

class LogReaderTest : public LogTest {
protected:
    QByteArray record(const QDateTime& at, const std::string& message)
    {
        ordered_json r{{"ts", at.toMSecsSinceEpoch()},
                       {"sid", "abc123"},
                       {"type", "debug"},
                       {"level", "info"},
                       {"tag", "T"},
                       {"message", message},
                       {"v", "1.0"}};
        return QByteArray::fromStdString(r.dump());
    }
};

} // namespace

TEST_F(LogReaderTest, ReadRecentTakesTheNewestAcrossDaysOldestFirst)
{
    start();
    const QDateTime yesterday(QDate(2026, 1, 14), QTime(8, 0));
    writeFile(dayFile(u"20260114"_s),
              {record(yesterday, "y1"), record(yesterday, "y2"), "not json", record(yesterday, "y3"), "[1]"});
    for (int i = 1; i <= 4; ++i)
        UnifiedLog::info(u"T"_s, u"t%1"_s.arg(i));

    // Today: the init line and t1…t4 (read without waiting by hand: the reader waits itself).
    auto names = [](const QList<ordered_json>& records) {
        std::vector<std::string> out;
        for (const auto& r : records)
            out.push_back(r["message"]);
        return out;
    };
    EXPECT_EQ(names(runTask(UnifiedLog::readRecent(3))), (std::vector<std::string>{"t2", "t3", "t4"}));
    const auto seven = names(runTask(UnifiedLog::readRecent(7)));
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(seven.begin(), seven.begin() + 2),
              (std::vector<std::string>{"y2", "y3"}));
    EXPECT_EQ(runTask(UnifiedLog::readRecent()).size(), 8);
}

TEST_F(LogReaderTest, ReadRecentAlsoReadsAFileWithASevenDigitDate)
{
    start();
    writeFile(logsDir() + u"/local-2026011.jsonl"_s, {record(clock_.now(), "odd")});
    const auto records = runTask(UnifiedLog::readRecent());
    // "local-2026011." sorts before "local-20260115", so it counts as the older file.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0]["message"], "odd");
}

TEST_F(LogReaderTest, NothingLoggedGivesThePlaceholderAndNoExport)
{
    EXPECT_TRUE(runTask(UnifiedLog::readRecent()).isEmpty());
    EXPECT_EQ(runTask(UnifiedLog::recentReadable()), u"（暂无本地日志）"_s);
    EXPECT_FALSE(runTask(UnifiedLog::exportFile({{u"应用"_s, u"Lumora"_s}})));
}

TEST_F(LogReaderTest, ReadableLinesFollowTheRecordKinds)
{
    const qint64 at = QDateTime(QDate(2026, 1, 15), QTime(9, 5, 7)).toMSecsSinceEpoch();
    const struct {
        ordered_json record;
        QString line;
    } cases[] = {
        {{{"ts", at},
          {"type", "debug"},
          {"tag", "Sync"},
          {"message", "done"},
          {"output", {{"n", 2}}},
          {"ms", 15}},
         u"[09:05:07] debug/Sync done n=2 costMs=15"_s},
        {{{"ts", at},
          {"type", "behavior"},
          {"tag", "behavior"},
          {"message", "x"},
          {"op", "x"},
          {"input", {{"url", "u"}, {"ok", true}}},
          {"err", {{"type", "E"}, {"msg", "boom"}}},
          {"ms", -1}},
         uR"([09:05:07] behavior/behavior x x url="u",ok=true err=boom)"_s},
        {{{"ts", "soon"}, {"message", ""}, {"err", {{"type", "E"}}}, {"input", "text"}},
         u"["_s + log_readable::timeForm(-1) + u"] / err="_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(log_readable::line(c.record), c.line);
}

TEST_F(LogReaderTest, ReadableTextHasTitleSummaryAndLines)
{
    start(u"1.4.0"_s, u"Lumora"_s);
    UnifiedLog::info(u"Sync"_s, u"done"_s);
    clock_.set(QDateTime(QDate(2026, 1, 15), QTime(11, 30, 5)));
    UnifiedLog::warn(u"Sync"_s, u"slow"_s);

    const QString sid = logSessionId(QDateTime(QDate(2026, 1, 15), QTime(10, 0)).toMSecsSinceEpoch());
    const QString expected = u"Lumora 本地日志\n"_s + u"版本: 1.4.0  会话: "_s + sid +
                             u"  时间: 2026-01-15 10:00 ~ 2026-01-15 11:30  共 3 条\n"_s + u"---\n"_s +
                             u"[10:00:00] debug/UnifiedLog init dir="_s + logsDir() + u" version=1.4.0\n"_s +
                             u"[10:00:00] debug/Sync done\n"_s + u"[11:30:05] warn/Sync slow\n"_s;
    EXPECT_EQ(runTask(UnifiedLog::recentReadable()), expected);
}

TEST_F(LogReaderTest, SummaryShowsOneTimeWhenAllRecordsShareIt)
{
    start();
    UnifiedLog::info(u"Sync"_s, u"done"_s);
    const QString text = runTask(UnifiedLog::recentReadable());
    EXPECT_TRUE(text.startsWith(u"本地日志\n版本:   会话: "_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"  时间: 2026-01-15 10:00  共 2 条\n"_s)) << text.toStdString();
}

TEST_F(LogReaderTest, ExportWritesHeaderAndTextToAPrivateFile)
{
    start(u"1.4.0"_s);
    UnifiedLog::info(u"Sync"_s, u"done"_s);
    clock_.set(QDateTime(QDate(2026, 1, 15), QTime(10, 1, 2)));

    const auto path = runTask(UnifiedLog::exportFile(
        {{u"应用"_s, u"Lumora"_s}, {u"  "_s, u"hidden"_s}, {u"应用版本"_s, u"1.4.0"_s}}));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, AppTempDirectory::path() + u"/local-logs.txt"_s);
    EXPECT_EQ(QFileInfo(*path).permissions() & 0x0077, QFileDevice::Permissions()) << "readable by others";

    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    const QString expectedHead = u"========== 环境信息 ==========\n"_s +
                                 u"导出时间：2026-01-15 10:01:02\n"_s + u"系统：linux "_s +
                                 log_readable::osVersion() + u"\n"_s + u"应用：Lumora\n"_s +
                                 u"应用版本：1.4.0\n"_s + QString(30, u'=') + u"\n\n"_s;
    EXPECT_EQ(content, expectedHead + runTask(UnifiedLog::recentReadable()));

    // A second export replaces the first.
    UnifiedLog::info(u"Sync"_s, u"again"_s);
    ASSERT_TRUE(runTask(UnifiedLog::exportFile()));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString second = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(second.endsWith(u"debug/Sync again\n"_s));
    EXPECT_FALSE(second.contains(u"应用："_s));
}

TEST_F(LogReaderTest, UnreadableFileMakesReadRecentFail)
{
    start();
    // A dangling link as the newest day file cannot be opened.
    ASSERT_TRUE(QFile::link(home_.path() + u"/missing"_s, dayFile(u"20260116"_s)));
    EXPECT_THROW(runTask(UnifiedLog::readRecent()), std::runtime_error);
    // The chain goes on after the failed read.
    UnifiedLog::info(u"T"_s, u"after"_s);
    QFile::remove(dayFile(u"20260116"_s));
    EXPECT_EQ(runTask(UnifiedLog::readRecent()).size(), 2);
}
