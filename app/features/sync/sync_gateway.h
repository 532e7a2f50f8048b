#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class ContentLifecycle;

// What the screens that offer a sync run need of content sync (the workspace's sidebar, the phone
// library, "我的"): the phase to show, one run on demand, and a signal on every change of state.
class SyncGateway : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Syncing, Ok, Failed };
    // The parts of a run's result that the workspace shows.
    struct Outcome {
        int pulled = 0;
        int pushed = 0;
        // None on success.
        std::optional<QString> error = std::nullopt;
        // Refused because another run was in progress.
        bool busy = false;
    };

    using QObject::QObject;

    virtual Phase phase() const = 0;
    // One run; none when no sync target is configured. A run asked for while another is busy
    // answers at once with the busy error.
    [[nodiscard]] virtual QCoro::Task<std::optional<Outcome>> syncNow(QString trigger) = 0;

Q_SIGNALS:
    void stateChanged();
};

// The gateway over the app's lifecycle hooks: their sync state and their runs.
class ContentLifecycleSyncGateway final : public SyncGateway {
    Q_OBJECT
public:
    explicit ContentLifecycleSyncGateway(ContentLifecycle& lifecycle, QObject* parent = nullptr);

    Phase phase() const override;
    [[nodiscard]] QCoro::Task<std::optional<Outcome>> syncNow(QString trigger) override;

private:
    ContentLifecycle& lifecycle_;
};
