/*
 * Reads and writes whole files, refuses paths that are links and reports failures as exceptions. A
 * write is skipped when the file already holds the same bytes.
 */
#include "app/features/reader/reader_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Sizes are compared first, so only a file of equal length is read. One that cannot be opened
// counts as different, and the write goes ahead.
bool holdsAlready(const QFileInfo& info, const QByteArray& bytes)
{
    if (!info.isFile() || info.size() != bytes.size())
        return false;
    QFile file(info.filePath());
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

} // namespace

void writeReaderFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    // Must come first: the isFile() and size() checks in holdsAlready would follow the link.
    if (info.isSymLink())
        throw std::runtime_error(QString(u"refusing to write through a link: "_s + path).toStdString());
    if (holdsAlready(info, bytes))
        return;
    QSaveFile file(path);
    // The target is replaced only by commit(), so a failed open or short write leaves the old file
    // as it was.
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
    // readAll() returns what it got even when it fails, so error() is what tells a partial read.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QString(u"cannot read "_s + path + u": "_s + file.errorString()).toStdString());
    return bytes;
}

bool readerFileMatchesSize(const QString& copy, const QString& source)
{
    const QFileInfo existing(copy);
    return existing.isFile() && existing.size() == QFileInfo(source).size();
}
