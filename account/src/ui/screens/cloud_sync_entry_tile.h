#pragma once

#include "account/src/ui/hover_button.h"
#include "account/src/ui/screens/cloud_sync_entry.h"

// The account library's own look of the storage settings row (CloudSyncEntry): an icon square, the
// title, which storage is configured, and a chevron. A click opens CloudSyncSettingsScreen.
class CloudSyncEntryTile : public HoverButton {
    Q_OBJECT

public:
    CloudSyncEntryTile(CloudConnectionTester test, QString title, QWidget* parent = nullptr);

    // The stored credential when it is complete, as last read.
    const std::optional<CloudCredential>& credential() const { return entry_->credential(); }
    QString subtitle() const { return entry_->subtitle(); }
    // How many reads have finished; a test waits on it.
    int loads() const { return entry_->loads(); }

    [[nodiscard]] QCoro::Task<> reload() { return entry_->reload(); }
    // What a click does.
    void openSettings() { entry_->openSettings(this); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CloudSyncEntry* entry_;
};
