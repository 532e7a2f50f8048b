#pragma once

#include "app/features/sync/content_file_disk.h"
#include "app/features/sync/content_picture_check.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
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
    // The text the record names (none: an edit not yet sent; empty: named before texts had names).
    std::optional<QString> contentHash = std::nullopt;
    // The pictures the record names with that text; none when it names none (an older build).
    std::optional<ContentPictureCheck::PictureHashes> imageHashes = std::nullopt;
    // This device found another text than the named one in the storage and its record says so; it
    // fetches the text again on every pass until the named one is there.
    bool refused = false;

    // A text this device sends again after a storage change, not an edit of its own.
    bool isResend() const { return contentHash.has_value(); }
    // Whether the record names the text, so a download can be checked against it.
    bool namesText() const { return contentHash && !contentHash->isEmpty(); }
};

// The content file sync's reads and writes of the articles table.
namespace ContentFileRows {

// Articles with local content that the storage lacks; only while this device holds the current
// version, so older files are never sent under a newer version pulled from elsewhere.
[[nodiscard]] QCoro::Task<std::vector<ContentFileRow>> selectToPush(AppDatabase& database);
// Live articles whose storage content this device lacks or holds in an older version, and those
// whose stored text it refused.
[[nodiscard]] QCoro::Task<std::vector<ContentFileRow>> selectToPull(AppDatabase& database);

// Live articles whose current text this device holds and the records say is stored: the ones to
// send again when the storage no longer lists them.
[[nodiscard]] QCoro::Task<std::vector<ContentFileRow>> selectHeldStored(AppDatabase& database);

// The local content version of a purged article whose files in the storage are gone, or were
// never this device's to remove (it heard of the article only as a tombstone).
inline constexpr qint64 kPurgedFilesGone = -1;

// A purged article whose files may still be somewhere: its local folder (the row still names its
// text) or its files in the storage (the record said they were stored, or this device held a
// version of them; a first text is version 0). Only local columns say what is gone, so the
// tombstone that travels never changes here.
struct PurgedFiles {
    QString id;
    bool localFolder = false;
    bool stored = false;
};
[[nodiscard]] QCoro::Task<std::vector<PurgedFiles>> selectPurgedWithFiles(AppDatabase& database);
// Notes which of the purged article's files are gone, on the tombstone only.
[[nodiscard]] QCoro::Task<> markPurgedFilesGone(AppDatabase& database, PurgedFiles gone);

// Marks the pushed content synced and the record pending with its revision raised, naming the
// text by `hash` and its pictures by `images`; false (nothing changed) when the content changed
// since `row` was selected, so it is sent again. The update time
// stays that of the last change: sending a text is no edit, and a text edited later on another
// device must still read as the newer one when both meet.
[[nodiscard]] QCoro::Task<bool> markPushed(AppDatabase& database, ContentFileRow row, QString hash,
                                           ContentPictureCheck::PictureHashes images);

// After this device sent again the text the record names over another one in the storage: the row
// holds the current text again. False when the article changed since `row` was selected.
[[nodiscard]] QCoro::Task<bool> markHeld(AppDatabase& database, ContentFileRow row);
// The storage holds another text than the one the record names and this device lacks the named
// one: the record goes up saying the text is not stored, so the device that holds it sends it
// again. False when the article changed since `row` was selected.
[[nodiscard]] QCoro::Task<bool> markStoredTextWrong(AppDatabase& database, ContentFileRow row);

// Whether the article is still as `row` and `stamp` saw it, so downloaded content may replace it.
[[nodiscard]] QCoro::Task<bool> isUnchanged(AppDatabase& database, ContentFileRow row, ArticleFolder folder,
                                            ContentFileDisk::ContentStamp stamp);
// A downloaded text as it was written.
struct PulledText {
    QString path;
    // The text kept beside "content.md" when this device's own edit of it waited aside.
    std::optional<QString> keptAs = std::nullopt;
    // This device's edit was the newer one: it stays "content.md" and goes up as a new version.
    bool mineKept = false;
};

// Writes the downloaded "content.md" and points the row at it (a refused text is then stored again,
// and the record goes up saying so), in one database job, unless the
// article changed since it was selected: then nothing is written and none is returned. A text of
// this device set aside for a conflict is settled here; `now` stamps the text kept beside and, when
// this device's edit is the newer, the record that then goes up.
[[nodiscard]] QCoro::Task<std::optional<PulledText>> commitPulled(AppDatabase& database, ContentFileRow row,
                                                                  ArticleFolder folder,
                                                                  ContentFileDisk::ContentStamp stamp,
                                                                  QByteArray content, QDateTime now);

} // namespace ContentFileRows
