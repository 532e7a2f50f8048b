/*
 * Reads an article's pictures, replaces its text and settles conflicts between two edits of that
 * text, all directly on the article's folder. Symbolic links are turned away before a picture is
 * read or a text is written, so the sync stays inside that folder. Writes go through a save file,
 * which leaves the old file whole when a step fails. A conflict lives on disk between calls:
 * setTextAside copies the text under a name that says which edit is newer, textConflictOf reads
 * that name back, and settleTextConflict picks the winner and removes the copy.
 */
#include "app/features/sync/content_file_disk.h"

#include "app/features/sync/content_picture_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Control characters are Unicode's Cc class, so a name with a line break or a NUL in it is refused
// even where the plain name check alone would let it pass.
bool isPlainWithoutControls(const QString& name)
{
    return ArticleFolder::isPlainFileName(name) && std::none_of(name.cbegin(), name.cend(), [](QChar c) {
               return c.category() == QChar::Other_Control;
           });
}

std::runtime_error diskFailure(const QString& what)
{
    return std::runtime_error(what.toStdString());
}

// A link anywhere between the article's folder and "images" would lead reads elsewhere, so the
// resolved path must be exactly the resolved article folder plus "/images".
bool imagesFolderInPlace(const ArticleFolder& folder)
{
    const QFileInfo images(folder.imagesPath());
    if (images.isSymLink() || !folder.isInPlace())
        return false;
    // A path that does not exist resolves to an empty string, which never equals the right side: a
    // missing "images" folder counts as not in place.
    return images.canonicalFilePath() == QFileInfo(folder.path()).canonicalFilePath() + u"/images"_s;
}

} // namespace

namespace ContentFileDisk {

bool isSafeRemoteImageName(const QString& name)
{
    return isPlainWithoutControls(name);
}

QStringList referencedImageNames(const QByteArray& markdown)
{
    // A Markdown target "(images/…)" or an HTML attribute "images/…" in quotes.
    static const QRegularExpression reference(uR"re([("']images/([^)\s"'<>#?/]+))re"_s);
    // The match ends at a space, quote, bracket, "#", "?" or "/", so (images/a%20b.png "title")
    // captures "a%20b.png". Decoding comes before the name check, so the check sees "a b.png", the
    // name as it would stand on disk.
    QStringList names;
    for (const QRegularExpressionMatch& match : reference.globalMatch(QString::fromUtf8(markdown))) {
        const QString name = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
        if (isSafeRemoteImageName(name) && !names.contains(name))
            names.append(name);
    }
    return names;
}

std::optional<QStringList> localImageNames(const ArticleFolder& folder)
{
    const QFileInfo images(folder.imagesPath());
    // exists() follows links and is false for a dangling one. The second test keeps such a link
    // from passing as "no pictures"; it goes on to the check below and gives none.
    if (!images.exists() && !images.isSymLink())
        return QStringList{};
    if (!imagesFolderInPlace(folder))
        return std::nullopt;
    return QDir(images.filePath()).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
}

// Stops at the first difference. Pictures on disk that `pictures` does not name are not looked at,
// and an empty map compares the text alone.
bool holdsFiles(const ArticleFolder& folder, const QString& textHash, const QMap<QString, QString>& pictures)
{
    try {
        if (!stampOf(folder).exists || ContentPictureCheck::hashOf(folder.readContent()) != textHash)
            return false;
        for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
            if (ContentPictureCheck::hashOf(readImage(folder, it.key())) != it.value())
                return false;
        }
    } catch (const std::exception&) {
        // readImage throws for a missing or linked picture; here that simply means the files are
        // not held.
        return false;
    }
    return true;
}

QByteArray readImage(const ArticleFolder& folder, const QString& name)
{
    const QString path = folder.imagesPath() + u'/' + name;
    const QFileInfo info(path);
    // The name is tested along with the path before anything is opened, since `path` was joined
    // from it unchecked.
    if (!ArticleFolder::isPlainFileName(name) || info.isSymLink() || !info.isFile() ||
        !imagesFolderInPlace(folder))
        throw diskFailure(u"not a regular image file in place: "_s + name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw diskFailure(u"cannot read "_s + name + u": "_s + file.errorString());
    QByteArray bytes = file.readAll();
    // readAll has no way to report an error, so without this test a read that broke off halfway
    // would be returned as the whole picture.
    if (file.error() != QFileDevice::NoError)
        throw diskFailure(u"cannot read "_s + name + u": "_s + file.errorString());
    return bytes;
}

ContentStamp stampOf(const ArticleFolder& folder)
{
    struct stat status {};
    // lstat describes a link itself, not its target, so swapping the file for a link changes the
    // stamp. Any failure gives the default stamp, and two such stamps compare equal: "still no
    // file" counts as unchanged.
    if (::lstat(QFile::encodeName(folder.contentFilePath()).constData(), &status) != 0)
        return {};
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2'000'000'005. Two writes
    // within the same second can thus still differ.
    return {.exists = true,
            .inode = static_cast<qint64>(status.st_ino),
            .size = static_cast<qint64>(status.st_size),
            .modifiedNs =
                static_cast<qint64>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

namespace {

// textConflictOf learns which edit is newer from these names alone; renaming one would leave
// copies already set aside unfound.
const QString kMineNewer = u"content.mine-newer.md"_s;
const QString kMineOlder = u"content.mine-older.md"_s;

void saveFile(const QString& path, const QByteArray& bytes)
{
    if (QFileInfo(path).isSymLink())
        throw diskFailure(u"refusing to write through a link: "_s + path);
    QSaveFile file(path);
    // Nothing replaces the old file until commit succeeds; a failed open or a short write ends the
    // chain before it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw diskFailure(u"cannot write "_s + path + u": "_s + file.errorString());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly))
        throw diskFailure(u"cannot read "_s + path);
    return file.readAll();
}

} // namespace

// "content.md" itself stays as it is: textConflictOf later relies on the two being byte for byte
// the same.
void setTextAside(const QString& contentPath, TextConflict conflict)
{
    const QString folder = QFileInfo(contentPath).absolutePath();
    saveFile(folder + u'/' + (conflict == TextConflict::MineNewer ? kMineNewer : kMineOlder),
             readFile(contentPath));
}

// Not a pure query: a copy that no longer matches "content.md" is deleted on the way. The newer
// name is tried first and so wins if both copies match.
TextConflict textConflictOf(const ArticleFolder& folder)
{
    const QString base = folder.path() + u'/';
    for (const TextConflict conflict : {TextConflict::MineNewer, TextConflict::MineOlder}) {
        const QString aside = base + (conflict == TextConflict::MineNewer ? kMineNewer : kMineOlder);
        const QFileInfo info(aside);
        if (!info.isFile() || info.isSymLink())
            continue;
        QFile current(folder.contentFilePath());
        QFile kept(aside);
        // Equal bytes mean the text was not edited after it was set aside, so the conflict still
        // stands.
        if (current.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly) &&
            current.readAll() == kept.readAll())
            return conflict;
        QFile::remove(aside);
    }
    return TextConflict::None;
}

std::optional<QString> settleTextConflict(const ArticleFolder& folder, TextConflict conflict,
                                          const std::optional<QByteArray>& theirs, const QString& stamp)
{
    const QString base = folder.path() + u'/';
    const QString aside = base + (conflict == TextConflict::MineNewer ? kMineNewer : kMineOlder);
    const QByteArray mine = readFile(aside);
    // With no text from the storage there is nothing to lose to, so this device's text wins even
    // when it is the older one.
    const bool mineWins = conflict == TextConflict::MineNewer || !theirs;
    std::optional<QString> kept;
    // The losing text is saved before "content.md" is replaced, and the copy aside goes last, so a
    // write that throws loses neither text. With MineOlder, mine "A" and theirs "B", "A" goes to
    // the conflict file and "B" becomes "content.md".
    if (theirs && *theirs != mine) {
        kept = u"content.conflict-%1.md"_s.arg(stamp);
        saveFile(base + *kept, mineWins ? *theirs : mine);
    }
    writeContent(folder, mineWins ? mine : *theirs);
    QFile::remove(aside);
    return kept;
}

QString writeContent(const ArticleFolder& folder, const QByteArray& bytes)
{
    // The folder must be there first: a save file does not create missing folders.
    folder.prepare();
    const QString path = folder.contentFilePath();
    // A save file would follow a link to wherever it points.
    if (QFileInfo(path).isSymLink())
        throw diskFailure(u"refusing to write through a link: "_s + path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw diskFailure(u"cannot write "_s + path + u": "_s + file.errorString());
    return path;
}

} // namespace ContentFileDisk
