/*
 * Lists a ZIP's entries once, at construction, and inflates them on demand through libzip. Every
 * read goes through an EntryReader, which counts inflated bytes against the caller's cap; read()
 * and copyTo() share it by way of stream() and differ only in where the chunks go. An EntryReader
 * reads from the open archive, so it must not be used after the BackupArchive is gone.
 */
#include "app/features/export/backup_restore/backup_archive.h"

#include "account/src/utils/user_facing_error.h"

#include <QFile>
#include <sys/stat.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// An archive made on Unix keeps the file mode in the upper 16 bits of the attributes: 0120777
// there marks a link. On other systems those bits mean something else, hence the test of `system`.
// Attributes that cannot be read count as no link.
bool isLinkEntry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(mode_t(attributes >> 16));
}

UserFacingError unreadable(const QString& why)
{
    return UserFacingError(BackupArchive::unreadableMessage(), why);
}

} // namespace

QString BackupArchive::unreadableMessage()
{
    return u"备份文件已损坏或不完整，无法读取"_s;
}

BackupArchive::BackupArchive(const QString& path)
{
    int error = 0;
    // ZIP_CHECKCONS has libzip compare the archive's headers with each other and refuse the file
    // when they disagree.
    archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&details));
        zip_error_fini(&details);
        throw unreadable(u"cannot open archive "_s + path + u": "_s + text);
    }
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
        if (name == nullptr)
            continue;
        Entry entry{.index = index, .name = QString::fromUtf8(name)};
        entry.isDirectory = entry.name.endsWith(u'/');
        entry.isLink = isLinkEntry(archive_, index);
        // Runs before the append, so entries_.size() is the position this entry is about to take.
        if (!entry.isDirectory && !entry.isLink)
            fileByName_.insert(entry.name, entries_.size());
        entries_.append(std::move(entry));
    }
}

const BackupArchive::Entry* BackupArchive::file(const QString& name) const
{
    const auto at = fileByName_.constFind(name);
    // The pointer stays valid as long as the archive object, because entries_ is filled only in
    // the constructor.
    return at == fileByName_.cend() ? nullptr : &entries_[*at];
}

BackupArchive::~BackupArchive()
{
    // Closes without writing anything back.
    if (archive_)
        zip_discard(archive_);
}

BackupArchive::EntryReader::EntryReader(zip_file* file, QString name, qint64 maxBytes)
    : file_(file)
    , name_(std::move(name))
    , maxBytes_(maxBytes)
{}

BackupArchive::EntryReader::~EntryReader()
{
    zip_fclose(file_);
}

qint64 BackupArchive::EntryReader::read(char* buffer, qint64 size)
{
    const zip_int64_t got = zip_fread(file_, buffer, zip_uint64_t(size));
    // libzip compares the checksum when it reaches the end of an entry, so damaged data may fail
    // only after earlier pieces were handed out.
    if (got < 0)
        throw unreadable(u"cannot read entry "_s + name_ + u": "_s +
                         QString::fromUtf8(zip_file_strerror(file_)));
    total_ += got;
    // An entry of exactly maxBytes_ passes and one more byte throws. The excess piece is already
    // in `buffer` by then, but the caller gets no count for it.
    if (total_ > maxBytes_)
        throw UserFacingError(u"备份文件中有过大的条目，无法导入"_s,
                              u"entry inflates past its cap: "_s + name_);
    return got;
}

std::unique_ptr<BackupArchive::EntryReader> BackupArchive::open(const Entry& entry, qint64 maxBytes) const
{
    zip_file_t* file = zip_fopen_index(archive_, entry.index, 0);
    if (!file)
        throw unreadable(u"cannot open entry "_s + entry.name + u": "_s +
                         QString::fromUtf8(zip_strerror(archive_)));
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<EntryReader>(new EntryReader(file, entry.name, maxBytes));
}

// An unknown size gives 0, so a caller that uses the claim as its cap refuses such an entry at its
// first byte.
quint64 BackupArchive::claimedSize(const Entry& entry) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, entry.index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return 0;
    return stat.size;
}

template <typename Sink>
void BackupArchive::stream(const Entry& entry, qint64 maxBytes, Sink&& sink) const
{
    const std::unique_ptr<EntryReader> reader = open(entry, maxBytes);
    char buffer[64 * 1024];
    while (const qint64 got = reader->read(buffer, sizeof buffer))
        sink(buffer, got);
}

QByteArray BackupArchive::read(const Entry& entry, qint64 maxBytes) const
{
    QByteArray bytes;
    stream(entry, maxBytes, [&bytes](const char* data, zip_int64_t size) { bytes.append(data, size); });
    return bytes;
}

void BackupArchive::copyTo(const Entry& entry, const QString& path, qint64 maxBytes) const
{
    QFile out(path);
    // NewOnly fails when `path` exists. The check stays outside the try block so that the cleanup
    // below cannot delete a file this call did not create.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw UserFacingError(u"无法写入图片文件"_s,
                              u"cannot create "_s + path + u": "_s + out.errorString());
    try {
        stream(entry, maxBytes, [&out, &path](const char* data, zip_int64_t size) {
            if (out.write(data, size) != size)
                throw UserFacingError(u"无法写入图片文件"_s,
                                      u"cannot write "_s + path + u": "_s + out.errorString());
        });
        // QFile buffers writes, so a full disk may show only here; inside the try block, that
        // failure also removes the file.
        if (!out.flush())
            throw UserFacingError(u"无法写入图片文件"_s, u"cannot flush "_s + path);
    } catch (...) {
        out.remove();
        throw;
    }
}
