/*
 * Keeps the stored credential ready for the settings row. A read starts with the entry and again
 * when a settings screen it opened is destroyed; a finished read replaces credential_, counts in
 * loads_ and then signals loaded(). A failed read or an incomplete credential leaves none, so the
 * row offers setting one up.
 */
#include "account/src/ui/screens/cloud_sync_entry.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/screens/cloud_credential_form.h"
#include "account/src/ui/screens/cloud_sync_settings_screen.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/tovani_account.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString kEntryTag = u"CloudSyncSettings"_s;

} // namespace

QString cloudSyncEntrySubtitle(const std::optional<CloudCredential>& credential)
{
    if (!credential)
        return u"配置你的 WebDAV / S3 网盘，开启云同步"_s;
    return cloudCredentialTypeName(*credential) + u" · "_s + cloudCredentialPlace(*credential);
}

CloudSyncEntry::CloudSyncEntry(CloudConnectionTester test, QObject* parent)
    : QObject(parent)
    , test_(std::move(test))
{
    startDetached(reload(), kEntryTag);
}

QCoro::Task<> CloudSyncEntry::reload()
{
    const QPointer<CloudSyncEntry> self(this);
    std::optional<CloudCredential> found;
    try {
        QCoro::Task<std::optional<CloudCredential>> reading = TovaniAccount::currentCredential();
        found = co_await std::move(reading);
    } catch (const std::exception& error) {
        logCaught(kEntryTag, u"reload credential error: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
    }
    // The entry may be gone after the wait; no member may be touched then.
    if (!self)
        co_return;
    if (found && !found->isComplete())
        found.reset();
    credential_ = std::move(found);
    ++loads_;
    Q_EMIT loaded();
}

void CloudSyncEntry::openSettings(const QWidget* context)
{
    auto* screen = new CloudSyncSettingsScreen(test_);
    // With this as context the handler is dropped if the entry dies before the screen.
    connect(screen, &QObject::destroyed, this, [this] { startDetached(reload(), kEntryTag); });
    TovaniPageHost::open(context, screen);
}
