// The real program through a whole run: it opens an article, the reader scrolls it through the
// page's own debugging port, and the program is asked to quit right after the last scroll. What
// the reader did must be in the database afterwards, and the next start must open at that place.

#include "tests/support/qt_printers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

const QString kGuideId = u"lumora-guide"_s;
// A start, a web page and a debug build's first write all take their time on a loaded machine.
constexpr int kStepTimeoutMs = 90'000;

template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = kStepTimeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// One value of the program's database, read while the program may be writing it.
struct GuideState {
    double readProgress = -1;
    int status = -1;
    int sessions = 0;
    qint64 sessionMs = 0;
};

std::optional<GuideState> readGuide(const QString& databasePath)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 5000);
    std::optional<GuideState> state;
    const auto each = [db](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(statement, 1, "lumora-guide", -1, SQLITE_STATIC);
        bool any = false;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            any = true;
            row(statement);
        }
        sqlite3_finalize(statement);
        return any;
    };
    GuideState found;
    if (each("SELECT read_progress, status FROM articles WHERE id = ?1", [&found](sqlite3_stmt* s) {
            found.readProgress = sqlite3_column_double(s, 0);
            found.status = sqlite3_column_int(s, 1);
        })) {
        each("SELECT COUNT(*), COALESCE(SUM(duration_ms), 0) FROM reading_sessions WHERE article_id = ?1",
             [&found](sqlite3_stmt* s) {
                 found.sessions = sqlite3_column_int(s, 0);
                 found.sessionMs = sqlite3_column_int64(s, 1);
             });
        state = found;
    }
    sqlite3_close(db);
    return state;
}

// Fills the library with `count` articles beside the guide: copies of its row, saved before it, so
// the guide stays at the top of the list.
bool addArticles(const QString& databasePath, int count)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const QByteArray sql =
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        u"INSERT INTO articles (id, url, title, author, source, published_at, excerpt, status, "
        u"read_progress, starred, saved_at, image_status, sync_status, revision, updated_at, "
        u"is_removed, content_synced, content_version, local_content_version) "
        u"SELECT 'bulk-' || i, 'https://example.com/posts/' || i, '一篇值得细读的文章 ' || i, "
        u"author, source, published_at, excerpt, 0, 0.0, 0, saved_at - i * 60000, image_status, "
        u"sync_status, 1, updated_at, 0, content_synced, content_version, local_content_version "
        u"FROM articles, n WHERE articles.id = 'lumora-guide'"_s.arg(count)
            .toUtf8();
    char* error = nullptr;
    const bool done = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK &&
                      sqlite3_changes(db) == count;
    if (error)
        ADD_FAILURE() << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return done;
}

// The reader page of the running program, reached through the web engine's debugging port the way
// a developer's tools reach it.
class DevToolsPage {
public:
    // The first page the program shows from a local file (the reader's article page).
    static std::unique_ptr<DevToolsPage> connect(quint16 port)
    {
        QNetworkAccessManager network;
        QString socketUrl;
        spinUntil([&] {
            std::unique_ptr<QNetworkReply> reply(
                network.get(QNetworkRequest(QUrl(u"http://127.0.0.1:%1/json/list"_s.arg(port)))));
            if (!spinUntil([&] { return reply->isFinished(); }, 5000) ||
                reply->error() != QNetworkReply::NoError)
                return false;
            for (const QJsonValue& target : QJsonDocument::fromJson(reply->readAll()).array()) {
                const QJsonObject page = target.toObject();
                if (page.value(u"type"_s) == u"page"_s &&
                    page.value(u"url"_s).toString().startsWith(u"file:"_s))
                    socketUrl = page.value(u"webSocketDebuggerUrl"_s).toString();
            }
            return !socketUrl.isEmpty();
        });
        if (socketUrl.isEmpty())
            return nullptr;
        auto page = std::make_unique<DevToolsPage>();
        page->socket_.open(QUrl(socketUrl));
        if (!spinUntil([&] { return page->socket_.state() == QAbstractSocket::ConnectedState; }, 10'000))
            return nullptr;
        return page;
    }

    DevToolsPage()
    {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains(u"id"_s))
                answers_.insert(message.value(u"id"_s).toInt(), message);
        });
    }

    // The value of `expression` in the page (awaited when it is a promise); null on any failure.
    QJsonValue evaluate(const QString& expression)
    {
        const int id = ++lastId_;
        const QJsonObject call{{u"id"_s, id},
                               {u"method"_s, u"Runtime.evaluate"_s},
                               {u"params"_s, QJsonObject{{u"expression"_s, expression},
                                                         {u"awaitPromise"_s, true},
                                                         {u"returnByValue"_s, true}}}};
        socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
        if (!spinUntil([&] { return answers_.contains(id); }, 20'000))
            return QJsonValue::Null;
        const QJsonObject answer = answers_.take(id);
        return answer.value(u"result"_s).toObject().value(u"result"_s).toObject().value(u"value"_s);
    }

    // Waits until the page shows its article and can scroll; the page's scroll range, or 0.
    double waitUntilReadable()
    {
        double range = 0;
        spinUntil([&] {
            range = evaluate(u"document.documentElement.classList.contains('orlo-ready') ? "
                             u"document.scrollingElement.scrollHeight - window.innerHeight : 0"_s)
                        .toDouble();
            return range > 0;
        });
        return range;
    }

private:
    QWebSocket socket_;
    QHash<int, QJsonObject> answers_;
    int lastId_ = 0;
};

// One run of the program in its own home.
class Program {
public:
    explicit Program(const QProcessEnvironment& environment)
        : environment_(environment)
    {
        // Read as it comes: a full pipe would stop the program.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                         [this] { output_ += process_.readAllStandardOutput(); });
    }
    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool start(quint16 debuggingPort)
    {
        QProcessEnvironment environment = environment_;
        environment.insert(u"QTWEBENGINE_REMOTE_DEBUGGING"_s, u"127.0.0.1:%1"_s.arg(debuggingPort));
        process_.setProcessEnvironment(environment);
        process_.start(QString::fromUtf8(LUMORA_EXECUTABLE_PATH), {});
        return process_.waitForStarted(10'000);
    }

    // A second start with a link, which hands it to this one and ends.
    bool forward(const QString& link) const
    {
        QProcess second;
        second.setProcessEnvironment(environment_);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QString::fromUtf8(LUMORA_EXECUTABLE_PATH), {link});
        return second.waitForStarted(10'000) &&
               spinUntil([&] { return second.state() == QProcess::NotRunning; }, 30'000) &&
               second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
    }

    bool waitForLog(const QByteArray& text)
    {
        return spinUntil([&] { return output_.contains(text); });
    }

    // Waits until the program has logged a saved progress of the guide above `floor`.
    bool waitForSavedProgressAbove(double floor)
    {
        static const QRegularExpression saved(
            uR"(read_progress_saved input=id="lumora-guide" output=progress=([0-9.]+))"_s);
        return spinUntil([&] {
            QRegularExpressionMatchIterator matches = saved.globalMatch(QString::fromUtf8(output_));
            while (matches.hasNext()) {
                if (matches.next().captured(1).toDouble() > floor)
                    return true;
            }
            return false;
        });
    }

    // Asks the program to end the way a logout does, and waits for it.
    bool quit()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        return spinUntil([&] { return process_.state() == QProcess::NotRunning; });
    }

    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
    int exitCode() const { return process_.exitCode(); }
    std::string log() const { return output_.right(6000).toStdString(); }

private:
    QProcessEnvironment environment_;
    QProcess process_;
    QByteArray output_;
};

class HostQuitTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        environment_ = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, folder] : {std::pair{u"HOME"_s, u"home"_s},
                                           {u"XDG_DATA_HOME"_s, u"data"_s},
                                           {u"XDG_CONFIG_HOME"_s, u"config"_s},
                                           {u"XDG_CACHE_HOME"_s, u"cache"_s},
                                           {u"XDG_RUNTIME_DIR"_s, u"runtime"_s},
                                           {u"TMPDIR"_s, u"tmp"_s}}) {
            const QString path = home_.filePath(folder);
            QDir().mkpath(path);
            environment_.insert(name, path);
        }
        QFile::setPermissions(home_.filePath(u"runtime"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The user agreed to the privacy policy at an earlier start.
        QSettings preferences(home_.filePath(u"config/lumora/lumora.conf"_s), QSettings::IniFormat);
        preferences.setValue(u"tovani_account_privacy_agreed_1011_v1"_s, u"true"_s);
        preferences.sync();
    }

    // The program's database, once it exists.
    QString databasePath() const
    {
        QDirIterator files(home_.filePath(u"data"_s), {u"content.sqlite"_s}, QDir::Files,
                           QDirIterator::Subdirectories);
        return files.hasNext() ? files.next() : QString();
    }

    std::optional<GuideState> guide() const
    {
        const QString path = databasePath();
        return path.isEmpty() ? std::nullopt : readGuide(path);
    }

    // Starts the program, opens the guide article through a link and waits for its page.
    std::unique_ptr<DevToolsPage> openGuide(Program& program, bool firstStart)
    {
        const quint16 port = freeLoopbackPort();
        EXPECT_NE(port, 0);
        if (!program.start(port))
            return nullptr;
        // A link reaches the program once it is up; at the first start, once it has written the
        // guide article too. The database is read only after the program has ended: a reader's
        // lock would fail the program's writes.
        if (!program.waitForLog("desktop_window_ready") ||
            (firstStart && !program.waitForLog("seed_imported"))) {
            ADD_FAILURE() << "the program did not come up, or stored no guide article\n" << program.log();
            return nullptr;
        }
        if (!program.forward(u"lumora://article?id="_s + kGuideId)) {
            ADD_FAILURE() << "the link did not reach the running program";
            return nullptr;
        }
        std::unique_ptr<DevToolsPage> page = DevToolsPage::connect(port);
        if (!page)
            ADD_FAILURE() << "the reader page never showed\n" << program.log();
        return page;
    }

    // Opens the guide, scrolls it twice, quits right after the second scroll and looks at what
    // was stored; then opens it again and looks where it opens.
    void scrollQuitAndReopen(bool firstStart)
    {
        double savedPlace = 0;
        {
            Program program(environment_);
            std::unique_ptr<DevToolsPage> page = openGuide(program, firstStart);
            ASSERT_TRUE(page);
            ASSERT_GT(page->waitUntilReadable(), 0) << "the guide must be long enough to scroll";

            // The first scroll engages the reader; its progress reaches the database through the
            // usual one-second debounce.
            page->evaluate(
                u"window.scrollTo(0, 0.4 * (document.scrollingElement.scrollHeight - window.innerHeight))"_s);
            ASSERT_TRUE(program.waitForSavedProgressAbove(0.3)) << program.log();

            // The second scroll is followed at once by the quit: only the reader's own end can save
            // it. The marker travels the page's channel behind the progress report, so once the
            // program has printed it, the report has arrived as well.
            const QJsonValue place =
                page->evaluate(u"new Promise(function (done) {"
                               u"  var range = document.scrollingElement.scrollHeight - window.innerHeight;"
                               u"  window.scrollTo(0, 0.8 * range);"
                               u"  setTimeout(function () {"
                               u"    appBridge.postMessage(JSON.stringify({type: 'log', tag: 'QuitTest', "
                               u"message: 'scrolled'}));"
                               u"    done(Math.round(window.scrollY / range * 10000) / 10000);"
                               u"  }, 400);"
                               u"})"_s);
            ASSERT_TRUE(place.isDouble());
            savedPlace = place.toDouble();
            ASSERT_GT(savedPlace, 0.6);
            ASSERT_TRUE(program.waitForLog("[QuitTest] scrolled")) << program.log();
            ASSERT_TRUE(program.quit());

            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.log();
            EXPECT_EQ(program.exitCode(), 0) << program.log();
            const std::optional<GuideState> state = guide();
            ASSERT_TRUE(state);
            EXPECT_NEAR(state->readProgress, savedPlace, 0.002);
            EXPECT_EQ(state->status, 1) << "reading";
            EXPECT_GE(state->sessions, 1) << "the reading session is settled on the way out";
            EXPECT_GT(state->sessionMs, 0);
        }

        // The next start opens the article where the reader left it.
        Program again(environment_);
        std::unique_ptr<DevToolsPage> page = openGuide(again, false);
        ASSERT_TRUE(page);
        ASSERT_GT(page->waitUntilReadable(), 0);
        double shown = 0;
        spinUntil(
            [&] {
                shown =
                    page->evaluate(
                            u"window.scrollY / (document.scrollingElement.scrollHeight - window.innerHeight)"_s)
                        .toDouble();
                return std::abs(shown - savedPlace) < 0.01;
            },
            20'000);
        EXPECT_NEAR(shown, savedPlace, 0.01);
        ASSERT_TRUE(again.quit());
        EXPECT_EQ(again.exitStatus(), QProcess::NormalExit) << again.log();
        EXPECT_EQ(again.exitCode(), 0) << again.log();
    }

    QTemporaryDir home_;
    QProcessEnvironment environment_;
};

TEST_F(HostQuitTest, QuittingRightAfterScrollingKeepsThePlaceAndTheSessionThenReopensThere)
{
    scrollQuitAndReopen(true);
}

TEST_F(HostQuitTest, TheSameInALibraryOfTenThousandArticles)
{
    {
        // A first run writes the guide article and the schema; it ends while its start-up work may
        // still be going on.
        Program program(environment_);
        ASSERT_TRUE(program.start(freeLoopbackPort()));
        ASSERT_TRUE(program.waitForLog("seed_imported")) << program.log();
        ASSERT_TRUE(program.quit());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.log();
        EXPECT_EQ(program.exitCode(), 0) << program.log();
    }
    ASSERT_TRUE(addArticles(databasePath(), 10'000));
    scrollQuitAndReopen(false);
}

} // namespace
