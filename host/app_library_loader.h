#pragma once

#include <QLibrary>
#include <QString>
#include <lumora/host_api.h>

// Loads the app library, runs its entry point, and at the end its ordered shutdown. The library
// stays loaded for the life of the process: unloading it would pull code out from under objects
// it created.
class AppLibraryLoader {
public:
    explicit AppLibraryLoader(QString libraryPath);

    // The library beside the host executable.
    static QString defaultLibraryPath();

    // Loads the library and calls its entry point. False, with errorString() set, when the
    // library, its entry point or its shutdown point is missing or the entry point refused to
    // start.
    bool start(const lumora::HostContext& context);
    QString errorString() const { return error_; }

    // Runs the app's shutdown once, when start() succeeded; later calls do nothing. The caller
    // keeps everything of the context alive until this has returned.
    void shutdown();

private:
    QLibrary library_;
    QString error_;
    lumora::AppShutdownPoint shutdown_ = nullptr;
};
