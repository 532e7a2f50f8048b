#pragma once

#include <QByteArrayView>
#include <QString>

// Where the exports are written: the app's private temp folder, each file readable by its owner
// only and replaced whole. Blocking: call off the UI thread.
namespace export_file {

// "<app temp folder>/<name>". Throws UserFacingError when the folder is not available.
QString pathInTempFolder(const QString& name);
// Writes `bytes` to `path` through a temporary file renamed over it (a reader never sees half a
// file), flushed to disk, mode 0600. Throws UserFacingError.
void writePrivate(const QString& path, QByteArrayView bytes);
// Gives an existing file mode 0600. Throws UserFacingError.
void makePrivate(const QString& path);

// Shown when an export file cannot be written.
QString writeFailedMessage();

} // namespace export_file
