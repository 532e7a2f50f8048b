#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QFile;

// The folder of one article, "<data dir>/articles/<id>", with "content.md" and "images/" in it.
// It is the one place an article's files are read from, written to and deleted from: the path a row
// stores in content_path only says that the article has a body (a row can name a file outside the
// library, or the place a moved or copied library used to live). Ids and file names come from
// outside (screens, imports, other devices), so every read, write and delete first checks that
// what it touches resolves to exactly where it is named inside the canonical data directory: a link
// anywhere on the way (the article's file, its folder, or "articles" itself) is refused, so nothing
// outside the data directory is ever read, written or deleted. Every member that touches the disk
// blocks: call them off the UI thread.
class ArticleFolder {
public:
    // Throws std::invalid_argument for an id that cannot name a folder.
    ArticleFolder(QString dataDir, QString articleId);
    // None for an id that cannot name a folder or a data directory that is not absolute.
    static std::optional<ArticleFolder> of(const QString& dataDir, const QString& articleId);
    // The same with the data directory's canonical path already resolved (`canonicalRoot`), for
    // code that reads many folders in one go: each check then resolves only what is below it.
    static std::optional<ArticleFolder> of(const QString& dataDir, const QString& articleId,
                                           const QString& canonicalRoot);
    // The canonical path of `dataDir`; "" when it does not exist.
    static QString canonicalRootOf(const QString& dataDir);

    QString path() const { return path_; }
    QString imagesPath() const;
    QString contentFilePath() const;

    QString id() const { return id_; }

    // Throws unless the folder exists and resolves in place.
    void checkInPlace() const;
    // Whether the folder exists and resolves in place.
    bool isInPlace() const;
    // The whole of "content.md"; throws when it is missing, cannot be read, or does not resolve in
    // place.
    QByteArray readContent() const;
    // The same handed to `take` at most `pieceBytes` at a time, for a body too large to hold whole.
    void readContentInPieces(qsizetype pieceBytes, const std::function<void(QByteArrayView)>& take) const;
    // Whether "content.md" exists and resolves in place.
    bool hasContent() const;
    // The same for another file directly in the folder (a plain file name).
    QByteArray readFile(const QString& fileName) const;
    bool hasFile(const QString& fileName) const;

    // Creates the article folder (and its images folder) with missing parents; throws when it
    // cannot, or when it resolves anywhere else.
    void prepare() const;
    void prepareImages() const;

    // Writes "content.md" whole as UTF-8, flushed to disk; returns its absolute path.
    QString writeContent(const QString& markdown) const;
    // Writes `bytes` to "images/<fileName>", replacing a file of that name, flushed to disk; returns
    // the file name. Throws for a name that is no plain file name.
    QString writeImage(const QString& fileName, const QByteArray& bytes) const;

    // The names of the files (not folders) in "images/"; empty when it does not exist.
    QSet<QString> imageFileNames() const;
    // The absolute path of the file in "images/" whose name sorts first, links not followed; none
    // for a missing or empty folder.
    std::optional<QString> firstImagePath() const;

    // Deletes the folder with everything in it (links inside are deleted, never followed), when it
    // exists. Throws when it cannot, or when it resolves anywhere else: then nothing is deleted.
    void remove() const;

    // Not empty, not "." or "..", without a path separator or NUL.
    static bool isPlainFileName(const QString& name);

private:
    // Throws unless `relative` (inside the data directory) exists and resolves to exactly itself.
    void checkResolvesInPlace(const QString& relative) const;
    bool resolvesInPlace(const QString& relative) const;
    // The file directly in the folder, opened for reading after the same checks as readFile.
    void openChecked(const QString& fileName, QFile& file) const;
    QString folderRelative() const;

    QString dataDir_;
    QString id_;
    QString path_;
    QString canonicalRoot_; // empty: resolved at each check
};
