#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

struct zip;
struct zip_file;

// A ZIP archive read back with libzip. Names are taken as UTF-8 as the archive's writer wrote them;
// the size an entry claims is never trusted: inflated bytes are counted as they are read and an
// entry stops at its cap. Blocking and not thread-safe: one thread at a time, off the UI thread.
class BackupArchive {
public:
    struct Entry {
        quint64 index = 0;
        QString name;
        // A folder entry (name ending in "/") or a symbolic link (its Unix mode says so): never a
        // file of ours.
        bool isDirectory = false;
        bool isLink = false;
    };

    // Throws UserFacingError when the file is no readable archive.
    explicit BackupArchive(const QString& path);
    ~BackupArchive();
    BackupArchive(const BackupArchive&) = delete;
    BackupArchive& operator=(const BackupArchive&) = delete;

    // Every entry in archive order.
    const QList<Entry>& entries() const { return entries_; }
    // The file entry of that exact name (the last one where names repeat), or null for a folder, a
    // link or a name the archive does not hold.
    const Entry* file(const QString& name) const;

    // One entry read piece by piece, for entries too large to hold whole.
    class EntryReader {
    public:
        ~EntryReader();
        EntryReader(const EntryReader&) = delete;
        EntryReader& operator=(const EntryReader&) = delete;
        // Up to `size` bytes into `buffer`, 0 at the end; throws UserFacingError when the entry
        // cannot be read or inflates past the cap it was opened with.
        qint64 read(char* buffer, qint64 size);

    private:
        friend class BackupArchive;
        EntryReader(zip_file* file, QString name, qint64 maxBytes);
        zip_file* file_;
        QString name_;
        qint64 maxBytes_;
        qint64 total_ = 0;
    };
    // Throws UserFacingError when the entry cannot be opened.
    std::unique_ptr<EntryReader> open(const Entry& entry, qint64 maxBytes) const;

    // The whole entry; throws UserFacingError when it cannot be read or inflates past `maxBytes`.
    QByteArray read(const Entry& entry, qint64 maxBytes) const;
    // The entry written to `path` (a new file), chunk by chunk; same failures. A file left half
    // written by a failure is removed.
    void copyTo(const Entry& entry, const QString& path, qint64 maxBytes) const;

    // Shown when an archive cannot be read.
    static QString unreadableMessage();

    // What the archive says its entry inflates to; never trusted for more than a sum.
    quint64 claimedSize(const Entry& entry) const;

private:
    template <typename Sink>
    void stream(const Entry& entry, qint64 maxBytes, Sink&& sink) const;

    zip* archive_ = nullptr;
    QList<Entry> entries_;
    // Looked up once per restored image: built once, not per article.
    QHash<QString, qsizetype> fileByName_;
};
