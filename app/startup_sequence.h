#pragma once

// The start-up sequence of the app library, from the window's set-up to the first screen.

#include "account/src/config/tovani_account_config.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>

class AppServices;
class QMainWindow;

// Launches the account library over the app's root. The program's is launchAccountApp; a test
// puts in its own to see what has started by the time the launch begins.
using AppLaunch = std::function<QCoro::Task<>(TovaniAccountConfig config, std::weak_ptr<AppServices> root,
                                              QPointer<QMainWindow> window)>;

// runTovaniApp with the app's lifecycle, the services put into the account container and
// ContentApp as the root view of `window`.
[[nodiscard]] QCoro::Task<> launchAccountApp(TovaniAccountConfig config, std::weak_ptr<AppServices> root,
                                             QPointer<QMainWindow> window);

// In order: the window's set-up (when the services have a bootstrap; the reader's page then starts
// loading in the background, see ReaderWebViewPool::warm), the version, the paper theme, the
// library's opening (which takes its data folder; a library that does not open skips the repair,
// the backups, the indexing and the purge), the repair of a restore cut short, the backup's change
// listener and today's snapshot, the recycle-bin purge (these two without waiting), then `launch`,
// then the window's ready record. The root is held weakly: a quit while the sequence waits ends it;
// so does a window that is gone before the launch.
[[nodiscard]] QCoro::Task<> runStartupSequence(std::weak_ptr<AppServices> root, QPointer<QMainWindow> window,
                                               AppLaunch launch);
