#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

namespace lumora {
class NativeChannelRegistry;
}

// One file of the backup folder.
struct BackupFileMeta {
    QString name; // without the folder
    qint64 size = 0;

    // "0 KB" below 1 byte, "512 B" below 1 KiB, "1.5 MB" from 1 MiB, else whole "12 KB".
    QString sizeLabel() const;
    friend bool operator==(const BackupFileMeta&, const BackupFileMeta&) = default;
};

// The granted folder can no longer be reached; `message` is the host's text (may be empty).
class BackupPermissionLost : public std::runtime_error {
public:
    explicit BackupPermissionLost(const QString& message);
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// How a native channel reports that a call failed: the platform's error code and its text.
class NativeChannelError : public std::runtime_error {
public:
    NativeChannelError(QString code, const QString& message);
    const QString& code() const noexcept { return code_; }
    const QString& message() const noexcept { return message_; }

private:
    QString code_;
    QString message_;
};

// The backup folder. Every operation completes later; file work never runs on the caller's thread.
class BackupStorage {
public:
    virtual ~BackupStorage() = default;
    // The files directly in the folder whose names begin with `prefix`, sorted by name ascending.
    [[nodiscard]] virtual QCoro::Task<QList<BackupFileMeta>> list(QString prefix) = 0;
    [[nodiscard]] virtual QCoro::Task<QByteArray> read(QString name) = 0;
    // Creates or replaces the file; a reader never sees it half written.
    [[nodiscard]] virtual QCoro::Task<> write(QString name, QByteArray bytes) = 0;
    // A missing file is no error.
    [[nodiscard]] virtual QCoro::Task<> remove(QString name) = 0;
};

// A local folder given by its path. Names are plain file names of that folder: a name with a
// separator, "." or ".." is refused, and no file is read or written through a symbolic link.
class LocalDirStorage final : public BackupStorage {
public:
    explicit LocalDirStorage(QString folder);
    const QString& folder() const { return folder_; }

    QCoro::Task<QList<BackupFileMeta>> list(QString prefix) override;
    QCoro::Task<QByteArray> read(QString name) override;
    QCoro::Task<> write(QString name, QByteArray bytes) override;
    QCoro::Task<> remove(QString name) override;

private:
    QString folder_;
};

// A folder granted by a host, reached through the channel "content/backup_dir". No host of this
// build offers that channel, so every call fails with the missing-channel error.
class SafChannelStorage final : public BackupStorage {
public:
    SafChannelStorage(QString handle, const lumora::NativeChannelRegistry* channels);
    const QString& handle() const { return handle_; }

    QCoro::Task<QList<BackupFileMeta>> list(QString prefix) override;
    QCoro::Task<QByteArray> read(QString name) override;
    QCoro::Task<> write(QString name, QByteArray bytes) override;
    QCoro::Task<> remove(QString name) override;

    // "permission_lost" becomes BackupPermissionLost; every other failure passes unchanged.
    static QVariant invoke(const lumora::NativeChannelRegistry* channels, const QString& method,
                           const QVariantMap& arguments);

private:
    QString handle_;
    const lumora::NativeChannelRegistry* channels_;
};

// The channel's name, and the failure of a channel that no host implements.
inline constexpr auto kBackupDirChannel = "content/backup_dir";
class MissingChannelError : public NativeChannelError {
public:
    MissingChannelError();
};

// The blocking file work of LocalDirStorage and of the probe, for a worker thread.
namespace local_backup_files {
// Written under a name without the snapshot prefix (".<name>.part"), synced, then renamed: a
// crash or a full disk never leaves a truncated file under `name`.
void writeAtomically(const QString& folder, const QString& name, const QByteArray& bytes);
// Creates `folder` with its parents, writes "ok" to ".lm_probe" and removes it again.
bool probeWritable(const QString& folder);
} // namespace local_backup_files

// Flavor "saf" gives the host's folder; any other flavor a local folder at `handle`.
std::unique_ptr<BackupStorage> backupStorageFor(const QString& handle, const QString& flavor,
                                                const lumora::NativeChannelRegistry* channels);

// Whether backups can be written at `handle`: a "content://" handle asks the channel; a path is
// created with its parents and a probe file ".lm_probe" is written and removed again. Runs the
// file work on a worker; no probe is left behind, and none is written through a link.
[[nodiscard]] QCoro::Task<bool> testBackupWritable(QString handle,
                                                   const lumora::NativeChannelRegistry* channels);
