#include "account/src/log/unified_log.h"

#include "account/src/utils/clock.h"

#include <QDebug>

LogError LogError::from(const std::exception& e) {
    return {QStringLiteral("exception"), QString::fromUtf8(e.what())};
}

QCoro::Task<> UnifiedLog::init(QString, QString) {
    co_return;
}
std::optional<QString> UnifiedLog::logDirPath() {
    return std::nullopt;
}
void UnifiedLog::debug(const QString& tag, const QString& message) {
    qDebug().noquote() << tag << message;
}
void UnifiedLog::info(const QString& tag, const QString& message) {
    qDebug().noquote() << tag << message;
}
void UnifiedLog::warn(const QString& tag, const QString& message) {
    qDebug().noquote() << tag << message;
}
void UnifiedLog::error(const QString& tag, const QString& message, std::optional<LogError>, const QString&) {
    qDebug().noquote() << tag << message;
}
void UnifiedLog::behavior(const QString& event, BehaviorFields) {
    qDebug().noquote() << event;
}
QCoro::Task<QList<nlohmann::ordered_json>> UnifiedLog::readRecent(int) {
    co_return {};
}
QCoro::Task<QString> UnifiedLog::recentReadable() {
    co_return QString();
}
QCoro::Task<std::optional<QString>> UnifiedLog::exportFile(QList<QPair<QString, QString>>) {
    co_return std::nullopt;
}
QString UnifiedLog::appName() {
    return {};
}
Clock& UnifiedLog::clock() {
    return Clock::system();
}
void UnifiedLog::resetForTesting(Clock&) {}
void UnifiedLog::waitForWritesForTesting() {}
