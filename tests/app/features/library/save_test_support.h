#pragma once

#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/unique_millis.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_parse_service.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Small real image files.
QByteArray jpegBytes();
QByteArray pngBytes();

// What the image host answers for one path.
struct FakeImage {
    int status = 200;
    QByteArray body;
    // Sent as Content-Type when not empty.
    std::string contentType;
    std::chrono::milliseconds delay{0};
    // Sent in chunks, without Content-Length.
    bool chunked = false;
};

// An image host on 127.0.0.1: GET "/<name>" answers what was put under that name, else 404. Keeps
// the most requests that were in flight at one time.
class FakeImageHost {
public:
    FakeImageHost();

    void put(const std::string& name, FakeImage image);
    // "http://127.0.0.1:<port>/<name>"
    QString url(const std::string& name) const;
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    int mostInFlight() const { return mostInFlight_; }

private:
    mutable std::mutex mutex_;
    std::map<std::string, FakeImage> images_;
    std::atomic<int> inFlight_{0};
    std::atomic<int> mostInFlight_{0};
    FakeHttpServer server_;
};

// Every event of a save bus, in the order it was delivered.
class SaveEventRecorder : public QObject {
public:
    explicit SaveEventRecorder(SaveBus& bus);

    const std::vector<SaveEvent>& events() const { return events_; }
    std::vector<SavePhase> phases() const;
    // Delivers the events pushed so far (the bus queues each delivery).
    void receivePushed() const;

private:
    std::vector<SaveEvent> events_;
};

// A repository over a database file in the test's home, with the loopback parse service and image
// host, a save bus of its own and a started log.
class SaveTest : public DatabaseTest, public LoggedTest {
protected:
    SaveTest();

    std::optional<ArticleRow> stored(const QString& id);
    // The text of a file, or none when it does not exist.
    static std::optional<QString> fileText(const QString& path);
    QString articleFolder(const QString& id) const;
    // The Markdown of a page that shows the host's images with these names.
    QString markdownWithImages(const std::vector<std::string>& names) const;

    std::unique_ptr<AppDatabase> database_ = makeDatabase();
    FakeParseService parser_;
    FakeImageHost images_;
    // Gone before the fakes, so its connections do not hold their threads up.
    QNetworkAccessManager network_;
    UniqueMillis millis_;
    SaveBus bus_;
    SaveEventRecorder recorder_{bus_};
    Preferences preferences_{home_.path() + QStringLiteral("/config/lumora.conf")};
    QString dataDir_ = home_.makeFolder(QStringLiteral("data"));
    ArticleClipper* clipper_ = nullptr;
    // Empty: the fake parse service's.
    QString parserBaseUrl_;
    std::unique_ptr<ArticleRepository> repository_;

    void makeRepository();
};
