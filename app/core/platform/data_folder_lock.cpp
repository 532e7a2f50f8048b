#include "app/core/platform/data_folder_lock.h"

#include <QDir>

using namespace Qt::StringLiterals;

DataFolderInUse::DataFolderInUse(const QString& folder, qint64 pid, const QString& hostName)
    : std::runtime_error(
          u"the data folder %1 is in use by process %2 on %3"_s.arg(folder, QString::number(pid), hostName)
              .toStdString())
    , folder_(folder)
    , pid_(pid)
    , hostName_(hostName)
{}

DataFolderLock::DataFolderLock(const QString& path)
    : file_(path)
{
    // Age alone never makes a lock stale: the library stays open for days. Only a holder that no
    // longer runs gives it up.
    file_.setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock()
{
    file_.unlock();
}

std::unique_ptr<DataFolderLock> DataFolderLock::take(const QString& folder)
{
    std::unique_ptr<DataFolderLock> lock(new DataFolderLock(QDir(folder).filePath(kFileName)));
    if (lock->file_.tryLock(0))
        return lock;
    if (lock->file_.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock->file_.getLockInfo(&pid, &host, &application);
        throw DataFolderInUse(folder, pid, host);
    }
    throw std::runtime_error("cannot write the lock file in " + folder.toStdString());
}
