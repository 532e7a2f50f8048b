#pragma once

#include "app/features/export/backup_restore/backup_archive.h"
#include "app/features/export/backup_restore/import_types.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The files of one restored article on their way in. They are written into a staging folder of
// their own inside the data directory ("<data>/.restore-staging/<id>-XXXXXX/new"), then moved over
// the article's files before its rows are committed; each file they replace waits in the staging
// folder ("old") until the rows are committed or not. So a row is never committed pointing at a
// body that is not in place, a restore whose rows fail leaves the local article's files as they
// were, and a restore cut short (the process killed) is put right at the next start from what the
// staging folder holds. An image is written only under a plain base name; nothing outside
// "<data>/articles/<id>" and the staging folder is ever written. Blocking: off the UI thread.
class StagedArticleFiles {
public:
    // What to write: the content (none: no content.md), the translation files and, from an archive,
    // the image entries; and what the committed row will hold.
    struct Source {
        QString articleId{};
        std::optional<QByteArray> content{};
        std::optional<QString> translationZh{};
        std::optional<QByteArray> translationMeta{};
        QStringList imageEntries{};
        // Null for a JSON file.
        const BackupArchive* archive = nullptr;
        ImportLimits limits{};
        qint64 revision = 0;
        QString updatedAt{};
    };

    // What a staging folder says of its restore: the article, the row it was to commit, and the
    // files (relative to the article's folder) it moves in, in order.
    struct Manifest {
        QString articleId;
        qint64 revision = 0;
        QString updatedAt;
        QStringList files;
        // Left by an earlier version, which kept no manifest and moved its files in only after the
        // rows were committed: the files lie at the folder's top, and no row is known.
        bool legacy = false;
    };

    // Throws (UserFacingError with a Chinese text where it can say more) and leaves nothing staged.
    static StagedArticleFiles stage(const QString& dataDir, const Source& source);

    StagedArticleFiles(StagedArticleFiles&&) = default;
    StagedArticleFiles& operator=(StagedArticleFiles&&) = default;

    bool hasContent() const;
    // Where content.md will be once swapped in.
    QString finalContentPath() const;

    // Moves the staged files over the article's (replacing files of the same names; other local
    // files stay), keeping each replaced file. When a move fails, what was moved goes back and it
    // throws: the article's files are as they were.
    void swapIn();
    // The rows are committed: the replaced files and the staging folder go. Never throws.
    void commit() const noexcept;
    // The rows are not: the replaced files go back and the new ones away, then the staging folder
    // goes (also when nothing was swapped in). Never throws; what it cannot move back is logged.
    void rollBack() const noexcept;

    // At start, before any restore: every staging folder a restore left (the process was killed).
    // One whose rows were committed (`isCommitted` tells from its manifest) is dropped; any other
    // has its replaced files moved back and its new ones taken away. A legacy folder whose article
    // row names a body that is not there (`lacksBody`) gives it the files it lacks. Then every
    // staging folder and the root go. Never throws; failures are logged.
    static void recoverLeftovers(const QString& dataDir,
                                 const std::function<bool(const Manifest&)>& isCommitted,
                                 const std::function<bool(const QString& articleId)>& lacksBody);
    // The manifests of the folders recoverLeftovers would look at.
    static QList<Manifest> leftoverManifests(const QString& dataDir);

private:
    StagedArticleFiles() = default;
    void fill(const Source& source);

    QString dataDir_;
    QString stagingPath_;
    Manifest manifest_;
    // The swap made the article's folder: taken away again when the article does not come in.
    bool madeFolder_ = false;
};

// The last "/"-separated part of an entry name when it is a plain file name (not "", "." or "..",
// without "\" or NUL); none otherwise.
std::optional<QString> plainImageName(const QString& entryName);

// The name an image is stored under: its own, or for one too long for a file system a hash of it
// with its extension. The same for the same name, so two restores of one backup agree.
QString storedImageName(const QString& name);

// The body with its references ("images/<name>", also percent-encoded) to the images of these
// archive entries that are stored under another name rewritten to that name.
QByteArray withStoredImageNames(QByteArray content, const QStringList& imageEntries);
