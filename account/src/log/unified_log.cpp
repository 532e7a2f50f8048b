#include "account/src/log/unified_log.h"

#include "account/src/log/log_files.h"
#include "account/src/log/log_readable.h"
#include "account/src/log/log_record.h"
#include "account/src/log/log_writer.h"
#include "account/src/utils/app_temp_directory.h"
#include "account/src/utils/clock.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cxxabi.h>
#include <memory>
#include <stdexcept>
#include <typeinfo>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

const QString kTag = u"UnifiedLog"_s;

// Everything the log keeps for the process, behind one lock.
struct LogState {
    QMutex mutex;
    Clock* clock = &Clock::system();
    QString version;
    QString appName;
    QString sid;
    std::optional<QString> dir;
    // The running start: its future carries an empty text on success, else the reason.
    std::optional<QFuture<QString>> starting;
    // Set while appends fail, so the console is told once per outage and not once per record.
    bool appendFailing = false;
};

LogState& state()
{
    static LogState* const shared = new LogState();
    return *shared;
}

void print(const QString& line)
{
    qDebug().noquote() << line;
}

// On the writer thread: appends the line, and says once on the console when records stop reaching
// the day file (a folder or an unwritable file in its place); a later outage is told again.
void appendLine(const QString& dir, const QByteArray& line, const QDateTime& now)
{
    const bool written = LogFiles::append(dir, line, now);
    LogState& s = state();
    bool changed = false;
    {
        QMutexLocker lock(&s.mutex);
        changed = s.appendFailing == written;
        s.appendFailing = !written;
    }
    if (!changed || written)
        return;
    const QString file = QDir(dir).filePath(LogFiles::fileNameFor(now.date()));
    print(u"[warn/"_s + kTag + u"] cannot write "_s + file + u", logging to the console only"_s);
}

LogRecord recordOf(const LogState& s, QString type, QString level, QString tag, QString message)
{
    LogRecord record;
    record.ts = s.clock->nowMs();
    record.sid = s.sid;
    record.type = std::move(type);
    record.level = std::move(level);
    record.tag = std::move(tag);
    record.message = std::move(message);
    record.version = s.version;
    return record;
}

// The start, on the writer thread: make the folder, clean it up, then open it for appends with the
// "init dir=" record as its first line of this run.
QString startOnWriter()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return u"no application-support directory"_s;
    const QString dir = QDir(base).filePath(u"logs"_s);
    if (!QDir().mkpath(dir))
        return u"cannot create "_s + dir;

    LogState& s = state();
    Clock* clock = nullptr;
    {
        QMutexLocker lock(&s.mutex);
        clock = s.clock;
    }
    LogFiles::applyRetention(dir, clock->now());

    LogRecord record;
    QByteArray line;
    {
        QMutexLocker lock(&s.mutex);
        s.dir = dir;
        s.sid = logSessionId(s.clock->nowMs());
        s.starting.reset();
        record = recordOf(s, u"debug"_s, u"info"_s, kTag, u"init dir="_s + dir + u" version="_s + s.version);
        line = QByteArray::fromStdString(record.toJson().dump());
    }
    print(record.consoleLine());
    appendLine(dir, line, clock->now());
    return {};
}

// Begins a start unless one runs; the caller holds the lock.
QFuture<QString> beginStartLocked(LogState& s)
{
    if (!s.starting) {
        s.starting = LogWriter::instance().submit<QString>([] {
            const QString failure = startOnWriter();
            if (!failure.isEmpty()) {
                // Forget the failed start so the next record or init tries again.
                LogState& s = state();
                QMutexLocker lock(&s.mutex);
                s.starting.reset();
            }
            return failure;
        });
    }
    return *s.starting;
}

// Builds the record under the lock (time stamp, session id, version), encodes it, queues its append
// when the log has started, echoes it, and begins a start when the log has none.
template <typename Make>
void write(Make&& make)
{
    LogState& s = state();
    LogRecord record;
    bool started = false;
    {
        QMutexLocker lock(&s.mutex);
        record = make(s);
        // Encoding throws before anything is printed or queued; the lock keeps file order equal
        // to call order when several threads log at once.
        QByteArray line = QByteArray::fromStdString(record.toJson().dump());
        started = s.dir.has_value();
        if (started) {
            LogWriter::instance().post([dir = *s.dir, line = std::move(line), clock = s.clock] {
                appendLine(dir, line, clock->now());
            });
        }
    }
    // Printed outside the lock: a message handler may log in turn.
    print(record.consoleLine());
    if (!started) {
        QMutexLocker lock(&s.mutex);
        if (!s.dir)
            beginStartLocked(s);
    }
}

void writeSimple(const QString& type, const QString& level, const QString& tag, const QString& message,
                 const std::optional<LogError>& error = std::nullopt, const QString& stack = {})
{
    write([&](LogState& s) {
        LogRecord record = recordOf(s, type, level, tag, message);
        record.error = error;
        if (error)
            record.stack = stack;
        return record;
    });
}

QFuture<QList<ordered_json>> readRecentOnWriter(int limit)
{
    // Queued behind every pending append, so the files hold each record logged before the call.
    return LogWriter::instance().submit<QList<ordered_json>>([limit] {
        const std::optional<QString> dir = UnifiedLog::logDirPath();
        return dir ? LogFiles::readRecent(*dir, limit) : QList<ordered_json>();
    });
}

// The start to wait for after applying the texts; absent when the log has started already.
std::optional<QFuture<QString>> applyTextsAndStart(const QString& versionName, const QString& appName)
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    if (!versionName.isEmpty())
        s.version = versionName;
    if (!appName.isEmpty())
        s.appName = appName;
    if (s.dir)
        return std::nullopt;
    return beginStartLocked(s);
}

// Writes the export file; throws when it cannot.
QString writeExport(const QString& text, const QList<QPair<QString, QString>>& extra)
{
    const QString content = log_readable::exportHeader(UnifiedLog::clock().now(), extra) + u"\n"_s + text;

    const QString folder = AppTempDirectory::path();
    if (folder.isEmpty())
        throw std::runtime_error("the app's temporary folder is not available");
    const QString path = QDir(folder).filePath(u"local-logs.txt"_s);
    QSaveFile file(path);
    constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) ||
        file.write(content.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
    QFile::setPermissions(path, kOwnerOnly);
    return path;
}

QString demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

} // namespace

LogError LogError::current()
{
    return of(std::current_exception());
}

LogError LogError::of(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return {demangled(typeid(e).name()), QString::fromUtf8(e.what())};
    } catch (...) {
        return {u"unknown"_s, u"unknown exception"_s};
    }
}

QCoro::Task<> UnifiedLog::init(QString versionName, QString appName)
{
    std::optional<QFuture<QString>> start = applyTextsAndStart(versionName, appName);
    if (!start)
        co_return;
    const QString failure = co_await *start;
    if (!failure.isEmpty())
        print(u"[warn/"_s + kTag + u"] start failed, logging to the console only: "_s + failure);
}

std::optional<QString> UnifiedLog::logDirPath()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.dir;
}

void UnifiedLog::debug(const QString& tag, const QString& message)
{
    writeSimple(u"debug"_s, u"debug"_s, tag, message);
}

void UnifiedLog::info(const QString& tag, const QString& message)
{
    writeSimple(u"debug"_s, u"info"_s, tag, message);
}

void UnifiedLog::warn(const QString& tag, const QString& message)
{
    writeSimple(u"warn"_s, u"warn"_s, tag, message);
}

void UnifiedLog::error(const QString& tag, const QString& message, std::optional<LogError> error,
                       const QString& stack)
{
    writeSimple(u"error"_s, u"error"_s, tag, message, std::move(error), stack);
}

void UnifiedLog::behavior(const QString& event, BehaviorFields fields)
{
    write([&](LogState& s) {
        const bool failed = fields.error.has_value();
        LogRecord record = recordOf(s, u"behavior"_s, failed ? u"error"_s : u"info"_s, u"behavior"_s, event);
        record.op = event;
        record.input = std::move(fields.input);
        record.output = std::move(fields.output);
        record.error = std::move(fields.error);
        if (failed)
            record.stack = fields.stack;
        record.ms = fields.ms;
        return record;
    });
}

QCoro::Task<QList<ordered_json>> UnifiedLog::readRecent(int limit)
{
    QFuture<QList<ordered_json>> records = readRecentOnWriter(limit);
    co_return co_await records;
}

QCoro::Task<QString> UnifiedLog::recentReadable()
{
    const QList<ordered_json> records = co_await readRecent(200);
    co_return log_readable::format(records, appName());
}

QCoro::Task<std::optional<QString>> UnifiedLog::exportFile(QList<QPair<QString, QString>> extra)
{
    const QString text = co_await recentReadable();
    if (text.startsWith(u"（暂无"_s))
        co_return std::nullopt;
    co_return writeExport(text, extra);
}

QString UnifiedLog::appName()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.appName;
}

Clock& UnifiedLog::clock()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    return *s.clock;
}

void UnifiedLog::flush()
{
    LogWriter::instance().waitForIdle();
}

void UnifiedLog::resetForTesting(Clock& clock)
{
    LogWriter::instance().waitForIdle();
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    s.clock = &clock;
    s.version.clear();
    s.appName.clear();
    s.sid.clear();
    s.dir.reset();
    s.starting.reset();
    s.appendFailing = false;
}

void UnifiedLog::waitForWritesForTesting()
{
    LogWriter::instance().waitForIdle();
}

void UnifiedLog::releaseClockForTesting(const Clock& clock)
{
    LogWriter::instance().waitForIdle();
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.clock == &clock)
        s.clock = &Clock::system();
}
