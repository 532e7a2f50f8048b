#pragma once

#include "app/features/sync/content_file_disk.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

class AppDatabase;

// One article as the content file sync selected it: the versions it saw decide whether the row
// may still be marked when the copy is done.
struct ContentFileRow {
    QString id;
    qint64 contentVersion = 0;
    qint64 localContentVersion = 0;
};

// The content file sync's reads and writes of the articles table.
namespace ContentFileRows {

// Articles with local content that the storage lacks; only while this device holds the current
// version, so older files are never sent under a newer version pulled from elsewhere.
[[nodiscard]] QCoro::Task<std::vector<ContentFileRow>> selectToPush(AppDatabase& database);
// Live articles whose storage content this device lacks or holds in an older version.
[[nodiscard]] QCoro::Task<std::vector<ContentFileRow>> selectToPull(AppDatabase& database);

// Marks the pushed content synced and the record pending with its revision raised; false (nothing
// changed) when the content changed since `row` was selected, so it is sent again.
[[nodiscard]] QCoro::Task<bool> markPushed(AppDatabase& database, ContentFileRow row, QString now);

// Whether the article is still as `row` and `stamp` saw it, so downloaded content may replace it.
[[nodiscard]] QCoro::Task<bool> isUnchanged(AppDatabase& database, ContentFileRow row, ArticleFolder folder,
                                            ContentFileDisk::ContentStamp stamp);
// Writes the downloaded "content.md" and points the row at it, in one database job, unless the
// article changed since it was selected: then nothing is written and none is returned.
[[nodiscard]] QCoro::Task<std::optional<QString>> commitPulled(AppDatabase& database, ContentFileRow row,
                                                               ArticleFolder folder,
                                                               ContentFileDisk::ContentStamp stamp,
                                                               QByteArray content);

} // namespace ContentFileRows
