#pragma once

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <string>

struct zip;

// A ZIP archive written straight to its file with libzip. Entries are regular files (Unix mode
// 0644, UTF-8 names, the given date) in the order they are added; no folder entries. libzip writes
// everything when the archive is closed, into a temporary file it renames over the target, so a
// failed archive leaves no half file behind (nor the empty one that reserved its name). Blocking:
// use it off the UI thread.
class ZipFileWriter {
public:
    // Starts a new, empty archive for `path` (replacing any file there once closed); mode 0600.
    // Throws UserFacingError.
    explicit ZipFileWriter(const QString& path);
    // An archive that was not closed is discarded, and its file removed.
    ~ZipFileWriter();
    ZipFileWriter(const ZipFileWriter&) = delete;
    ZipFileWriter& operator=(const ZipFileWriter&) = delete;

    // Kept in memory until the archive is closed, compressed with libzip's default method.
    void addBytes(const QString& name, std::string bytes, const QDateTime& at);
    // How a file's bytes go in: images are compressed already.
    enum class Packing { Stored, Compressed };
    // The file is read when the archive is closed: it must stay until then.
    void addFile(const QString& name, const QString& filePath, const QDateTime& at, Packing packing);

    // Compresses and writes every entry; `progress` gets libzip's fraction 0..1 as it goes (from
    // this thread). Throws UserFacingError.
    void close(const std::function<void(double)>& progress = {});

private:
    qint64 add(const QString& name, struct zip_source* source, const QDateTime& at);
    [[noreturn]] void fail(const QString& what) const;

    QString path_;
    zip* archive_ = nullptr;
    // The bytes of entries added from memory, alive until the archive is written.
    std::deque<std::string> buffers_;
};
