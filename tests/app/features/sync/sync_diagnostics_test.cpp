#include "account/src/log/unified_log.h"
#include "app/features/sync/sync_diagnostics.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SyncDiagnosticsTest : public testing::Test {
protected:
    SyncDiagnosticsTest()
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        SyncDiagnostics::clearForTesting();
    }

    // The log records written so far, each as "type|tag|message|input|output".
    QStringList logLines()
    {
        QStringList lines;
        for (const auto& record : runTask(UnifiedLog::readRecent(1000))) {
            lines.append(QString::fromStdString(
                record.value("type", "") + "|" + record.value("tag", "") + "|" + record.value("message", "") +
                "|" + (record.contains("input") ? record["input"].dump() : "") + "|" +
                (record.contains("output") ? record["output"].dump() : "")));
        }
        return lines;
    }

    TempHome home_;
    FakeClock clock_;
};

} // namespace

TEST_F(SyncDiagnosticsTest, RunIdsAndBackendLabelsShowNoSecret)
{
    const SyncRunContext run = SyncDiagnostics::startRun(u"webdav · h"_s, u"linux-ab12"_s, u"手动"_s);
    EXPECT_TRUE(QRegularExpression(u"^sync-\\d{13}-[0-9a-f]{4}$"_s).match(run.runId()).hasMatch())
        << run.runId().toStdString();
    EXPECT_TRUE(SyncDiagnostics::ringEvents().isEmpty());

    const std::vector<std::pair<CloudCredential, QString>> cases = {
        {CloudCredential(u"webdav"_s, Json{{"serverUrl", "user:pass@host/dav"}}), u"webdav · host"_s},
        {CloudCredential(u"webdav"_s,
                         Json{{"serverUrl", "https://alice:pw@dav.example.com:8443/remote.php/dav"}}),
         u"webdav · dav.example.com"_s},
        {CloudCredential(u"s3"_s, Json{{"endpoint", "https://s3.example.com"}, {"bucket", "secret-bucket"}}),
         u"s3 · s3.example.com"_s},
        {CloudCredential(u"s3"_s, Json{{"endpoint", "  "}}), u"s3"_s},
        {CloudCredential(u"webdav"_s, Json{{"serverUrl", "nas.local/dav/x"}}), u"webdav · nas.local"_s},
    };
    for (const auto& [credential, label] : cases)
        EXPECT_EQ(SyncDiagnostics::safeBackendLabel(credential), label) << label.toStdString();
}

TEST_F(SyncDiagnosticsTest, RecordingsFillTheRingAndTheLogInTheirShapes)
{
    const SyncRunContext run = SyncDiagnostics::startRun(u"webdav · h"_s, QString(), u"自动"_s);
    const QString id = run.runId();
    run.logRunStart(3, 1, 0);
    run.logDecision(u"articles"_s, u"article"_s, u"a1"_s, u"push"_s, u"pending"_s, Json{{"bytes", 12}});
    run.logDecision(u"articles"_s, u"article"_s, u"a2"_s, u"upload_error"_s, u"HttpFailure"_s, {}, true);
    run.logStageDone(u"articles"_s, {.pulled = 1, .pushed = 2, .skipped = 0, .costMs = 40, .error = u""_s});
    run.logStageDone(u"annotations"_s, {.costMs = 5, .error = std::nullopt, .merged = 3});
    run.logStageDone(u"collections"_s, {.costMs = 7, .error = u"限流"_s});
    run.logRunEnd({.ok = false, .pulled = 1, .pushed = 2, .costMs = 50, .error = u""_s});

    const QList<SyncDiagEvent> ring = SyncDiagnostics::ringEvents();
    ASSERT_EQ(ring.size(), 7);
    EXPECT_EQ(
        ring[0].data.dump(),
        R"({"trigger":"自动","backend":"webdav · h","localArticles":3,"localCollections":1,"localAnnotations":0})");
    EXPECT_EQ(ring[1].level, u"debug"_s);
    EXPECT_EQ(ring[1].data.dump(),
              R"({"entity":"article","id":"a1","action":"push","reason":"pending","bytes":12})");
    EXPECT_EQ(ring[2].level, u"warn"_s);
    // An empty error is a success.
    EXPECT_EQ(ring[3].level, u"behavior"_s);
    EXPECT_EQ(ring[3].data.dump(), R"({"pulled":1,"pushed":2,"skipped":0,"costMs":40})");
    EXPECT_EQ(ring[4].data.dump(), R"({"pulled":0,"pushed":0,"skipped":0,"merged":3,"costMs":5})");
    EXPECT_EQ(ring[5].level, u"warn"_s);
    EXPECT_EQ(ring[6].level, u"warn"_s);
    EXPECT_EQ(ring[6].data.dump(), R"({"ok":false,"pulled":1,"pushed":2,"skipped":0,"costMs":50})");
    const Json json = ring[4].toJson();
    EXPECT_EQ(json["stage"], "annotations");
    EXPECT_FALSE(ring[0].toJson().contains("stage"));

    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(
        u"behavior|behavior|sync_run_start|{\"runId\":\"%1\",\"trigger\":\"自动\",\"backend\":\"webdav · h\",\"localArticles\":3,\"localCollections\":1,\"localAnnotations\":0}|"_s
            .arg(id)));
    EXPECT_TRUE(lines.contains(
        u"debug|Sync/articles|[%1] decision entity=article id=a1 action=push reason=pending {bytes: 12}||"_s
            .arg(id)));
    EXPECT_TRUE(lines.contains(
        u"warn|Sync/articles|[%1] decision entity=article id=a2 action=upload_error reason=HttpFailure||"_s
            .arg(id)));
    EXPECT_TRUE(lines.contains(
        u"warn|Sync/collections|[%1] stage_failed pulled=0 pushed=0 skipped=0 costMs=7 error=限流||"_s.arg(
            id)));
    // No device part for an empty device tag; an empty error ends the line.
    EXPECT_TRUE(lines.contains(
        u"warn|Sync|[%1] sync_run_failed trigger=自动 backend=webdav · h costMs=50 error=||"_s.arg(id)));
}

TEST_F(SyncDiagnosticsTest, TheRingKeepsTheNewest200OldestFirst)
{
    const SyncRunContext run = SyncDiagnostics::startRun(u"s3"_s, u"linux"_s, u"手动"_s);
    for (int i = 0; i < 201; ++i)
        run.logDecision(u"articles"_s, u"article"_s, QString::number(i), u"push"_s, u"pending"_s);
    const QList<SyncDiagEvent> ring = SyncDiagnostics::ringEvents();
    ASSERT_EQ(ring.size(), 200);
    EXPECT_EQ(ring.front().data["id"], "1");
    EXPECT_EQ(ring.back().data["id"], "200");
}
