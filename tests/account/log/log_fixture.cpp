#include "tests/account/log/log_fixture.h"

#include "account/src/utils/clock.h"

namespace {

QMutex consoleMutex;
QStringList consoleLines;

void captureConsole(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&consoleMutex);
    consoleLines << message;
}

} // namespace

void LogTest::SetUp()
{
    UnifiedLog::resetForTesting(clock_);
    StatsPolicy::resetForTesting();
    {
        QMutexLocker lock(&consoleMutex);
        consoleLines.clear();
    }
    previousHandler_ = qInstallMessageHandler(captureConsole);
}

void LogTest::TearDown()
{
    UnifiedLog::resetForTesting(Clock::system());
    qInstallMessageHandler(previousHandler_);
}

void LogTest::start(const QString& version, const QString& appName)
{
    runTask(UnifiedLog::init(version, appName));
    UnifiedLog::waitForWritesForTesting();
}

QByteArrayList LogTest::linesOf(const QString& path) const
{
    UnifiedLog::waitForWritesForTesting();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::vector<nlohmann::ordered_json> LogTest::recordsOf(const QString& path) const
{
    std::vector<nlohmann::ordered_json> records;
    for (const QByteArray& line : linesOf(path))
        records.push_back(nlohmann::ordered_json::parse(line.toStdString()));
    return records;
}

QStringList LogTest::console() const
{
    QMutexLocker lock(&consoleMutex);
    return consoleLines;
}

void LogTest::writeFile(const QString& path, const QByteArrayList& lines) const
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QByteArray& line : lines)
        file.write(line + '\n');
}
