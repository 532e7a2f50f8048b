#pragma once

#include <lumora/host_api.h>

#include <QLibrary>
#include <QString>

// Loads the app library and runs its entry point. The library stays loaded for the life of the
// process: unloading it would pull code out from under objects it created.
class AppLibraryLoader {
public:
    explicit AppLibraryLoader(QString libraryPath);

    // The library beside the host executable.
    static QString defaultLibraryPath();

    // Loads the library and calls its entry point. False, with errorString() set, when the
    // library or its entry point is missing or the entry point refused to start.
    bool start(const lumora::HostContext& context);
    QString errorString() const { return error_; }

private:
    QLibrary library_;
    QString error_;
};
