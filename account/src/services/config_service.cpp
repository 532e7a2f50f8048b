#include "account/src/services/config_service.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_client.h"
#include "account/src/services/account_service.h"
#include "account/src/services/log_masking.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"

#include <QElapsedTimer>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ConfigService"_s;
const CaughtLogOptions kInfoWithType{.level = LogLevel::Info, .detail = CaughtDetail::TypeAndMessage};
constexpr qint64 kFetchWindowMs = 20'000;

QString briefVersion(const std::optional<AppVersionConfig>& version)
{
    if (!version)
        return u"version=none"_s;
    const QString updateUrl = !version->marketUrl.isEmpty() ? version->marketUrl : version->apkUrl;
    return u"version="_s + version->name + u"/"_s + QString::number(version->code) + u", updateUrl="_s +
           (updateUrl.isEmpty() ? u"empty"_s : u"present"_s);
}

QString briefCampaigns(const QList<CampaignConfig>& campaigns)
{
    if (campaigns.isEmpty())
        return u"campaigns=0"_s;
    QStringList parts;
    for (const CampaignConfig& campaign : campaigns)
        parts.append(campaign.id + u":"_s + campaign.type);
    return u"campaigns="_s + QString::number(campaigns.size()) + u"["_s + parts.join(u","_s) + u"]"_s;
}

} // namespace

ConfigService::ConfigService(QString appId, int requestVersion, HttpClient& client, Preferences& preferences,
                             Clock& clock, DeviceReportPolicy deviceReportPolicy)
    : appId_(std::move(appId))
    , requestVersion_(requestVersion)
    , client_(client)
    , preferences_(preferences)
    , clock_(clock)
    , deviceReportPolicy_(std::move(deviceReportPolicy))
{}

QString ConfigService::cacheKey() const
{
    return u"tovani_account_app_config_"_s + appId_;
}

QCoro::Task<AppServerConfig> ConfigService::refresh(std::optional<QString> deviceId,
                                                    std::optional<QString> email)
{
    return getConfig(std::move(deviceId), std::move(email), true);
}

QCoro::Task<AppServerConfig> ConfigService::getConfig(std::optional<QString> deviceId,
                                                      std::optional<QString> email, bool forceRefresh)
{
    if (!forceRefresh) {
        if (auto cached = co_await getCachedConfig())
            co_return std::move(*cached);
    }
    const QString key = deviceId.value_or(u"(anon)"_s);
    if (inFlight_ && inFlight_->key == key) {
        UnifiedLog::info(kTag, u"config request deduped (joined in-flight request)"_s);
        const SharedTask<AppServerConfig> joined = inFlight_->task;
        co_return co_await joined.wait();
    }
    if (forceRefresh && memory_ && lastFetch_ && lastFetch_->key == key &&
        clock_.nowMs() - lastFetch_->atMs < kFetchWindowMs) {
        UnifiedLog::info(kTag, u"config request deduped (within fetch window)"_s);
        // A copy: QCoro moves from an lvalue handed to co_return.
        co_return AppServerConfig(*memory_);
    }

    const quint64 id = nextFetchId_++;
    SharedTask<AppServerConfig> task(fetchAndRelease(id, std::move(deviceId), std::move(email), key));
    // A fetch that already ended has nothing left to join.
    if (!task.isFinished())
        inFlight_ = InFlight{id, key, task};
    co_return co_await task.wait();
}

QCoro::Task<AppServerConfig> ConfigService::fetchAndRelease(quint64 id, std::optional<QString> deviceId,
                                                            std::optional<QString> email, QString requestKey)
{
    std::exception_ptr error;
    std::optional<AppServerConfig> config;
    try {
        config = co_await fetch(std::move(deviceId), std::move(email), std::move(requestKey));
    } catch (...) {
        error = std::current_exception();
    }
    // A later fetch under another key may have taken the record meanwhile.
    if (inFlight_ && inFlight_->id == id)
        inFlight_.reset();
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*config);
}

QCoro::Task<AppServerConfig> ConfigService::fetch(std::optional<QString> deviceId,
                                                  std::optional<QString> email, QString requestKey)
{
    const bool reportDevice = co_await deviceReportPolicy_();
    if (!reportDevice)
        deviceId.reset();
    UnifiedLog::info(kTag, u"request app config appId="_s + appId_ + u", versionCode="_s +
                               QString::number(requestVersion_) + u", email="_s + maskEmail(email) +
                               u", deviceId="_s + (deviceId ? u"present"_s : u"omitted(debug)"_s));

    FormFields fields{{u"appId"_s, appId_}};
    if (email)
        fields.emplace_back(u"email"_s, *email);
    if (deviceId)
        fields.emplace_back(u"deviceId"_s, *deviceId);
    fields.emplace_back(u"requestVersion"_s, QString::number(requestVersion_));
    fields.emplace_back(u"from"_s, accountDeviceType());
    fields.emplace_back(u"deviceType"_s, accountDeviceType());

    QElapsedTimer elapsed;
    elapsed.start();
    const QString path = u"app/config"_s;
    const HttpResponse response = co_await client_.postForm(path, std::move(fields));
    UnifiedLog::info(kTag, u"config response httpCode="_s + QString::number(response.status) +
                               u", elapsed="_s + QString::number(elapsed.elapsed()) + u"ms"_s);

    const Json* body = response.jsonObject();
    if (body == nullptr)
        throw std::runtime_error("the app config reply is not a JSON object");
    const int code = static_cast<int>(jsonInt(jsonField(*body, "code"), -1));
    const QString message = jsonString(jsonField(*body, "msg"));
    const std::optional<Json> data = jsonMap(jsonField(*body, "data"));
    if (!data) {
        UnifiedLog::info(kTag, u"config load failed appId="_s + appId_ + u", code="_s +
                                   QString::number(code) + u", msg="_s + message);
        throw std::runtime_error("Failed to load app config: code=" + std::to_string(code));
    }

    AppServerConfig config = AppServerConfig::fromJson(*data, code, message);
    memory_ = config;
    storeCache(*data);
    lastFetch_ = LastFetch{clock_.nowMs(), requestKey};
    UnifiedLog::info(kTag, u"config loaded appId="_s + appId_ + u", code="_s + QString::number(code) +
                               u", msg="_s + message + u", hasSession="_s +
                               (config.session ? u"true"_s : u"false"_s) + u", "_s +
                               briefVersion(config.version) + u", "_s + briefCampaigns(config.activities));
    co_return config;
}

void ConfigService::storeCache(Json data)
{
    try {
        // The session is never kept with the configuration.
        data.erase("session");
        preferences_.setString(cacheKey(), QString::fromStdString(data.dump()));
        UnifiedLog::info(kTag, u"save disk cached config appId="_s + appId_);
    } catch (const std::exception&) {
        logCaught(kTag, u"save cached config failed appId="_s + appId_ + u": "_s, kInfoWithType);
    }
}

QCoro::Task<std::optional<AppServerConfig>> ConfigService::getCachedConfig()
{
    if (memory_) {
        UnifiedLog::info(kTag, u"use memory cached config appId="_s + appId_);
        co_return std::optional<AppServerConfig>(memory_);
    }
    co_return readStoredConfig();
}

std::optional<AppServerConfig> ConfigService::readStoredConfig()
{
    try {
        const std::optional<QString> text = preferences_.getString(cacheKey());
        if (!text || text->isEmpty())
            return std::nullopt;
        const QByteArray bytes = text->toUtf8();
        const Json decoded = Json::parse(bytes.cbegin(), bytes.cend());
        if (!decoded.is_object())
            return std::nullopt;
        memory_ = AppServerConfig::fromJson(decoded, 600, QString());
        UnifiedLog::info(kTag, u"use disk cached config appId="_s + appId_);
        return memory_;
    } catch (const std::exception&) {
        logCaught(kTag, u"read cached config failed appId="_s + appId_ + u": "_s, kInfoWithType);
        return std::nullopt;
    }
}
