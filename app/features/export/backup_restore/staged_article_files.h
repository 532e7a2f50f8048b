#pragma once

#include "app/features/export/backup_restore/backup_archive.h"
#include "app/features/export/backup_restore/import_types.h"

#include <QString>
#include <QStringList>
#include <optional>

// The files of one restored article on their way in. They are written into a staging folder of
// their own inside the data directory ("<data>/.restore-staging/<id>-XXXXXX") and moved into the
// article's folder only after its rows are committed, so a restore that fails halfway leaves the
// local article's files as they were. An image is written only under a plain base name; nothing
// outside "<data>/articles/<id>" and the staging folder is ever written. Blocking: off the UI
// thread.
class StagedArticleFiles {
public:
    // What to write: the content (none: no content.md) and, from an archive, the image entries.
    struct Source {
        QString articleId;
        std::optional<QString> content;
        QStringList imageEntries;
        // Null for a JSON file.
        const BackupArchive* archive = nullptr;
        ImportLimits limits;
    };

    // Throws (UserFacingError with a Chinese text where it can say more) and leaves nothing staged.
    static StagedArticleFiles stage(const QString& dataDir, const Source& source);

    StagedArticleFiles(StagedArticleFiles&&) = default;
    StagedArticleFiles& operator=(StagedArticleFiles&&) = default;

    bool hasContent() const { return hasContent_; }
    // Where content.md will be once swapped in.
    QString finalContentPath() const;

    // Moves the staged files over the article's (replacing files of the same names; other local
    // images stay) and removes the staging folder. Throws when a move fails.
    void swapIn() const;
    // Removes the staging folder; never throws.
    void discard() const noexcept;

private:
    StagedArticleFiles() = default;
    void fill(const Source& source);

    QString dataDir_;
    QString articleId_;
    QString stagingPath_;
    bool hasContent_ = false;
    QStringList imageNames_;
};

// The last "/"-separated part of an entry name when it is a plain file name (not "", "." or "..",
// without "\" or NUL); none otherwise.
std::optional<QString> plainImageName(const QString& entryName);
