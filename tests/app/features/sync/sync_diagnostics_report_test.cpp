// The sync diagnostics read back from the unified log, merged with the ring, and the two reports.
#include "account/src/log/unified_log.h"
#include "app/features/sync/sync_diagnostics.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTime>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SyncDiagnosticsReportTest : public testing::Test {
protected:
    explicit SyncDiagnosticsReportTest(Clock& logClock)
    {
        UnifiedLog::resetForTesting(logClock);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        SyncDiagnostics::clearForTesting();
    }
    SyncDiagnosticsReportTest()
        : SyncDiagnosticsReportTest(clock_)
    {}
    ~SyncDiagnosticsReportTest() override { SyncDiagnostics::clearForTesting(); }

    TempHome home_;
    FakeClock clock_;
};

// Ring and log on the same (system) clock, as in the app, so a run's events meet their records.
class SyncDiagnosticsMergeTest : public SyncDiagnosticsReportTest {
protected:
    SyncDiagnosticsMergeTest()
        : SyncDiagnosticsReportTest(Clock::system())
    {}
};

QString eventText(const SyncDiagEvent& event)
{
    return QString::fromStdString(event.toJson().dump());
}

QStringList eventNames(const QList<SyncDiagEvent>& events)
{
    QStringList names;
    for (const SyncDiagEvent& event : events)
        names.append(event.event + u'/' + event.stage.value_or(u"-"_s));
    return names;
}

} // namespace

TEST_F(SyncDiagnosticsReportTest, LogRecordsReadBackAsSyncEvents)
{
    const QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
    const qint64 at = QDateTime(QDate(2026, 3, 5), QTime(8, 0, 1, 250)).toMSecsSinceEpoch();
    struct Case {
        const char* name;
        Json record;
        // The event's JSON, or empty when the record gives none.
        QString expected;
    };
    const std::vector<Case> cases = {
        {"a stage's failure line names its tag, stage and run",
         Json{{"ts", at},
              {"sid", "a1b2c3"},
              {"type", "warn"},
              {"tag", "Sync/content"},
              {"message", "[sync-1700000000000-0a1f] stage_failed pulled=0 pushed=1 error=x"}},
         uR"({"ts":"2026-03-05T08:00:01.250","runId":"sync-1700000000000-0a1f","level":"warn","event":"Sync/content","stage":"content","data":{"msg":"stage_failed pulled=0 pushed=1 error=x"}})"_s},
        {"a content push without run id belongs to its log session",
         Json{{"ts", at},
              {"sid", "a1b2c3"},
              {"type", "behavior"},
              {"tag", "behavior"},
              {"message", "content_push"},
              {"op", "content_push"},
              {"input", {{"articleId", "art-1"}}},
              {"output", {{"files", 2}}}},
         uR"({"ts":"2026-03-05T08:00:01.250","runId":"disk-a1b2c3","level":"behavior","event":"content_push","data":{"articleId":"art-1","files":2}})"_s},
        {"without sid, time or type: \"log\", now and debug",
         Json{{"tag", "CloudConfigSync"}, {"message", "credential applied"}},
         uR"({"ts":"2026-03-05T09:30:00.000","runId":"disk-log","level":"debug","event":"CloudConfigSync","data":{"msg":"credential applied"}})"_s},
        {"a stage in the input wins; output replaces an input key in place; the error's text",
         Json{
             {"ts", at},
             {"sid", "s"},
             {"type", "error"},
             {"tag", "Sync"},
             {"message", "同步失败"},
             {"op", "sync"},
             {"input", {{"runId", "sync-9-0001"}, {"stage", "articles"}, {"pulled", 1}, {"trigger", "手动"}}},
             {"output", {{"pulled", 4}}},
             {"err", {{"type", "HttpFailure"}, {"msg", "GET /dav/x: HTTP 503 Service Unavailable"}}}},
         uR"({"ts":"2026-03-05T08:00:01.250","runId":"sync-9-0001","level":"error","event":"sync","stage":"articles","data":{"pulled":4,"trigger":"手动","msg":"同步失败","error":"GET /dav/x: HTTP 503 Service Unavailable"}})"_s},
        {"an empty stage in the input of a non-sync tag stays empty",
         Json{{"ts", at}, {"sid", "s"}, {"op", "sync_run_end"}, {"input", {{"runId", "r"}, {"stage", ""}}}},
         uR"({"ts":"2026-03-05T08:00:01.250","runId":"r","level":"debug","event":"sync_run_end","stage":""})"_s},
        {"a backend change keeps only type and host of either storage",
         Json{{"ts", at},
              {"sid", "s"},
              {"op", "sync_backend_changed"},
              {"input",
               {{"from", "webdav|https://dav.example.com/dav|alice@example.com|||Lumora"},
                {"to", "s3|https://s3.example.com|AKIAIOSFODNN7EXAMPLE|private-bucket||Lumora"}}}},
         uR"({"ts":"2026-03-05T08:00:01.250","runId":"disk-s","level":"debug","event":"sync_backend_changed","data":{"from":"webdav · dav.example.com","to":"s3 · s3.example.com"}})"_s},
        {"records of other parts give none", Json{{"ts", at}, {"tag", "Reader"}, {"op", "open_article"}}, {}},
        {"a tag that only starts like sync gives none", Json{{"ts", at}, {"tag", "Synced"}}, {}},
        {"a line that is no object gives none", Json::array({1, 2}), {}},
    };
    for (const Case& c : cases) {
        const std::optional<SyncDiagEvent> event = SyncDiagnostics::fromUnifiedLogEntry(c.record, now);
        EXPECT_EQ(event ? eventText(*event) : QString(), c.expected) << c.name;
    }
}

TEST_F(SyncDiagnosticsReportTest, ReadableLinesAndTheReportsShape)
{
    const QDateTime at = QDateTime(QDate(2026, 3, 5), QTime(8, 4, 9, 7));
    const std::vector<std::pair<SyncDiagEvent, QString>> lines = {
        {{at, u"sync-1-0001"_s, u"behavior"_s, u"sync_run_end"_s, std::nullopt,
          Json{{"ok", true}, {"pulled", 2}, {"backend", "webdav · h"}}},
         u"08:04:09 [sync-1-0001] sync_run_end ok=true pulled=2 backend=webdav · h"_s},
        {{at, u"sync-1-0001"_s, u"debug"_s, u"sync_decision"_s, u"articles"_s, Json::object()},
         u"08:04:09 [sync-1-0001][articles] sync_decision"_s},
        {{at, u"disk-x"_s, u"debug"_s, u"Sync"_s, u""_s, Json{{"msg", "a b"}}},
         u"08:04:09 [disk-x][] Sync msg=a b"_s},
    };
    for (const auto& [event, line] : lines)
        EXPECT_EQ(event.toReadableLine(), line);

    const QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(9, 0, 0, 5));
    EXPECT_EQ(SyncDiagnostics::formatReadable({}, now), SyncDiagnostics::kNoEventsHint);
    EXPECT_EQ(SyncDiagnostics::formatReadable({lines[0].first, lines[1].first}, now),
              u"# Lumora · 多端同步诊断日志（最近 2 条）\n生成时间：2026-03-05T09:00:00.005\n---\n"_s +
                  lines[0].second + u'\n' + lines[1].second + u'\n');

    // Nothing recorded: no JSON Lines, the fixed hint.
    EXPECT_EQ(runTask(SyncDiagnostics::buildCombinedJsonlReport()), QString());
    EXPECT_EQ(runTask(SyncDiagnostics::buildCombinedReadableReport()), SyncDiagnostics::kNoEventsHint);
}

TEST_F(SyncDiagnosticsMergeTest, ARunsRingEventsMeetTheirLogRecordsOnceAndWarnLinesStandBeside)
{
    // Ring and log stamp the same moment apart by microseconds; start well inside a second.
    while (QTime::currentTime().msec() > 700) {
    }
    const SyncRunContext run =
        SyncDiagnostics::startRun(u"webdav · dav.example.com"_s, u"linux-ab12"_s, u"手动"_s);
    run.logRunStart(3, 1, 0);
    run.logDecision(u"articles"_s, u"article"_s, u"a1"_s, u"push"_s, u"local_newer"_s);
    run.logStageDone(u"articles"_s, {.pulled = 0, .pushed = 1, .costMs = 5});
    run.logRunEnd({.ok = true, .pushed = 1, .costMs = 9});
    UnifiedLog::info(u"Reader"_s, u"not sync"_s);

    const QList<SyncDiagEvent> events = runTask(SyncDiagnostics::loadCombinedEvents(200));
    QStringList names = eventNames(events);
    names.sort();
    EXPECT_EQ(names,
              QStringList({u"Sync/articles/articles"_s, u"sync_decision/articles"_s, u"sync_run_end/-"_s,
                           u"sync_run_start/-"_s, u"sync_stage_done/articles"_s}));
    for (const SyncDiagEvent& event : events)
        EXPECT_EQ(event.runId, run.runId()) << eventText(event).toStdString();
    for (qsizetype i = 1; i < events.size(); ++i)
        EXPECT_LE(events[i - 1].time, events[i].time);
    EXPECT_EQ(SyncDiagnostics::dedupKey(events.constFirst()),
              QString::number(events.constFirst().time.toSecsSinceEpoch()) + u'|' + run.runId() + u"||"_s +
                  events.constFirst().event);
}

TEST_F(SyncDiagnosticsReportTest, TheReportsHoldTheNewestEventsOfRingAndLog)
{
    const SyncRunContext run = SyncDiagnostics::startRun(u"s3 · s3.example.com"_s, {}, u"自动"_s);
    for (int i = 0; i < 150; ++i)
        run.logDecision(u"collections"_s, u"collection"_s, u"c%1"_s.arg(i), u"skip"_s, u"same_etag"_s);
    for (int i = 0; i < 300; ++i) {
        clock_.advance(std::chrono::seconds(1));
        UnifiedLog::warn(u"Sync/content"_s, u"[sync-5-00ff] stage_failed n=%1"_s.arg(i));
    }

    const QStringList jsonl = runTask(SyncDiagnostics::buildCombinedJsonlReport()).split(u'\n');
    ASSERT_EQ(jsonl.size(), 200);
    QList<SyncDiagEvent> all = SyncDiagnostics::ringEvents();
    for (const Json& record : runTask(UnifiedLog::readRecent(10000))) {
        if (std::optional<SyncDiagEvent> event = SyncDiagnostics::fromUnifiedLogEntry(record, clock_.now()))
            all.append(*event);
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    EXPECT_EQ(jsonl.constLast(), eventText(all.constLast()));
    QString previousTs;
    for (const QString& line : jsonl) {
        const Json event = Json::parse(line.toStdString());
        const QString ts = QString::fromStdString(event["ts"].get<std::string>());
        EXPECT_LE(previousTs, ts);
        previousTs = ts;
    }

    const QString readable = runTask(SyncDiagnostics::buildCombinedReadableReport());
    EXPECT_TRUE(readable.startsWith(u"# Lumora · 多端同步诊断日志（最近 120 条）\n生成时间："_s));
    const QStringList body = readable.section(u"---\n"_s, 1).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(body.size(), 120);
    EXPECT_EQ(body.constLast(), all.constLast().toReadableLine());
}

TEST_F(SyncDiagnosticsReportTest, AnUnreadableLogLeavesTheRingsEvents)
{
    const SyncRunContext run = SyncDiagnostics::startRun(u"webdav"_s, {}, u"手动"_s);
    run.logRunStart(0, 0, 0);
    UnifiedLog::waitForWritesForTesting();
    // Today's log file becomes a link to nothing: the read fails.
    const QString dir = *UnifiedLog::logDirPath();
    const QStringList names = QDir(dir).entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        ASSERT_TRUE(QFile::remove(dir + u'/' + name));
        ASSERT_TRUE(QFile::link(dir + u"/gone"_s, dir + u'/' + name));
    }
    EXPECT_ANY_THROW(runTask(UnifiedLog::readRecent(10)));
    const QList<SyncDiagEvent> events = runTask(SyncDiagnostics::loadCombinedEvents(200));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].event, u"sync_run_start"_s);
}
