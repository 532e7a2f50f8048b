/*
 * Writes export files so that a path holds either its earlier content or the complete new text.
 * Both write forms end in one function: bytes go to the sink as a single piece, longer texts in
 * many, and the file takes its final name only at commit().
 */
#include "app/features/export/library_export/export_file.h"

#include "account/src/utils/app_temp_directory.h"
#include "account/src/utils/user_facing_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace export_file {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

QString writeFailedMessage()
{
    return u"导出文件写入失败，请检查磁盘空间后重试"_s;
}

QString pathInTempFolder(const QString& name)
{
    const QString folder = AppTempDirectory::path();
    if (folder.isEmpty())
        throw UserFacingError(u"无法使用临时文件夹，导出未完成，请重试"_s,
                              u"the app's temporary folder is not available"_s);
    return QDir(folder).filePath(name);
}

void writePrivate(const QString& path, QByteArrayView bytes)
{
    writePrivate(
        path, [bytes](const Sink& sink) { sink(std::string_view(bytes.data(), std::size_t(bytes.size()))); });
}

void writePrivate(const QString& path, const std::function<void(const Sink&)>& produce)
{
    // QSaveFile would write through a link to wherever it points.
    if (QFileInfo(path).isSymLink())
        throw UserFacingError(writeFailedMessage(), u"refusing to write through a link: "_s + path);
    QSaveFile file(path);
    const auto failed = [&] {
        return UserFacingError(writeFailedMessage(),
                               u"cannot write "_s + path + u": "_s + file.errorString());
    };
    // The mode is narrowed before the first byte is written, so the temporary file is not open to
    // others while it fills.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly))
        throw failed();
    // A throw from the sink or from `produce` leaves before commit(), so QSaveFile discards the
    // temporary file and the old one stays.
    produce([&](std::string_view text) {
        if (file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            throw failed();
    });
    if (!file.commit())
        throw failed();
    // Runs after the rename, so a failure here is reported although the new text is already in
    // place.
    makePrivate(path);
}

void makePrivate(const QString& path)
{
    if (!QFile::setPermissions(path, kOwnerOnly))
        throw UserFacingError(writeFailedMessage(), u"cannot make private: "_s + path);
}

} // namespace export_file
