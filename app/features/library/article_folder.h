#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>

// The folder of one article, "<data dir>/articles/<id>", with "content.md" and "images/" in it.
// Ids and file names come from outside (screens, imports, other devices), so every write and delete
// first checks that the folder resolves to exactly where it is named inside the data directory and
// that no file written is a link. Every member blocks: call them off the UI thread.
class ArticleFolder {
public:
    // Throws std::invalid_argument for an id that cannot name a folder.
    ArticleFolder(QString dataDir, QString articleId);

    QString path() const { return path_; }
    QString imagesPath() const;
    QString contentFilePath() const;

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

    // Deletes the folder with everything in it, when it exists. Throws when it cannot, or when it
    // resolves anywhere else.
    void remove() const;

    // Not empty, not "." or "..", without a path separator or NUL.
    static bool isPlainFileName(const QString& name);

private:
    // Throws unless `relative` (inside the data directory) exists and resolves to exactly itself.
    void checkResolvesInPlace(const QString& relative) const;

    QString dataDir_;
    QString id_;
    QString path_;
};
