/*
 * Reads, writes and copies the reader's files, refusing symbolic links before any file is opened.
 * Writes go through QSaveFile, so the target changes only at commit and an early throw discards
 * the temporary file. A failure to write the target throws ReaderFileWriteError, and other
 * failures throw plain std::runtime_error. As the first derives from the second, a caller that
 * tells them apart must catch it first.
 */
#include "app/features/reader/page/reader_files.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QSaveFile>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Compares sizes first, so the content is read only when they agree. A file that cannot be opened
// counts as different and goes on to the write.
bool holdsAlready(const QFileInfo& info, const QByteArray& bytes)
{
    if (!info.isFile() || info.size() != bytes.size())
        return false;
    QFile file(info.filePath());
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

// A font built into the program is read from the program's own mapped file, and the pages read
// would stay resident (some 20 MB) long after the one copy. They are handed back: the mapping is
// read-only, so a later read only brings them in from the file again.
void releaseResourcePages(const QString& source)
{
    if (!source.startsWith(u":/"_s))
        return;
    // Compressed resources are skipped; only an uncompressed one has its bytes used straight from
    // the mapping.
    const QResource resource(source);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return;
    const auto begin = reinterpret_cast<quintptr>(resource.data());
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down to whole pages, so pages shared with neighbouring data
    // are left alone. With 4096-byte pages, a resource of 10000 bytes at 10000 gives first 12288
    // and end 16384: one page is released.
    const quintptr first = (begin + page - 1) & ~(page - 1);
    const quintptr end = (begin + quintptr(resource.size())) & ~(page - 1);
    // A small resource may cover no whole page; without this test the unsigned difference could
    // wrap to a huge length.
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

} // namespace

void writeReaderFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        throw std::runtime_error(QString(u"refusing to write through a link: "_s + path).toStdString());
    if (holdsAlready(info, bytes))
        return;
    QSaveFile file(path);
    // A short write counts as a failure too, and the new content takes the file's place only once
    // commit succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ReaderFileWriteError(
            QString(u"cannot write "_s + path + u": "_s + file.errorString()).toStdString());
}

QByteArray readReaderFile(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        throw std::runtime_error(QString(u"refusing to read through a link: "_s + path).toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QString(u"cannot read "_s + path + u": "_s + file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading fails partway, so the error is checked
    // afterwards to keep a cut-off file from passing as whole.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QString(u"cannot read "_s + path + u": "_s + file.errorString()).toStdString());
    return bytes;
}

void copyReaderFile(const QString& source, const QString& target)
{
    if (QFileInfo(source).isSymLink())
        throw std::runtime_error(QString(u"refusing to read through a link: "_s + source).toStdString());
    if (QFileInfo(target).isSymLink())
        throw std::runtime_error(QString(u"refusing to write through a link: "_s + target).toStdString());
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QString(u"cannot read "_s + source + u": "_s + in.errorString()).toStdString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw ReaderFileWriteError(
            QString(u"cannot write "_s + target + u": "_s + out.errorString()).toStdString());
    // One buffer of 256 KiB is reused for every piece, which bounds the copy's memory whatever the
    // file's size.
    constexpr qint64 kPiece = 256 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(piece.data(), kPiece);
        // A negative count is a read error, zero is the end of the file. Mixing them up would
        // commit a truncated copy as complete.
        if (read < 0)
            throw std::runtime_error(
                QString(u"cannot read "_s + source + u": "_s + in.errorString()).toStdString());
        if (read == 0)
            break;
        if (out.write(piece.constData(), read) != read)
            throw ReaderFileWriteError(
                QString(u"cannot write "_s + target + u": "_s + out.errorString()).toStdString());
    }
    if (!out.commit())
        throw ReaderFileWriteError(
            QString(u"cannot write "_s + target + u": "_s + out.errorString()).toStdString());
    in.close();
    // Comes last, once the copy is committed and the source closed, as nothing here needs the
    // pages any more. For a source outside the resources it does nothing.
    releaseResourcePages(source);
}

bool readerFileMatchesSize(const QString& copy, const QString& source)
{
    const QFileInfo existing(copy);
    return existing.isFile() && existing.size() == QFileInfo(source).size();
}
