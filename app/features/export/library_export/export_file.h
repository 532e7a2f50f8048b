#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <string_view>

// Where the exports are written: the app's private temp folder, each file readable by its owner
// only and replaced whole. Blocking: call off the UI thread.
namespace export_file {

// "<app temp folder>/<name>". Throws UserFacingError when the folder is not available.
QString pathInTempFolder(const QString& name);
// Writes `bytes` to `path` through a temporary file renamed over it (a reader never sees half a
// file), flushed to disk, mode 0600. Throws UserFacingError.
void writePrivate(const QString& path, QByteArrayView bytes);
// Receives a file's text piece by piece.
using Sink = std::function<void(std::string_view)>;
// The same, with the text `produce` hands to its sink: a large file is never in memory whole.
void writePrivate(const QString& path, const std::function<void(const Sink&)>& produce);
// Gives an existing file mode 0600. Throws UserFacingError.
void makePrivate(const QString& path);

// Shown when an export file cannot be written.
QString writeFailedMessage();

} // namespace export_file
