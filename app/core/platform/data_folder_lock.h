#pragma once

#include <QLockFile>
#include <QString>
#include <memory>
#include <stdexcept>

// Another live Lumora holds the data folder: this one must not open the library in it.
class DataFolderInUse : public std::runtime_error {
public:
    DataFolderInUse(const QString& folder, qint64 pid, const QString& hostName);

    const QString& folder() const { return folder_; }
    // The holder's process id and host; 0 and empty when its lock file could not be read.
    qint64 pid() const { return pid_; }
    const QString& hostName() const { return hostName_; }

private:
    QString folder_;
    qint64 pid_;
    QString hostName_;
};

// The data folder held by this process for as long as the object lives: one program per library,
// whatever session, user or runtime folder it was started from. A lock left by a process that
// ended without letting go (killed, crashed) is taken over; one of a live process never is, however
// old it is.
class DataFolderLock {
public:
    static inline const QString kFileName = QStringLiteral(".lumora.lock");

    // Takes the lock in `folder`, or throws DataFolderInUse (a live holder) or std::runtime_error
    // (the lock file cannot be written there).
    static std::unique_ptr<DataFolderLock> take(const QString& folder);

    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    explicit DataFolderLock(const QString& path);

    QLockFile file_;
};
