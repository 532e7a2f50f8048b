/*
 * Stores backup files as plain names in one flat folder, either directly through POSIX calls or
 * through a native channel that is handed a folder handle. backupStorageFor picks the
 * implementation, and callers then list, read, write and remove through the same interface. Local
 * work is packed into lambdas that own copies of their inputs and run in the background; channel
 * calls run directly in the coroutine. Local writes go to a partial file, are synced, and are then
 * renamed, so the final name never shows a half-written snapshot. Failures leave as exceptions,
 * except in the writability tests, which turn them into false.
 */
#include "app/features/export/auto_backup/backup_storage.h"

#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/utils/user_facing_error.h"
#include "host/api/lumora/host_api.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString BackupFileMeta::sizeLabel() const
{
    // Negative sizes also end here. The unit limits are powers of 1024: 1536 bytes give 1.5,
    // rounded to "2 KB", while 1'572'864 bytes give "1.5 MB".
    if (size < 1)
        return u"0 KB"_s;
    if (size < 1024)
        return u"%1 B"_s.arg(size);
    if (size >= 1'048'576)
        return u"%1 MB"_s.arg(static_cast<double>(size) / 1'048'576.0, 0, 'f', 1);
    return u"%1 KB"_s.arg(qRound64(static_cast<double>(size) / 1024.0));
}

// what() carries the type name as a prefix for logs, while message_ keeps the bare text.
BackupPermissionLost::BackupPermissionLost(const QString& message)
    : std::runtime_error(QString(u"BackupPermissionLost("_s + message + u')').toStdString())
    , message_(message)
{}

// The base is initialised first, so code is still intact when the what() text is built and is
// moved into code_ only afterwards.
NativeChannelError::NativeChannelError(QString code, const QString& message)
    : std::runtime_error(QString(code + u": "_s + message).toStdString())
    , code_(std::move(code))
    , message_(message)
{}

MissingChannelError::MissingChannelError()
    : NativeChannelError(u"missing_channel"_s,
                         u"no host implements "_s + QLatin1StringView(kBackupDirChannel))
{}

namespace {

const QString kBackupStorageTag = u"Backup"_s;

// A full disk and a folder that refuses writes are said as such: the user can act on them.
[[noreturn]] void throwErrno(const char* what, const QString& path)
{
    // Saved first, because the string building below may itself change errno.
    const int code = errno;
    const QString description =
        QString::fromLatin1(what) + u' ' + path + u": "_s + QString::fromLocal8Bit(std::strerror(code));
    if (code == ENOSPC || code == EDQUOT)
        throw UserFacingError(u"备份文件夹所在的磁盘已满，快照没有写入；请腾出空间或更换目录"_s, description);
    if (code == EACCES || code == EPERM || code == EROFS)
        throw UserFacingError(u"备份文件夹不允许写入，快照没有写入；请更换目录"_s, description);
    // Other codes have no advice to give, so they stay a plain error with the call, path and
    // system text.
    throw std::runtime_error(description.toStdString());
}

// A name of the folder itself: no separator, no "." or "..", no NUL.
QString fileIn(const QString& folder, const QString& name)
{
    // Names are refused, not repaired. A NUL would cut the path short once it reaches the C calls.
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'/') || name.contains(QChar(0)))
        throw std::invalid_argument("not a plain file name: " + name.toStdString());
    return folder + u'/' + name;
}

// O_NOFOLLOW makes the open fail if the last path component is a link; links in parent directories
// are still followed. The mode matters only together with O_CREAT. Returns -1 with errno set on
// failure.
int openNoFollow(const QString& path, int flags, mode_t mode = 0)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(native.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void writeAllAndSync(int fd, const QByteArray& bytes, const QString& path)
{
    // write may accept only part of the data. If 65536 of 100000 bytes go through, the next round
    // starts at offset 65536 with 34464 left.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throwErrno("write", path);
        done += n;
    }
    // Written data may still sit in the system's cache; without this, a rename could survive a
    // power loss while the contents did not.
    if (::fsync(fd) != 0)
        throwErrno("fsync", path);
}

// Closes the descriptor when it goes.
struct FileDescriptor {
    // May be -1 after a failed open; the destructor then does nothing. Don't copy the holder,
    // since each copy would close the same descriptor.
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void makeBackupFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the folder " + folder.toStdString());
}

} // namespace

namespace local_backup_files {

void writeAtomically(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString target = fileIn(folder, name);
    // Lives in the same folder so that rename stays within one file system. "a.zip" is written as
    // ".a.zip.part"; a leftover from an interrupted run is truncated on the next write.
    const QString partial = fileIn(folder, u"."_s + name + u".part"_s);
    // Comes after both name checks, so a refused name creates no folder.
    makeBackupFolder(folder);
    {
        // The inner scope closes the descriptor before the rename.
        const FileDescriptor file{openNoFollow(partial, O_WRONLY | O_CREAT | O_TRUNC, 0644)};
        if (file.fd < 0)
            throwErrno("open", partial);
        try {
            writeAllAndSync(file.fd, bytes, partial);
        } catch (...) {
            ::unlink(QFile::encodeName(partial).constData());
            throw;
        }
    }
    // rename replaces a link at the target by the file; it never writes through it.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(QFile::encodeName(partial).constData());
        throwErrno("rename", target);
    }
    // Syncs the directory entry, so the rename itself lasts through a power loss. Best effort: the
    // new file is already in place, so a failure here is not reported.
    const FileDescriptor dir{openNoFollow(folder, O_RDONLY | O_DIRECTORY)};
    if (dir.fd >= 0)
        ::fsync(dir.fd);
}

bool probeWritable(const QString& folder)
{
    // The test has a side effect: a missing folder is created and stays.
    if (!QDir().mkpath(folder))
        return false;
    const QString probe = folder + u"/.lm_probe"_s;
    bool written = false;
    {
        const FileDescriptor file{openNoFollow(probe, O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        if (file.fd < 0)
            return false;
        try {
            writeAllAndSync(file.fd, QByteArrayLiteral("ok"), probe);
            written = true;
        } catch (const std::exception&) {
            logCaught(kBackupStorageTag, u"backup folder not writable: "_s, {.level = LogLevel::Warn});
            written = false;
        }
    }
    // Deleting must work too, and the probe is removed even when writing it failed.
    const bool removed = ::unlink(QFile::encodeName(probe).constData()) == 0;
    return written && removed;
}

} // namespace local_backup_files

LocalDirStorage::LocalDirStorage(QString folder)
    : folder_(std::move(folder))
{}

QCoro::Task<QList<BackupFileMeta>> LocalDirStorage::list(QString prefix)
{
    // Captures a copy of the folder instead of this, so the background work does not touch the
    // storage object.
    auto listing = [folder = folder_, prefix] {
        QList<BackupFileMeta> files;
        const QDir dir(folder);
        // A folder that does not exist yet counts as having no backups, not as an error.
        if (!dir.exists())
            return files;
        // Links are not files of the folder: their targets may lie anywhere.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.fileName().startsWith(prefix))
                files.append({entry.fileName(), entry.size()});
        }
        // Compares names by code unit, so the order doesn't depend on the locale.
        std::sort(files.begin(), files.end(),
                  [](const BackupFileMeta& a, const BackupFileMeta& b) { return a.name < b.name; });
        return files;
    };
    co_return co_await runInBackground(std::move(listing));
}

QCoro::Task<QByteArray> LocalDirStorage::read(QString name)
{
    // fileIn runs while the lambda is built, so a bad name fails before background work starts.
    auto reading = [path = fileIn(folder_, name)] {
        const FileDescriptor file{openNoFollow(path, O_RDONLY)};
        if (file.fd < 0)
            throwErrno("open", path);
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throwErrno("read", path);
            // Zero means end of file. The whole file is gathered in memory, in chunks of at most
            // 64 KiB.
            if (n == 0)
                return bytes;
            bytes.append(buffer, n);
        }
    };
    co_return co_await runInBackground(std::move(reading));
}

QCoro::Task<> LocalDirStorage::write(QString name, QByteArray bytes)
{
    auto writing = [folder = folder_, name, bytes = std::move(bytes)] {
        local_backup_files::writeAtomically(folder, name, bytes);
    };
    co_await runInBackground(std::move(writing));
}

QCoro::Task<> LocalDirStorage::remove(QString name)
{
    // unlink removes a link itself, never what it points to.
    auto removing = [path = fileIn(folder_, name)] {
        // A file that is already gone counts as removed, so repeating the call does no harm.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            throwErrno("unlink", path);
    };
    co_await runInBackground(std::move(removing));
}

SafChannelStorage::SafChannelStorage(QString handle, const lumora::NativeChannelRegistry* channels)
    : handle_(std::move(handle))
    , channels_(channels)
{}

QVariant SafChannelStorage::invoke(const lumora::NativeChannelRegistry* channels, const QString& method,
                                   const QVariantMap& arguments)
{
    const QString name = QLatin1StringView(kBackupDirChannel);
    // A null registry and an unregistered channel end in the same error.
    lumora::NativeChannel* channel = channels ? channels->find(name) : nullptr;
    if (!channel)
        throw MissingChannelError();
    try {
        return channel->invoke(method, arguments);
    } catch (const NativeChannelError& error) {
        // Only this code becomes its own type, letting callers tell lost folder access from other
        // failures, which pass through unchanged.
        if (error.code() == u"permission_lost"_s)
            throw BackupPermissionLost(error.message());
        throw;
    }
}

QCoro::Task<QList<BackupFileMeta>> SafChannelStorage::list(QString prefix)
{
    const QVariant reply = invoke(channels_, u"listFiles"_s, {{u"handle"_s, handle_}, {u"prefix"_s, prefix}});
    QList<BackupFileMeta> files;
    for (const QVariant& entry : reply.toList()) {
        const QVariantMap file = entry.toMap();
        // The size is read as a double, exact for whole numbers up to 2^53; a missing size becomes
        // 0. Entries keep the order of the reply.
        files.append(
            {file.value(u"name"_s).toString(), static_cast<qint64>(file.value(u"size"_s).toDouble())});
    }
    co_return files;
}

QCoro::Task<QByteArray> SafChannelStorage::read(QString name)
{
    const QVariant reply = invoke(channels_, u"readFile"_s, {{u"handle"_s, handle_}, {u"name"_s, name}});
    co_return reply.toByteArray();
}

QCoro::Task<> SafChannelStorage::write(QString name, QByteArray bytes)
{
    // The reply is ignored; failure is reported only by an exception.
    invoke(channels_, u"writeFile"_s, {{u"handle"_s, handle_}, {u"name"_s, name}, {u"bytes"_s, bytes}});
    co_return;
}

QCoro::Task<> SafChannelStorage::remove(QString name)
{
    invoke(channels_, u"deleteFile"_s, {{u"handle"_s, handle_}, {u"name"_s, name}});
    co_return;
}

std::unique_ptr<BackupStorage> backupStorageFor(const QString& handle, const QString& flavor,
                                                const lumora::NativeChannelRegistry* channels)
{
    // Any other flavor means local, with the handle used as the folder path.
    if (flavor == u"saf"_s)
        return std::make_unique<SafChannelStorage>(handle, channels);
    return std::make_unique<LocalDirStorage>(handle);
}

QCoro::Task<bool> testBackupWritable(QString handle, const lumora::NativeChannelRegistry* channels)
{
    // Decides by the handle's form, since no flavor is passed here.
    if (handle.startsWith(u"content://"_s)) {
        try {
            co_return SafChannelStorage::invoke(channels, u"testWritable"_s, {{u"handle"_s, handle}})
                .toBool();
        } catch (...) {
            // A missing channel and lost permission also end here, so the caller gets a plain
            // false.
            logCaught(kBackupStorageTag, u"backup folder not writable: "_s, {.level = LogLevel::Warn});
            co_return false;
        }
    }
    auto probing = [handle] {
        return local_backup_files::probeWritable(handle);
    };
    co_return co_await runInBackground(std::move(probing));
}
