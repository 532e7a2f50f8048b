#pragma once

#include "account/src/cloud/cloud_connection_test.h"
#include "account/src/services/cloud_credential.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

class QWidget;

// The row's second line: "配置你的 WebDAV / S3 网盘，开启云同步" without a credential, else the type's
// name, " · " and its place (host and masked account).
QString cloudSyncEntrySubtitle(const std::optional<CloudCredential>& credential);

// What the storage settings row shows and does, apart from its look, so that each settings page can
// draw it like its other rows: the stored credential when it is complete, read when the entry is
// made and again when the settings screen it opened closes (not when it changes elsewhere).
class CloudSyncEntry : public QObject {
    Q_OBJECT

public:
    explicit CloudSyncEntry(CloudConnectionTester test, QObject* parent = nullptr);

    // The stored credential when it is complete, as last read.
    const std::optional<CloudCredential>& credential() const { return credential_; }
    QString subtitle() const { return cloudSyncEntrySubtitle(credential_); }
    // How many reads have finished; a test waits on it.
    int loads() const { return loads_; }

    [[nodiscard]] QCoro::Task<> reload();
    // Opens CloudSyncSettingsScreen with the connection test on the page host nearest `context`.
    void openSettings(const QWidget* context);

Q_SIGNALS:
    // A read finished.
    void loaded();

private:
    CloudConnectionTester test_;
    std::optional<CloudCredential> credential_;
    int loads_ = 0;
};
