#pragma once

#include "account/src/cloud/cloud_connection_test.h"
#include "account/src/services/cloud_credential.h"
#include "account/src/ui/hover_button.h"

#include <QCoro/QCoroTask>
#include <optional>

// The row's second line: "配置你的 WebDAV / S3 网盘，开启云同步" without a credential, else the type's
// name, " · " and its place (host and masked account).
QString cloudSyncEntrySubtitle(const std::optional<CloudCredential>& credential);

// The settings row of the storage: an icon square, the title, which storage is configured, and a
// chevron. A click opens CloudSyncSettingsScreen with the row's connection test on the nearest page
// host; the row reads the stored credential when it is made and again when that screen closes. It
// does not follow changes made elsewhere.
class CloudSyncEntryTile : public HoverButton {
    Q_OBJECT

public:
    CloudSyncEntryTile(CloudConnectionTester test, QString title, QWidget* parent = nullptr);

    // The stored credential when it is complete, as last read.
    const std::optional<CloudCredential>& credential() const { return credential_; }
    QString subtitle() const { return cloudSyncEntrySubtitle(credential_); }
    // How many reads have finished; a test waits on it.
    int loads() const { return loads_; }

    [[nodiscard]] QCoro::Task<> reload();
    // What a click does.
    void openSettings();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CloudConnectionTester test_;
    std::optional<CloudCredential> credential_;
    int loads_ = 0;
};
