// Seeded randomised scenarios with three devices on one real Apache WebDAV share, each behind a
// fault proxy of its own: random work (saves with pictures, highlights with thoughts, stars, reading
// state, bin, restore, purge, collections) under 500s, dropped connections and cut replies; then a
// network's sign-in portal that answers every request of a round, and in another round one that
// takes over the picture requests partway through a run; then three clean rounds on each device.
// After that the libraries and the storage hold the same bytes, no library holds a web page, purged
// articles are gone everywhere, the portal started no endless runs, and the message the user reads
// behind it names the portal in Chinese.
#include "app/features/settings/app_settings.h"
#include "tests/account/cloud/apache_suite_test.h"
#include "tests/account/cloud/dav_fault_proxy.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/app/features/sync/sync_device.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <httplib.h>
#include <random>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kDevices = 3;

// What the network does with the devices' requests in a round.
enum class Weather { Clear, Stormy, Portal, PortalOnPictures };

// A device's run behind the portal: the runs it started during the round and what the last said.
struct PortalRound {
    int runs = 0;
    // Those it started after five minutes on its clock.
    int laterRuns = 0;
    int portalReplies = 0;
    QString lastError;
};

class PortalScenario {
public:
    PortalScenario(quint32 seed, const TempHome& home, DavTestServer& server, FakeClock& clock)
        : seed_(seed)
        , random_(seed)
        , server_(server)
        , clock_(clock)
    {
        server.makeShareFolder(folder());
        // Each picture's bytes name it, so a picture in the wrong place shows.
        pictures_.on("GET", R"(/pic-[0-9-]+\.png)",
                     [](const httplib::Request& request, httplib::Response& response) {
                         response.set_content("\x89PNG\r\n\x1a\n" + request.path, "image/png");
                     });
        const QUrl upstream(server.serverUrl());
        for (int index = 0; index < kDevices; ++index) {
            proxies_.push_back(std::make_unique<DavFaultProxy>(
                upstream, [this, index](const RawHttpRequest& request, int number) {
                    const DavFault fault = faultOf(request, number);
                    if (fault == portal_)
                        ++portalReplies_[index];
                    return fault;
                }));
            devices_.push_back(
                std::make_unique<SyncDevice>(home.makeFolder(u"p%1-%2"_s.arg(seed).arg(index)), clock));
            devices_.back()->app().preferences().setBool(AppSettings::kAutoSyncKey, false);
            devices_.back()->lifecycle().onCloudCredentialApplied(webDavCredential(
                proxies_.back()->urlFor(upstream) + folder() + u'/', server.username(), server.password()));
        }
        const DavFault portals[] = {DavFault::SignInPage, DavFault::RedirectToPortal, DavFault::ForeignXml};
        portal_ = portals[seed % 3];
    }

    // Random work and runs of every device under the storms.
    void stormyRounds(int rounds)
    {
        weather_ = Weather::Stormy;
        for (int round = 0; round < rounds; ++round) {
            for (int index : order()) {
                const int edits = 1 + int(random_() % 3);
                for (int i = 0; i < edits; ++i)
                    edit(index, round * 10 + i);
                runOnce(index);
            }
        }
        weather_ = Weather::Clear;
    }

    // A round behind the portal: with `onPictures`, only the picture requests after the first few
    // of each device's run meet it (every device has a picture to send first); else every request.
    std::vector<PortalRound> portalRound(bool onPictures, int step)
    {
        std::vector<PortalRound> seen(kDevices);
        for (int index = 0; index < kDevices; ++index) {
            if (onPictures)
                saveWithPicture(index, step + index);
            else
                edit(index, step + index);
        }
        for (int index : order()) {
            const qint64 runsBefore = sessionCount(index);
            const int repliesBefore = portalReplies_[index];
            pictureRoundFrom_ = proxies_[index]->requestCount() + 1 + int(random_() % 4);
            weather_ = onPictures ? Weather::PortalOnPictures : Weather::Portal;
            (void)syncAdvancing(*devices_[index], clock_);
            // Long enough, on the devices' clock, for every follow-up they may start; in the second
            // half none may start any more.
            qint64 runsHalfway = 0;
            for (int minute = 0; minute < 10; ++minute) {
                clock_.advance(1min);
                waitUntilIdle();
                if (minute == 4)
                    runsHalfway = sessionCount(index);
            }
            weather_ = Weather::Clear;
            seen[index] = {.runs = int(sessionCount(index) - runsBefore),
                           .laterRuns = int(sessionCount(index) - runsHalfway),
                           .portalReplies = portalReplies_[index] - repliesBefore,
                           .lastError = lastError(index)};
        }
        return seen;
    }

    // Three runs of each device in turn, with nothing in the way.
    void cleanRounds()
    {
        weather_ = Weather::Clear;
        for (int round = 0; round < 3; ++round) {
            for (int index = 0; index < kDevices; ++index)
                runOnce(index);
        }
        waitUntilIdle();
    }

    SyncDevice& device(int index) { return *devices_[index]; }
    const QStringList& purged() const { return purged_; }
    QString storagePath(const QString& relative) const
    {
        return server_.sharePath() + u'/' + folder() + u"/TvContent/"_s + relative;
    }

private:
    QString folder() const { return u"portal-%1"_s.arg(seed_); }

    DavFault faultOf(const RawHttpRequest& request, int number) const
    {
        switch (weather_) {
        case Weather::Clear:
            return DavFault::None;
        case Weather::Portal:
            return portal_;
        case Weather::PortalOnPictures:
            return number >= pictureRoundFrom_ && request.path.contains("/images/") ? portal_
                                                                                    : DavFault::None;
        case Weather::Stormy:
            break;
        }
        std::mt19937 draw(seed_ * 7919u + quint32(number));
        const int roll = int(draw() % 100);
        if (roll < 6)
            return DavFault::ServerError;
        if (roll < 10)
            return DavFault::Drop;
        if (roll < 14)
            return DavFault::CutReply;
        return DavFault::None;
    }

    // One run of the device, asked for again when a follow-up of its own was still going.
    void runOnce(int index)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            waitUntilIdle();
            const std::optional<SyncGateway::Outcome> outcome = syncAdvancing(*devices_[index], clock_);
            if (!outcome || !outcome->busy)
                return;
        }
    }

    void waitUntilIdle()
    {
        EXPECT_TRUE(driveUntil(clock_, [&] {
            return std::none_of(devices_.begin(), devices_.end(),
                                [](const auto& device) { return device->lifecycle().isBusy(); });
        }));
    }

    qint64 sessionCount(int index)
    {
        return runTask(devices_[index]->database().query(u"SELECT COUNT(*) AS n FROM sync_sessions"_s))
            .front()
            .integer(u"n");
    }

    QString lastError(int index)
    {
        const std::vector<SqlRow> rows = runTask(devices_[index]->database().query(
            u"SELECT error FROM sync_sessions WHERE success = 0 ORDER BY id DESC LIMIT 1"_s));
        return rows.empty() || rows.front().isNull(u"error") ? QString() : rows.front().text(u"error");
    }

    std::vector<int> order()
    {
        std::vector<int> indexes{0, 1, 2};
        std::shuffle(indexes.begin(), indexes.end(), random_);
        return indexes;
    }

    QStringList idsOf(int index, const QString& sql)
    {
        QStringList ids;
        for (const SqlRow& row : runTask(devices_[index]->database().query(sql)))
            ids.append(row.text(u"id"));
        return ids;
    }

    QString pick(const QStringList& ids)
    {
        return ids.isEmpty() ? QString() : ids[int(random_() % ids.size())];
    }

    // A new article whose text shows a picture the device fetches.
    void saveWithPicture(int index, int step)
    {
        // Ids are the saving time in milliseconds: the devices share one clock here.
        clock_.advance(std::chrono::milliseconds(700 + random_() % 2000));
        ArticleRepository& library = devices_[index]->articles();
        const Article saved = runTask(library.saveManual(u"文章-%1-%2"_s.arg(seed_).arg(step), u"正文"_s));
        writerOf_.insert(saved.id, index);
        const QString picture = pictures_.url(u"/pic-%1-%2.png"_s.arg(seed_).arg(step)).toString();
        (void)runTask(
            library.updateContent(saved.id, u"正文 %1-%2\n\n![](%3)\n"_s.arg(seed_).arg(step).arg(picture)));
    }

    // One seeded change on one device; a change the library refuses is left out.
    void edit(int index, int step)
    {
        clock_.advance(std::chrono::milliseconds(700 + random_() % 2000));
        SyncDevice& device = *devices_[index];
        ArticleRepository& library = device.articles();
        const QString live = pick(idsOf(index, u"SELECT id FROM articles WHERE is_removed = 0"_s));
        const QString binned =
            pick(idsOf(index, u"SELECT id FROM articles WHERE is_removed = 1 AND status >= 0"_s));
        const QString collection = pick(idsOf(index, u"SELECT id FROM collections WHERE is_removed = 0"_s));
        try {
            switch (random_() % 11) {
            case 0:
            case 1:
                saveWithPicture(index, step);
                break;
            case 2:
                if (!live.isEmpty()) {
                    Highlight highlight;
                    highlight.id = device.annotationStore().newHighlightId();
                    highlight.quote = u"划线-%1"_s.arg(step);
                    highlight.createdAt = clock_.now();
                    highlight.notes = {HighlightNote{.id = device.annotationStore().newHighlightNoteId(),
                                                     .content = u"想法-%1"_s.arg(step),
                                                     .createdAt = clock_.now()}};
                    (void)runTask(device.annotationStore().addHighlight(live, highlight));
                }
                break;
            case 3:
                if (!live.isEmpty())
                    (void)runTask(device.annotationStore().addArticleNote(live, u"笔记-%1"_s.arg(step)));
                break;
            case 4:
                if (!live.isEmpty())
                    runTask(library.toggleStar(live));
                break;
            case 5:
                if (!live.isEmpty())
                    runTask(library.updateStatus(live, ArticleStatus::Read));
                break;
            case 6:
                if (!live.isEmpty())
                    runTask(library.deleteArticle(live));
                else if (!binned.isEmpty())
                    (void)runTask(library.restore(binned));
                break;
            case 7:
                if (!binned.isEmpty())
                    (void)runTask(library.restore(binned));
                break;
            case 8:
                if (!live.isEmpty()) {
                    runTask(library.deleteArticle(live));
                    runTask(device.recycleBin().purge(live));
                    purged_.append(live);
                }
                break;
            case 9:
                (void)runTask(device.collections().createCollection(u"合集-%1-%2"_s.arg(seed_).arg(step)));
                break;
            default:
                if (!live.isEmpty() && !collection.isEmpty())
                    runTask(device.collections().addToCollection(live, collection));
                // Texts change only on the device that wrote them: two edits of one text made on
                // both sides before either synced are a conflict the other tests cover.
                if (!live.isEmpty() && writerOf_.value(live, -1) == index) {
                    const QString picture =
                        pictures_.url(u"/pic-%1-%2.png"_s.arg(seed_).arg(step)).toString();
                    (void)runTask(library.updateContent(
                        live, u"改 %1-%2\n\n![](%3)\n"_s.arg(seed_).arg(step).arg(picture)));
                }
                break;
            }
        } catch (const std::exception&) {
        }
    }

    quint32 seed_;
    std::mt19937 random_;
    DavTestServer& server_;
    FakeClock& clock_;
    FakeHttpServer pictures_;
    Weather weather_ = Weather::Clear;
    DavFault portal_ = DavFault::SignInPage;
    // The request number (of the device's proxy) from which picture requests meet the portal.
    int pictureRoundFrom_ = 0;
    int portalReplies_[kDevices] = {0, 0, 0};
    std::vector<std::unique_ptr<DavFaultProxy>> proxies_;
    std::vector<std::unique_ptr<SyncDevice>> devices_;
    // Article id → the device that wrote its text.
    QMap<QString, int> writerOf_;
    QStringList purged_;
};

// Behind the portal: a handful of runs at most, and a failed one names the portal in Chinese.
void expectPortalHandled(const std::vector<PortalRound>& round, const char* which)
{
    for (int index = 0; index < kDevices; ++index) {
        SCOPED_TRACE(testing::Message() << which << ", device " << index);
        EXPECT_LE(round[index].runs, 3);
        EXPECT_EQ(round[index].laterRuns, 0);
        if (round[index].portalReplies == 0)
            continue;
        EXPECT_TRUE(round[index].lastError.contains(u"登录当前网络"_s))
            << round[index].lastError.toStdString();
        EXPECT_FALSE(round[index].lastError.contains(u"云端目录为空"_s))
            << round[index].lastError.toStdString();
    }
}

// Every file of the live articles' texts and pictures in the storage, in liveArticleFiles' form.
QStringList storedArticleFiles(const PortalScenario& scenario, const QStringList& liveFiles)
{
    QSet<QString> ids;
    for (const QString& line : liveFiles)
        ids.insert(line.section(u'/', 0, 0));
    QStringList files;
    const QDir content(scenario.storagePath(u"content"_s));
    for (const QString& id : ids) {
        QDirIterator it(content.filePath(id), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            const QByteArray bytes =
                file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
            files.append(content.relativeFilePath(it.filePath()) + u": "_s +
                         QString::fromLatin1(bytes.toHex()));
        }
    }
    files.sort();
    return files;
}

// The files under `folder` that hold a web page.
QStringList webPagesUnder(const QString& folder)
{
    QStringList pages;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll().toLower() : QByteArray();
        if (bytes.contains("<!doctype html") || bytes.contains("<html"))
            pages.append(it.filePath());
    }
    return pages;
}

// The purged article: nothing of it left on the device nor in the storage.
void expectPurgedEverywhere(PortalScenario& scenario, const QString& id)
{
    SCOPED_TRACE("purged " + id.toStdString());
    for (int index = 0; index < kDevices; ++index) {
        SyncDevice& device = scenario.device(index);
        EXPECT_FALSE(QFileInfo::exists(device.dataFolder() + u"/articles/"_s + id)) << "device " << index;
        const std::vector<SqlRow> left = runTask(device.database().query(
            u"SELECT (SELECT COUNT(*) FROM articles WHERE id = ?1 AND (is_removed = 0 OR status >= 0)) + "
            "(SELECT COUNT(*) FROM highlights WHERE article_id = ?1) + "
            "(SELECT COUNT(*) FROM article_notes WHERE article_id = ?1) + "
            "(SELECT COUNT(*) FROM article_collections WHERE article_id = ?1) AS n"_s,
            std::vector<SqlValue>{id}));
        EXPECT_EQ(left.front().integer(u"n"), 0) << "device " << index;
    }
    EXPECT_FALSE(QFileInfo::exists(scenario.storagePath(u"content/"_s + id)));
    EXPECT_FALSE(QFileInfo::exists(scenario.storagePath(u"annotations/"_s + id + u".json"_s)));
    QDirIterator collections(scenario.storagePath(u"collections"_s), QDir::Files);
    while (collections.hasNext()) {
        QFile file(collections.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QJsonValue item : QJsonDocument::fromJson(file.readAll()).object()[u"items"_s].toArray())
            EXPECT_NE(item[u"articleId"_s].toString(), id) << collections.fileName().toStdString();
    }
}

class ContentSyncPortalScenariosTest : public ApacheSuite<testing::TestWithParam<quint32>> {
protected:
    TempHome home_;
    FakeClock clock_{QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC)};
};

} // namespace

TEST_P(ContentSyncPortalScenariosTest, ThreeLibrariesConvergeAfterStormsAndPortals)
{
    if (!sharedServer_)
        GTEST_SKIP() << whyMissing_.toStdString();
    SCOPED_TRACE(testing::Message() << "seed " << GetParam());
    PortalScenario scenario(GetParam(), home_, *sharedServer_, clock_);
    scenario.stormyRounds(4);
    expectPortalHandled(scenario.portalRound(false, 100), "portal from the start");
    const std::vector<PortalRound> onPictures = scenario.portalRound(true, 200);
    expectPortalHandled(onPictures, "portal on pictures");
    EXPECT_TRUE(std::any_of(onPictures.begin(), onPictures.end(), [](const PortalRound& round) {
        return round.portalReplies > 0;
    })) << "no picture request met the portal";
    scenario.cleanRounds();

    SyncDevice& first = scenario.device(0);
    const QStringList files = liveArticleFiles(first);
    EXPECT_FALSE(files.isEmpty());
    for (int index = 1; index < kDevices; ++index) {
        SyncDevice& other = scenario.device(index);
        EXPECT_EQ(first.articleState(), other.articleState()) << "device " << index;
        EXPECT_EQ(first.collectionState(), other.collectionState()) << "device " << index;
        EXPECT_EQ(files.join(u'\n').toStdString(), liveArticleFiles(other).join(u'\n').toStdString())
            << "device " << index;
    }
    EXPECT_EQ(files.join(u'\n').toStdString(), storedArticleFiles(scenario, files).join(u'\n').toStdString());
    for (int index = 0; index < kDevices; ++index)
        EXPECT_EQ(webPagesUnder(scenario.device(index).dataFolder() + u"/articles"_s), QStringList())
            << "device " << index;
    EXPECT_EQ(webPagesUnder(scenario.storagePath(u"content"_s)), QStringList());
    for (const QString& id : scenario.purged())
        expectPurgedEverywhere(scenario, id);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ContentSyncPortalScenariosTest, testing::Values(1u, 2u, 3u, 4u, 5u));
