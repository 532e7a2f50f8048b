#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Blocking file steps of the reader's page and translation files; call them off the UI thread.

// A reader file could not be written (a full disk, a folder without write access); whatever the
// file held before is untouched.
class ReaderFileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file with `bytes` (written beside it, flushed to disk, then renamed into place);
// a file that holds exactly `bytes` already is left as it is, so a page built again from the same
// inputs needs no room on the disk. Throws ReaderFileWriteError when it cannot write, and
// std::runtime_error for a path that is a link: an article folder can come from an archive, and
// writing through a link would reach whatever it points at.
void writeReaderFile(const QString& path, const QByteArray& bytes);
// The whole file; throws std::runtime_error when it cannot be read, and for a path that is a link.
QByteArray readReaderFile(const QString& path);
// Copies `source` to `target` in pieces (written beside it, flushed, then renamed into place), so
// a font of megabytes never sits whole in memory. Throws like writeReaderFile, and for a source
// that is a link or cannot be read.
void copyReaderFile(const QString& source, const QString& target);
// True when `copy` is a file of `source`'s size. A reader font is copied once and kept; one cut
// short (a full disk, a killed copy) no longer matches and is copied again. Sizes only: hashing
// megabytes of font at every page build would cost more than it could catch.
bool readerFileMatchesSize(const QString& copy, const QString& source);
