/*
 * Writes a ZIP file through libzip and reports failures as exceptions with a user-facing text. The
 * constructor puts an owner-only placeholder at the path, the add methods register entries, and
 * close produces the archive. Destroying a writer that was not closed successfully discards the
 * entries and deletes the file.
 */
#include "app/features/export/library_export/zip_file_writer.h"

#include "account/src/utils/user_facing_error.h"
#include "app/features/export/library_export/export_file.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

QString archiveFailedMessage()
{
    return u"归档文件生成失败，请检查磁盘空间后重试"_s;
}

// `state` must point to the callback that close registered.
void reportLibzipProgress(zip_t*, double fraction, void* state)
{
    (*static_cast<const std::function<void(double)>*>(state))(fraction);
}

} // namespace

ZipFileWriter::ZipFileWriter(const QString& path)
    : path_(path)
{
    if (QFileInfo(path).isSymLink())
        throw UserFacingError(archiveFailedMessage(), u"refusing to write through a link: "_s + path);
    // libzip gives its temporary file the mode of the file it replaces: an owner-only one from
    // the start.
    {
        QFile placeholder(path);
        if (!placeholder.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw UserFacingError(archiveFailedMessage(), u"cannot create "_s + path);
    }
    export_file::makePrivate(path);
    int error = 0;
    // ZIP_TRUNCATE makes libzip ignore the present content, so the empty placeholder is not parsed
    // as an archive.
    archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive_) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&details));
        zip_error_fini(&details);
        throw UserFacingError(archiveFailedMessage(), u"cannot open "_s + path + u": "_s + text);
    }
}

ZipFileWriter::~ZipFileWriter()
{
    // Null after a successful close, so a finished archive is kept.
    if (!archive_)
        return;
    zip_discard(archive_);
    // The empty placeholder is no archive: a failed export leaves no file to share.
    QFile::remove(path_);
}

void ZipFileWriter::fail(const QString& what) const
{
    // Reads the error from the open handle, so it must run before that handle is discarded.
    throw UserFacingError(archiveFailedMessage(),
                          what + u" ("_s + path_ + u"): "_s + QString::fromUtf8(zip_strerror(archive_)));
}

qint64 ZipFileWriter::add(const QString& name, zip_source_t* source, const QDateTime& at)
{
    if (!source)
        fail(u"cannot make the source of "_s + name);
    const QByteArray utf8Name = name.toUtf8();
    // Without an overwrite flag libzip rejects a name already in the archive, so entry names must
    // be unique.
    const zip_int64_t index = zip_file_add(archive_, utf8Name.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip takes over the source only when adding succeeds; on failure it is still ours to
        // free.
        zip_source_free(source);
        fail(u"cannot add "_s + name);
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    // The upper 16 bits hold the Unix mode, here 0100644, so unpacked files do not depend on the
    // mode of the staged ones.
    constexpr zip_uint32_t kRegularFile0644 = (S_IFREG | 0644u) << 16;
    if (zip_file_set_external_attributes(archive_, entry, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0 ||
        zip_file_set_mtime(archive_, entry, static_cast<time_t>(at.toSecsSinceEpoch()), 0) != 0)
        fail(u"cannot set the attributes of "_s + name);
    return index;
}

void ZipFileWriter::addBytes(const QString& name, std::string bytes, const QDateTime& at)
{
    // The 0 passed below tells libzip to borrow the bytes, not free them. They must stay at the
    // same address until the archive is closed, even as further buffers are added.
    const std::string& kept = buffers_.emplace_back(std::move(bytes));
    add(name, zip_source_buffer(archive_, kept.data(), kept.size(), 0), at);
}

void ZipFileWriter::addFile(const QString& name, const QString& filePath, const QDateTime& at,
                            Packing packing)
{
    // Start 0 and length -1 mean the whole file. It must still exist at close, when its data is
    // read.
    const qint64 index =
        add(name, zip_source_file(archive_, QFile::encodeName(filePath).constData(), 0, -1), at);
    if (packing == Packing::Stored &&
        zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
        fail(u"cannot store "_s + name);
}

void ZipFileWriter::close(const std::function<void(double)>& progress)
{
    // The callback is only borrowed, which is enough because zip_close runs before this method
    // returns. The 0.001 limits calls to steps of at least 0.1%.
    if (progress &&
        zip_register_progress_callback_with_state(archive_, 0.001, reportLibzipProgress, nullptr,
                                                  const_cast<std::function<void(double)>*>(&progress)) != 0)
        fail(u"cannot follow the progress"_s);
    // A failed zip_close leaves the handle valid, so the error can be read and the destructor
    // still cleans up.
    if (zip_close(archive_) != 0)
        fail(u"cannot write the archive"_s);
    archive_ = nullptr;
    buffers_.clear();
    // Applied again because libzip has put a new file in the placeholder's place.
    export_file::makePrivate(path_);
}
