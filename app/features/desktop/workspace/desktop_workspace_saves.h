#pragma once

#include "app/features/library/save_bus.h"

#include <QObject>
#include <QStringList>

class DesktopWorkspaceShellState;

// The workspace's answer to the progress of saves from a URL: a row for each save in flight, the
// new article selected once the library is read again, and one toast per outcome. `changed` asks
// for one rebuild.
class DesktopWorkspaceSaves final : public QObject {
    Q_OBJECT
public:
    explicit DesktopWorkspaceSaves(DesktopWorkspaceShellState& state);

    // The URLs of the saves in flight, newest first.
    const QStringList& pendingUrls() const { return pendingUrls_; }

    void follow(const SaveEvent& event);

Q_SIGNALS:
    void changed();

private:
    void finish(const SaveEvent& event, bool hadRow);

    DesktopWorkspaceShellState& state_;
    QStringList pendingUrls_;
};
