#pragma once

#include <QByteArray>
#include <QString>

// Blocking file steps of the reader's page and translation files; call them off the UI thread.

// Replaces the file with `bytes` (written beside it, flushed to disk, then renamed into place).
// Throws std::runtime_error when it cannot, and for a path that is a link: an article folder can
// come from an archive, and writing through a link would reach whatever it points at.
void writeReaderFile(const QString& path, const QByteArray& bytes);
// The whole file; throws std::runtime_error when it cannot be read.
QByteArray readReaderFile(const QString& path);
// True when `copy` is a file of `source`'s size. A reader font is copied once and kept; one cut
// short (a full disk, a killed copy) no longer matches and is copied again. Sizes only: hashing
// megabytes of font at every page build would cost more than it could catch.
bool readerFileMatchesSize(const QString& copy, const QString& source);
