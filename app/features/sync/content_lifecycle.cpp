#include "app/features/sync/content_lifecycle.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/account_providers.h"
#include "account/tovani_account.h"

#include <QGuiApplication>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ContentLifecycle"_s;
const QString kPlatformTag = u"linux"_s;

QCoro::Task<QString> accountDeviceId()
{
    ProviderContainer* container = TovaniAccount::container();
    if (container == nullptr)
        throw std::logic_error("the account library has not started");
    co_return co_await container->read(sessionStorageProvider).getDeviceId();
}

QCoro::Task<> runAutoSync(std::shared_ptr<ContentSyncRunner> runner)
{
    co_await runner->run(ContentLifecycle::kAutoTrigger);
}

} // namespace

QString contentDeviceTag(const QString& deviceId)
{
    QString id = deviceId;
    id.remove(u'-');
    if (id.size() > 3)
        id = id.right(4);
    return id.isEmpty() ? kPlatformTag : kPlatformTag + u'-' + id;
}

ContentLifecycle::ContentLifecycle(Clock& clock, DeviceIdSource deviceIds)
    : clock_(clock)
    , deviceIds_(deviceIds ? std::move(deviceIds) : DeviceIdSource(accountDeviceId))
{}

void ContentLifecycle::setVersion(QString versionName, int versionCode)
{
    versionName_ = std::move(versionName);
    versionCode_ = versionCode;
}

QCoro::Task<> ContentLifecycle::onAppStart()
{
    if (!watchingApplication_) {
        watchingApplication_ = true;
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            applicationState_ = QGuiApplication::applicationState();
            connect(application, &QGuiApplication::applicationStateChanged, this,
                    &ContentLifecycle::onApplicationStateChanged);
        }
    }
    const QString device = co_await ensureDeviceTag();
    nlohmann::ordered_json input{{"version", versionName_.toStdString()},
                                 {"versionCode", versionCode_},
                                 {"device", device.toStdString()}};
    UnifiedLog::behavior(u"app_start"_s, {.input = std::move(input)});
}

QCoro::Task<> ContentLifecycle::onCloudCredentialCleared()
{
    autoSyncTimer_.reset();
    runner_.reset();
    co_return;
}

void ContentLifecycle::scheduleAutoSync()
{
    if (!runner_)
        return;
    // A fired timer stays in place until the next call: it is not freed inside its own callback.
    autoSyncTimer_ = clock_.startTimer(kAutoSyncDelay, [this] {
        if (runner_)
            startDetached(runAutoSync(runner_), kTag);
    });
}

void ContentLifecycle::setSyncRunner(std::shared_ptr<ContentSyncRunner> runner)
{
    if (!runner)
        autoSyncTimer_.reset();
    runner_ = std::move(runner);
}

QString ContentLifecycle::deviceTag() const
{
    return deviceTag_.isEmpty() ? kPlatformTag : deviceTag_;
}

QCoro::Task<QString> ContentLifecycle::ensureDeviceTag()
{
    if (deviceTag_.isEmpty()) {
        QString tag = kPlatformTag;
        try {
            const QString deviceId = co_await deviceIds_();
            tag = contentDeviceTag(deviceId);
        } catch (...) {
            // Without a device id the platform name alone tags the device.
        }
        deviceTag_ = tag;
    }
    co_return QString(deviceTag_);
}

void ContentLifecycle::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Back from the background; a desktop window only loses focus, which the window's own focus
    // rule handles.
    const bool resumed = state == Qt::ApplicationActive && (applicationState_ == Qt::ApplicationHidden ||
                                                            applicationState_ == Qt::ApplicationSuspended);
    applicationState_ = state;
    if (resumed && hasArticleSyncEngine())
        scheduleAutoSync();
}
