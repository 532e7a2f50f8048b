/*
 * Replaces an article's files as one step that can be undone, by moving them between the article's
 * folder and a staging folder. stage writes the new files under new/ and the manifest last; swapIn
 * moves each replaced file to old/ and the new one into its place; then commit drops the staging
 * folder, or rollBack first moves the files back. The manifest's file list drives both directions.
 * When the process dies in between, recoverLeftovers reads the same folders again and asks its
 * caller whether the rows were committed, which decides which side's files stay.
 */
#include "app/features/export/backup_restore/staged_article_files.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/json_kit.h"
#include "account/src/utils/user_facing_error.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/library/article_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Lies inside the data directory so that the moves stay on one file system; std::rename does not
// copy across two.
const QString kStagingFolder = u".restore-staging"_s;
const QString kManifestName = u"restore.json"_s;
const QString kLogTag = u"ImportService"_s;

QString stagingWriteFailedText()
{
    return u"文件写入失败，请检查磁盘空间"_s;
}

// The user's text is the same for every failure here; the path and the cause travel only in `why`.
UserFacingError writeFailed(const QString& why)
{
    return UserFacingError(stagingWriteFailedText(), why);
}

// "<data>/.restore-staging", a real folder inside the data directory.
QString stagingRoot(const QString& dataDir)
{
    const QString root = dataDir + u'/' + kStagingFolder;
    // mkpath also succeeds when the folder is already there, so several staged articles can share
    // the root. The link test comes first because mkpath would accept a link to a folder.
    if (QFileInfo(root).isSymLink() || !QDir().mkpath(root))
        throw writeFailed(u"cannot create "_s + root);
    // Both sides are compared in canonical form, so the data directory may itself be reached
    // through a link while the staging folder may not lead elsewhere. canonicalFilePath is empty
    // for a path that does not exist.
    const QString canonicalData = QFileInfo(dataDir).canonicalFilePath();
    if (canonicalData.isEmpty() ||
        QFileInfo(root).canonicalFilePath() != canonicalData + u'/' + kStagingFolder)
        throw writeFailed(u"staging folder does not resolve in place: "_s + root);
    return root;
}

void writeNewFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // NewOnly makes an existing file an error instead of overwriting it. A short write counts as a
    // failure, and flush brings out an error of the buffered bytes here, where it can still be
    // thrown, not in the destructor.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw writeFailed(u"cannot write "_s + path + u": "_s + file.errorString());
}

// rename(2) replaces the target, and a link in its place is replaced, never followed.
void moveOver(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw writeFailed(u"cannot move "_s + from + u" to "_s + to);
}

// Whether anything is at the path, a dangling link included.
bool occupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The only names a staging folder moves: the article's files and its plain image names.
bool isArticleFile(const QString& relative)
{
    if (relative == AppStoragePaths::kContentFileName || relative == AppStoragePaths::kZhContentFileName ||
        relative == AppStoragePaths::kTranslationMetaFileName)
        return true;
    // An image must sit directly in the images folder under a plain name. The manifest is read
    // back from disk and its names become move targets, so a name accepted here is one that
    // putBack will act on.
    const QString prefix = AppStoragePaths::kImagesFolderName + u'/';
    return relative.startsWith(prefix) && ArticleFolder::isPlainFileName(relative.mid(prefix.size()));
}

// The list keeps the order in which fill added the files; swapIn follows it and putBack walks it
// backwards. writeNewFile refuses an existing file, so a staging folder gets its manifest once.
void writeManifest(const QString& stagingPath, const StagedArticleFiles::Manifest& manifest)
{
    Json files = Json::array();
    for (const QString& file : manifest.files)
        files.push_back(file.toStdString());
    const Json object{{"id", manifest.articleId.toStdString()},
                      {"revision", manifest.revision},
                      {"updatedAt", manifest.updatedAt.toStdString()},
                      {"files", std::move(files)}};
    writeNewFile(stagingPath + u'/' + kManifestName, QByteArray::fromStdString(object.dump()));
}

// None for a folder whose manifest is missing, unreadable or names anything but the article's files.
std::optional<StagedArticleFiles::Manifest> readManifest(const QString& stagingPath)
{
    QFile file(stagingPath + u'/' + kManifestName);
    if (QFileInfo(file.fileName()).isSymLink() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 1 MiB is read. The parser is told not to throw: broken or cut-off JSON gives a value
    // that is no object, so the four fields stay null and the folder counts as having no manifest.
    const QByteArray bytes = file.read(1 << 20);
    const Json object = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    const Json* id = object.is_object() ? jsonField(object, "id") : nullptr;
    const Json* revision = object.is_object() ? jsonField(object, "revision") : nullptr;
    const Json* updatedAt = object.is_object() ? jsonField(object, "updatedAt") : nullptr;
    const Json* files = object.is_object() ? jsonField(object, "files") : nullptr;
    if (!id || !id->is_string() || !revision || !revision->is_number_integer() || !updatedAt ||
        !updatedAt->is_string() || !files || !files->is_array())
        return std::nullopt;
    StagedArticleFiles::Manifest manifest{.articleId = QString::fromStdString(id->get<std::string>()),
                                          .revision = revision->get<qint64>(),
                                          .updatedAt = QString::fromStdString(updatedAt->get<std::string>()),
                                          .files = {}};
    // The id becomes part of a path later on, so it is checked before anything is built from it.
    if (!AppStoragePaths::isSafeArticleId(manifest.articleId))
        return std::nullopt;
    for (const Json& name : *files) {
        const QString relative =
            name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString();
        // One foreign name rejects the whole manifest, not just that entry. A value that is not a
        // string arrives here as an empty name and is rejected too.
        if (!isArticleFile(relative))
            return std::nullopt;
        manifest.files.append(relative);
    }
    return manifest;
}

// A folder an earlier version left: "<id>-XXXXXX" with content.md and images/ at its top.
std::optional<StagedArticleFiles::Manifest> legacyManifest(const QFileInfo& folder)
{
    const QString name = folder.fileName();
    constexpr qsizetype kSuffix = 7; // "-XXXXXX"
    // For "abc-Xy12Zq" the size is 10, the dash is found at index 3 and the id is "abc". Only the
    // last seven characters are cut, so an id may contain dashes itself; a name of seven
    // characters or fewer would leave no id.
    if (name.size() <= kSuffix || name.at(name.size() - kSuffix) != u'-')
        return std::nullopt;
    const QString id = name.left(name.size() - kSuffix);
    if (!AppStoragePaths::isSafeArticleId(id))
        return std::nullopt;
    // Such a folder records no revision or time, so its rows cannot be matched; the `legacy` flag
    // sends it to moveMissingIn instead of putBack.
    StagedArticleFiles::Manifest manifest{
        .articleId = id, .revision = 0, .updatedAt = {}, .files = {}, .legacy = true};
    const QString path = folder.absoluteFilePath();
    if (QFileInfo(path + u'/' + AppStoragePaths::kContentFileName).isFile())
        manifest.files.append(AppStoragePaths::kContentFileName);
    const QDir images(path + u'/' + AppStoragePaths::kImagesFolderName);
    // Lists regular files only; links are left out, and a missing images folder gives an empty
    // list.
    for (const QString& name : images.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name)) {
        if (ArticleFolder::isPlainFileName(name))
            manifest.files.append(AppStoragePaths::kImagesFolderName + u'/' + name);
    }
    return manifest;
}

// What a legacy folder holds and the article lacks moves in; nothing local is replaced.
void moveMissingIn(const QString& stagingPath, const ArticleFolder& folder, const QStringList& files)
{
    folder.prepare();
    for (const QString& file : files) {
        const QString target = folder.path() + u'/' + file;
        // A dangling link counts as present too, so the rename below cannot replace it.
        if (occupied(target))
            continue;
        if (file.startsWith(AppStoragePaths::kImagesFolderName + u'/'))
            folder.prepareImages();
        moveOver(stagingPath + u'/' + file, target);
    }
}

// Undoes the moves of a swap, however far it got, and may run again: a file no longer staged was
// moved in and goes back to the staging folder, and a replaced file goes back in its place. Throws
// when a move fails.
void putBack(const QString& stagingPath, const ArticleFolder& folder, const QStringList& files)
{
    // Each file's state is told from where its copies lie, not from a record of progress. Killed
    // between the two moves of a swap, a file is still in new/ and its predecessor in old/: the
    // first test fails and the second move restores it. A file that was never reached has nothing
    // in old/ and is left alone.
    for (auto file = files.crbegin(); file != files.crend(); ++file) {
        const QString target = folder.path() + u'/' + *file;
        const QString staged = stagingPath + u"/new/"_s + *file;
        const QString previous = stagingPath + u"/old/"_s + *file;
        // Must come before the move from old/. In the other order the restored old file would be
        // at the target with nothing staged, and would be taken for the new one and moved away.
        if (!occupied(staged) && occupied(target))
            moveOver(target, staged);
        if (occupied(previous))
            moveOver(previous, target);
    }
}

// An article folder the swap made, when putting back left it empty.
void removeIfEmpty(const ArticleFolder& folder)
{
    // rmdir removes only an empty directory, so a folder that holds anything stays. The images
    // folder goes first, since the article's folder is not empty while it contains it.
    QDir(folder.path()).rmdir(AppStoragePaths::kImagesFolderName);
    QDir(folder.path()).rmdir(folder.path());
}

void removeStaging(const QString& dataDir, const QString& stagingPath)
{
    // This takes the old/ copies and the manifest along, so it has to follow any putBack:
    // afterwards there is nothing left to restore from.
    QDir(stagingPath).removeRecursively();
    // The root goes once no restore uses it.
    QDir(dataDir).rmdir(kStagingFolder);
}

} // namespace

// Keeps what follows the last slash: "images/a/pic.png" gives "pic.png". Entries from different
// folders can therefore end up with one name, which fill settles.
std::optional<QString> plainImageName(const QString& entryName)
{
    const QString name = entryName.section(u'/', -1);
    if (!ArticleFolder::isPlainFileName(name))
        return std::nullopt;
    return name;
}

// The result depends on the name alone, so fill and withStoredImageNames arrive at the same stored
// name independently. A 200-byte name ending in ".jpeg" becomes 32 hex digits plus ".jpeg", 37
// characters.
QString storedImageName(const QString& name)
{
    // File systems refuse names past 255 bytes; well below that, a name stays as it is.
    constexpr qsizetype kLongestKeptName = 160;
    constexpr qsizetype kLongestExtension = 10;
    // Measured in UTF-8 bytes, not characters: 60 Chinese characters take 180 bytes and are
    // already too long.
    if (name.toUtf8().size() <= kLongestKeptName)
        return name;
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at index 0 starts a hidden file's name, not an extension.
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // The limit of ten includes the dot, so up to nine ASCII letters or digits are kept. Anything
    // else is dropped, which leaves the stored name plain ASCII.
    const bool keepsExtension = extension.size() > 1 && extension.size() <= kLongestExtension &&
                                std::all_of(extension.cbegin() + 1, extension.cend(), [](QChar c) {
                                    return c.isLetterOrNumber() && c.unicode() < 128;
                                });
    return hash + (keepsExtension ? extension : QString());
}

// Keeps a body's image references in step with the names fill stores. It works on bytes, so a body
// that is not valid UTF-8 keeps the rest of its content unchanged.
QByteArray withStoredImageNames(QByteArray content, const QStringList& imageEntries)
{
    const QByteArray folder = AppStoragePaths::kImagesFolderName.toUtf8() + '/';
    for (const QString& entryName : imageEntries) {
        const std::optional<QString> name = plainImageName(entryName);
        if (!name)
            continue;
        const QString stored = storedImageName(*name);
        // Names short enough to be kept need no rewriting, so for most entries the body is not
        // searched at all.
        if (stored == *name)
            continue;
        const QByteArray to = folder + stored.toUtf8();
        // A reference may spell the name raw or percent-encoded, so both forms are replaced. The
        // new name is ASCII letters, digits and at most one dot, and reads the same in either
        // form.
        content.replace(QByteArray(folder + name->toUtf8()), to);
        content.replace(QByteArray(folder + QUrl::toPercentEncoding(*name)), to);
    }
    return content;
}

void StagedArticleFiles::fill(const Source& source)
{
    const QString staged = stagingPath_ + u"/new"_s;
    if (!QDir().mkdir(staged))
        throw writeFailed(u"cannot create "_s + staged);
    const auto add = [&](const QString& name, const QByteArray& bytes) {
        writeNewFile(staged + u'/' + name, bytes);
        manifest_.files.append(name);
    };
    // An empty body still writes a file; only a missing one adds nothing to the manifest, and then
    // swapIn leaves the local file of that name alone.
    if (source.content)
        add(AppStoragePaths::kContentFileName, *source.content);
    if (source.translationZh)
        add(AppStoragePaths::kZhContentFileName, source.translationZh->toUtf8());
    if (source.translationMeta)
        add(AppStoragePaths::kTranslationMetaFileName, *source.translationMeta);
    if (source.archive && !source.imageEntries.isEmpty()) {
        const QString images = staged + u'/' + AppStoragePaths::kImagesFolderName;
        if (!QDir().mkdir(images))
            throw writeFailed(u"cannot create "_s + images);
        for (const QString& entryName : source.imageEntries) {
            const BackupArchive::Entry* entry = source.archive->file(entryName);
            const std::optional<QString> name = plainImageName(entryName);
            // An entry the archive does not have, or one without a usable name, is passed over and
            // does not fail the article.
            if (!entry || !name)
                continue;
            const QString relative = AppStoragePaths::kImagesFolderName + u'/' + storedImageName(*name);
            // A later entry of the same base name wins, as when written straight in.
            if (manifest_.files.contains(relative))
                QFile::remove(staged + u'/' + relative);
            else
                manifest_.files.append(relative);
            // Refused on its claim, before a byte is inflated; else held to that claim.
            const quint64 claimed = source.archive->claimedSize(*entry);
            // Compared as unsigned, before the cast below: a claim too large for qint64 would turn
            // negative there and pass a signed comparison. With a 32 MB cap, a claim of 33 MB
            // stops the whole article.
            if (claimed > quint64(source.limits.maxImageBytes))
                throw UserFacingError(
                    u"图片 %1 解压后超过 %2 上限"_s.arg(*name, importCapText(source.limits.maxImageBytes)),
                    u"image entry claims past its cap: "_s + entryName);
            source.archive->copyTo(*entry, staged + u'/' + relative, qint64(claimed));
        }
    }
    // Last: a folder with a manifest is whole.
    writeManifest(stagingPath_, manifest_);
}

// Until setAutoRemove(false) the temporary folder belongs to this call and vanishes with it. After
// that the returned object owns it, and commit or rollBack must be called to clear it. The
// article's own folder gets no new files before swapIn.
StagedArticleFiles StagedArticleFiles::stage(const QString& dataDir, const Source& source)
{
    // Throws for an id that cannot name a folder: nothing is written for it.
    const ArticleFolder folder(dataDir, source.articleId);
    QTemporaryDir staging(stagingRoot(dataDir) + u'/' + folder.id() + u"-XXXXXX"_s);
    if (!staging.isValid()) {
        // stagingRoot may just have created the root; rmdir takes it away again unless another
        // staging folder is in it.
        QDir(dataDir).rmdir(kStagingFolder);
        throw writeFailed(u"cannot create a staging folder: "_s + staging.errorString());
    }
    StagedArticleFiles staged;
    staged.dataDir_ = dataDir;
    staged.stagingPath_ = staging.path();
    staged.manifest_ = {
        .articleId = folder.id(), .revision = source.revision, .updatedAt = source.updatedAt, .files = {}};
    try {
        staged.fill(source);
    } catch (...) {
        // Removed explicitly, ahead of the root: the destructor would run only after the rmdir
        // below, which fails while this folder is still there.
        staging.remove();
        QDir(dataDir).rmdir(kStagingFolder);
        throw;
    }
    staging.setAutoRemove(false);
    return staged;
}

// An empty body counts as well, since fill lists the file whatever its size.
bool StagedArticleFiles::hasContent() const
{
    return manifest_.files.contains(AppStoragePaths::kContentFileName);
}

// This is the place the body has after swapIn, not its path in the staging folder.
QString StagedArticleFiles::finalContentPath() const
{
    return ArticleFolder(dataDir_, manifest_.articleId).contentFilePath();
}

// On failure the files are put back before the exception leaves, but the staging folder stays, so
// rollBack is still needed to clear it. Running putBack a second time there does no harm.
void StagedArticleFiles::swapIn()
{
    const ArticleFolder folder(dataDir_, manifest_.articleId);
    // Has to be read before prepare, after which a folder made here looks the same as one that was
    // there before.
    madeFolder_ = !occupied(folder.path());
    try {
        folder.prepare();
        // One mkpath creates old/ and its images folder, before any file is moved, so that every
        // replaced file has a place to go.
        const QString previous = stagingPath_ + u"/old/"_s + AppStoragePaths::kImagesFolderName;
        if (!QDir().mkpath(previous))
            throw writeFailed(u"cannot create "_s + previous);
        bool imagesReady = false;
        for (const QString& file : std::as_const(manifest_.files)) {
            if (!imagesReady && file.startsWith(AppStoragePaths::kImagesFolderName + u'/')) {
                folder.prepareImages();
                imagesReady = true;
            }
            const QString target = folder.path() + u'/' + file;
            // The old file steps aside before the new one moves in; a rename straight onto it
            // would destroy the only copy. Where nothing was replaced, old/ stays without that
            // file, which tells putBack that there is nothing to bring back.
            if (occupied(target))
                moveOver(target, stagingPath_ + u"/old/"_s + file);
            moveOver(stagingPath_ + u"/new/"_s + file, target);
        }
    } catch (const UserFacingError&) {
        // This error already carries a text for the user and is passed on as it is; the clause
        // below wraps other exceptions in the general write failure.
        putBack(stagingPath_, folder, manifest_.files);
        if (madeFolder_)
            removeIfEmpty(folder);
        throw;
    } catch (const std::exception& error) {
        // The article's folder refused itself (a link in its place, a file where a folder belongs).
        putBack(stagingPath_, folder, manifest_.files);
        if (madeFolder_)
            removeIfEmpty(folder);
        throw writeFailed(QString::fromUtf8(error.what()));
    }
}

// Deletes the replaced files for good, so it may be called only once the article's rows are
// committed.
void StagedArticleFiles::commit() const noexcept
{
    removeStaging(dataDir_, stagingPath_);
}

void StagedArticleFiles::rollBack() const noexcept
{
    try {
        const ArticleFolder folder(dataDir_, manifest_.articleId);
        putBack(stagingPath_, folder, manifest_.files);
        // Only a folder that swapIn itself made is a candidate for removal; a local folder that
        // was empty before stays.
        if (madeFolder_)
            removeIfEmpty(folder);
    } catch (const std::exception&) {
        logCaught(kLogTag, u"restoring the replaced files failed"_s);
    }
    removeStaging(dataDir_, stagingPath_);
}

// Changes nothing on disk, so the caller can look up the rows of these articles before it calls
// recoverLeftovers. A missing root gives an empty list.
QList<StagedArticleFiles::Manifest> StagedArticleFiles::leftoverManifests(const QString& dataDir)
{
    QList<Manifest> manifests;
    const QString root = dataDir + u'/' + kStagingFolder;
    if (QFileInfo(root).isSymLink())
        return manifests;
    for (const QFileInfo& folder :
         QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (folder.isSymLink())
            continue;
        // The real manifest is tried first because legacyManifest goes by the folder's name, and
        // the folders stage makes follow the same "<id>-XXXXXX" pattern.
        std::optional<Manifest> manifest = readManifest(folder.absoluteFilePath());
        if (!manifest)
            manifest = legacyManifest(folder);
        if (manifest)
            manifests.append(std::move(*manifest));
    }
    return manifests;
}

// Treats every folder under the root as abandoned, so it must not run while a restore is using
// one. Uncommitted swaps are undone; for committed ones no file is moved, and their old/ copies go
// with the staging folder.
void StagedArticleFiles::recoverLeftovers(const QString& dataDir,
                                          const std::function<bool(const Manifest&)>& isCommitted,
                                          const std::function<bool(const QString& articleId)>& lacksBody)
{
    const QString root = dataDir + u'/' + kStagingFolder;
    const QFileInfo rootInfo(root);
    if (rootInfo.isSymLink()) {
        // Removes the link itself; what it points to is left untouched.
        QFile::remove(root);
        return;
    }
    if (!rootInfo.isDir())
        return;
    for (const QFileInfo& folder :
         QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString path = folder.absoluteFilePath();
        if (folder.isSymLink() || !folder.isDir()) {
            QFile::remove(path);
            continue;
        }
        std::optional<Manifest> manifest = readManifest(path);
        if (!manifest)
            manifest = legacyManifest(folder);
        // Set only when there is a manifest, so testing `article` below also covers the access to
        // `manifest`.
        const std::optional<ArticleFolder> article =
            manifest ? ArticleFolder::of(dataDir, manifest->articleId) : std::nullopt;
        // The try sits inside the loop, so a failure on one article does not keep the others from
        // being handled.
        try {
            // An old-style folder is used only for an article without a body, and only to fill
            // gaps; isCommitted is not asked, as there is no revision to compare.
            if (article && manifest->legacy && lacksBody(manifest->articleId))
                moveMissingIn(path, *article, manifest->files);
            else if (article && !manifest->legacy && !isCommitted(*manifest))
                putBack(path, *article, manifest->files);
        } catch (const std::exception&) {
            logCaught(kLogTag, u"putting right the files of an unfinished restore failed"_s);
        }
        QDir(path).removeRecursively();
        UnifiedLog::warn(kLogTag, u"cleared what an unfinished restore left: "_s + folder.fileName());
    }
    QDir(dataDir).rmdir(kStagingFolder);
}
