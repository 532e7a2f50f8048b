/*
 * Reads, writes and deletes the files of one article's folder below the data directory. Reads and
 * removal first check that the canonical path is the expected one, so that no link leads them
 * elsewhere. Writes create the folders before that check, because a path that does not exist has
 * no canonical form to compare. File failures throw runtime_error, unusable constructor arguments
 * and image names invalid_argument, while of() and the has and is queries answer without throwing
 * for them.
 */
#include "app/features/library/article_folder.h"

#include "app/core/platform/app_storage_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

std::runtime_error failure(const QString& what)
{
    return std::runtime_error(what.toStdString());
}

void writeWhole(const QString& path, const QByteArray& bytes)
{
    // QSaveFile would follow a link to wherever it points.
    if (QFileInfo(path).isSymLink())
        throw failure(u"refusing to write through a link: "_s + path);
    QSaveFile file(path);
    // The bytes go to a temporary file that takes the target's place only at commit, so a failed
    // or short write leaves the previous file whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw failure(u"cannot write "_s + path + u": "_s + file.errorString());
}

} // namespace

ArticleFolder::ArticleFolder(QString dataDir, QString articleId)
    : dataDir_(std::move(dataDir))
    , id_(std::move(articleId))
{
    // A relative one would put the library wherever the process happens to run.
    if (!QDir::isAbsolutePath(dataDir_))
        throw std::invalid_argument("the data directory is not an absolute path: " + dataDir_.toStdString());
    const std::optional<QString> path = AppStoragePaths::articleDirectory(dataDir_, id_);
    if (!path)
        throw std::invalid_argument("not an article id that can name a folder: " + id_.toStdString());
    path_ = *path;
}

// Tests the arguments before constructing, so a relative directory or an unsafe id gives nullopt
// instead of an exception.
std::optional<ArticleFolder> ArticleFolder::of(const QString& dataDir, const QString& articleId)
{
    if (!QDir::isAbsolutePath(dataDir) || !AppStoragePaths::isSafeArticleId(articleId))
        return std::nullopt;
    return ArticleFolder(dataDir, articleId);
}

// For work on many folders: the root is resolved once with canonicalRootOf and handed to each. It
// must belong to the same data directory, or the in-place checks fail; an empty one is worked out
// again at each check.
std::optional<ArticleFolder> ArticleFolder::of(const QString& dataDir, const QString& articleId,
                                               const QString& canonicalRoot)
{
    std::optional<ArticleFolder> folder = of(dataDir, articleId);
    if (folder)
        folder->canonicalRoot_ = canonicalRoot;
    return folder;
}

QString ArticleFolder::canonicalRootOf(const QString& dataDir)
{
    return QFileInfo(dataDir).canonicalFilePath();
}

QString ArticleFolder::imagesPath() const
{
    return path_ + u'/' + AppStoragePaths::kImagesFolderName;
}

QString ArticleFolder::contentFilePath() const
{
    return path_ + u'/' + AppStoragePaths::kContentFileName;
}

QString ArticleFolder::folderRelative() const
{
    return AppStoragePaths::kArticlesFolderName + u'/' + id_;
}

bool ArticleFolder::resolvesInPlace(const QString& relative) const
{
    // Both sides canonical: the data directory itself may be reached through a link (a home on
    // another disk), but nothing below it may lead elsewhere.
    const QString root = canonicalRoot_.isEmpty() ? canonicalRootOf(dataDir_) : canonicalRoot_;
    // If /home/a links to /disk/a, the root of /home/a/lib is /disk/a/lib, and articles/x passes
    // as /disk/a/lib/articles/x. If articles/x itself links to /tmp/x, the two differ. A missing
    // file resolves to an empty string and fails as well, so true also means that it exists.
    const QString resolved = QFileInfo(QDir(dataDir_).filePath(relative)).canonicalFilePath();
    return !root.isEmpty() && resolved == root + u'/' + relative;
}

void ArticleFolder::checkResolvesInPlace(const QString& relative) const
{
    if (!resolvesInPlace(relative))
        throw failure(u"article folder does not resolve in place: "_s + relative);
}

void ArticleFolder::checkInPlace() const
{
    checkResolvesInPlace(folderRelative());
}

bool ArticleFolder::isInPlace() const
{
    return resolvesInPlace(folderRelative());
}

QByteArray ArticleFolder::readContent() const
{
    return readFile(AppStoragePaths::kContentFileName);
}

void ArticleFolder::openChecked(const QString& fileName, QFile& file) const
{
    if (!isPlainFileName(fileName))
        throw failure(u"no plain file name: "_s + fileName);
    const QString path = path_ + u'/' + fileName;
    // Asked separately because the in-place check fails for a missing file too and would report it
    // as a misplaced folder.
    if (!QFileInfo::exists(path))
        throw failure(u"no file at "_s + path);
    checkResolvesInPlace(folderRelative() + u'/' + fileName);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(u"cannot read "_s + path + u": "_s + file.errorString());
}

QByteArray ArticleFolder::readFile(const QString& fileName) const
{
    QFile file;
    openChecked(fileName, file);
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this a truncated file would pass
    // for the whole one.
    if (file.error() != QFileDevice::NoError)
        throw failure(u"cannot read "_s + file.fileName() + u": "_s + file.errorString());
    return bytes;
}

// Hands the content over through one reused buffer, so a view is valid only during its call to
// take. Pieces are cut by bytes, not characters: with pieceBytes 4, the two bytes of the last
// letter in "abcé" arrive in separate pieces. An empty file makes no call, and an error midway
// throws after earlier pieces were already delivered. pieceBytes must be positive.
void ArticleFolder::readContentInPieces(qsizetype pieceBytes,
                                        const std::function<void(QByteArrayView)>& take) const
{
    QFile file;
    openChecked(AppStoragePaths::kContentFileName, file);
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    while (true) {
        const qint64 got = file.read(piece.data(), pieceBytes);
        if (got < 0)
            throw failure(u"cannot read "_s + file.fileName() + u": "_s + file.errorString());
        if (got == 0)
            return;
        take(QByteArrayView(piece.constData(), got));
    }
}

bool ArticleFolder::hasFile(const QString& fileName) const
{
    return isPlainFileName(fileName) && resolvesInPlace(folderRelative() + u'/' + fileName);
}

bool ArticleFolder::hasContent() const
{
    return resolvesInPlace(folderRelative() + u'/' + AppStoragePaths::kContentFileName);
}

void ArticleFolder::prepare() const
{
    if (!QDir().mkpath(path_))
        throw failure(u"cannot create "_s + path_);
    checkResolvesInPlace(folderRelative());
}

void ArticleFolder::prepareImages() const
{
    // Checks the article folder first, so that the images folder is not created behind a link.
    prepare();
    if (!QDir().mkpath(imagesPath()))
        throw failure(u"cannot create "_s + imagesPath());
    checkResolvesInPlace(folderRelative() + u'/' + AppStoragePaths::kImagesFolderName);
}

QString ArticleFolder::writeContent(const QString& markdown) const
{
    prepare();
    const QString path = contentFilePath();
    writeWhole(path, markdown.toUtf8());
    return path;
}

// Returns the bare name, not a path. An image already stored under that name is replaced.
QString ArticleFolder::writeImage(const QString& fileName, const QByteArray& bytes) const
{
    if (!isPlainFileName(fileName))
        throw std::invalid_argument("not a plain image file name: " + fileName.toStdString());
    prepareImages();
    writeWhole(imagesPath() + u'/' + fileName, bytes);
    return fileName;
}

QSet<QString> ArticleFolder::imageFileNames() const
{
    // Hidden and System widen the listing to dot files and special entries, so their names show up
    // as taken too. A missing folder gives an empty set.
    const QStringList names = QDir(imagesPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return QSet<QString>(names.cbegin(), names.cend());
}

std::optional<QString> ArticleFolder::firstImagePath() const
{
    const QDir images(imagesPath());
    const QStringList names = images.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    if (names.isEmpty())
        return std::nullopt;
    // The smallest name by plain character code, found in one pass without sorting: "img10.png"
    // comes before "img2.png", whatever the locale or the order on disk.
    return images.absoluteFilePath(*std::min_element(names.cbegin(), names.cend()));
}

void ArticleFolder::remove() const
{
    const QFileInfo info(path_);
    // exists() follows links and is false for a dangling one; the second test sends that case on
    // to the check below, which throws. With nothing there at all, removal is already done and may
    // be repeated.
    if (!info.exists() && !info.isSymLink())
        return;
    // A link in its place, or in place of "articles", would make the deletion reach into whatever
    // it points at.
    checkResolvesInPlace(folderRelative());
    // An ordinary file in the folder's place is left alone.
    if (!info.isDir())
        return;
    // removeRecursively deletes links inside as files; it never follows them.
    if (!QDir(path_).removeRecursively())
        throw failure(u"cannot delete "_s + path_);
}

bool ArticleFolder::isPlainFileName(const QString& name)
{
    // Separators and the two dot names could lead out of the folder, and a null character would
    // cut the path short in system calls. Dots inside a longer name, as in "a..b.png", are fine.
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}
