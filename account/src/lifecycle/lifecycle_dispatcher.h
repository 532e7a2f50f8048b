#pragma once

#include <QObject>
#include <QString>
#include <optional>

class CloudConfigSync;
class ProviderContainer;
class TovaniLifecycle;

// Turns changes of the signed-in user into the app's sign-in and sign-out hooks and the cloud
// configuration's steps: on sign-in the app hears first, then the configuration is pulled; on
// sign-out the local cloud cache is cleared first, then the app hears. A session restored at
// start carries no password and starts nothing.
class LifecycleDispatcher : public QObject {
    Q_OBJECT

public:
    LifecycleDispatcher(ProviderContainer& container, TovaniLifecycle& lifecycle, CloudConfigSync& cloudSync);

    // Listens to the session from now on, starting with the current value. Once.
    void attach();

private:
    void onSessionChanged();

    ProviderContainer& container_;
    TovaniLifecycle& lifecycle_;
    CloudConfigSync& cloudSync_;
    std::optional<QString> lastUserId_;
};
