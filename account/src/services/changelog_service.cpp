/*
 * Finds, reads and parses the changelog file of a version. load builds the path and turns a
 * std::exception from read into a logged nullopt; loadCurrent and loadOnUpgrade go through it.
 * loadOnUpgrade also keeps the last build number handed out in the preferences, so the same build
 * gets nothing a second time.
 */
#include "account/src/services/changelog_service.h"

#include "account/src/log/caught_exception.h"
#include "account/src/utils/preferences.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ChangelogService"_s;

} // namespace

ChangelogService::ChangelogService(Preferences& preferences, QString assetRoot)
    : preferences_(preferences)
    , assetRoot_(std::move(assetRoot))
{}

QString ChangelogService::assetPath(const QString& version)
{
    return u"assets/set/v"_s + version + u".json"_s;
}

Changelog ChangelogService::read(const QString& path) const
{
    // With the default root, version 1.2.0 is read from ":/assets/set/v1.2.0.json".
    QFile file(QDir(assetRoot_).filePath(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("asset not found");
    const Json decoded = Json::parse(file.readAll().toStdString());
    if (!decoded.is_object())
        throw std::invalid_argument("changelog is not a JSON object");
    return Changelog::fromJson(decoded);
}

QCoro::Task<std::optional<Changelog>> ChangelogService::load(QString version)
{
    if (version.isEmpty())
        co_return std::nullopt;
    const QString path = assetPath(version);
    try {
        co_return read(path);
    } catch (const std::exception&) {
        logCaught(kTag, u"load failed: path="_s + path + u", error="_s, {.detail = CaughtDetail::Message});
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Changelog>> ChangelogService::loadCurrent(TovaniAccountConfig config)
{
    co_return co_await load(config.appVersion);
}

QCoro::Task<std::optional<Changelog>> ChangelogService::loadOnUpgrade(TovaniAccountConfig config)
{
    // Taken before config is moved from below. The test is for equality, so with 42 stored both 43
    // and 41 count as a new build; zero and negative numbers do not.
    const int current = config.requestVersion;
    if (current <= 0 || preferences_.getInt(kLastVersionKey) == current)
        co_return std::nullopt;
    std::optional<Changelog> changelog = co_await loadCurrent(std::move(config));
    // Stored only after a successful load; storing it earlier would lose the changelog when the
    // load fails.
    if (changelog)
        preferences_.setInt(kLastVersionKey, current);
    co_return changelog;
}
