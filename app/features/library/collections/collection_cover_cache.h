#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// What of a live member can change the images a collection's cover is chosen from: its folder is
// named by the id and written together with its row (every local write raises the revision).
struct CollectionCoverMember {
    QString id;
    std::optional<QString> coverImage;
    std::optional<QString> contentPath;
    qint64 revision = 0;
    QString updatedAt;
    qint64 localContentVersion = 0;
    qint64 imageStatus = 0;
    bool operator==(const CollectionCoverMember&) const = default;
};

// Everything a collection's cover is resolved from: the data directory, the stored cover choice and
// the live members, most recently added first.
struct CollectionCoverInputs {
    QString dataDir;
    std::optional<QString> stored;
    QList<CollectionCoverMember> members;
    bool operator==(const CollectionCoverInputs&) const = default;
};

// The covers resolved last, by collection id, with the inputs they came from. Resolving looks at
// the members' folders one after the other; a listing whose inputs did not change since takes the
// cover from here without touching a file. UI thread only.
class CollectionCoverCache {
public:
    // The cover of `collectionId` when it was resolved from exactly `inputs`.
    std::optional<std::optional<QString>> find(const QString& collectionId,
                                               const CollectionCoverInputs& inputs) const;
    void store(const QString& collectionId, CollectionCoverInputs inputs, std::optional<QString> cover);
    // Collections not among `liveIds` are forgotten.
    void keepOnly(const QList<QString>& liveIds);

private:
    struct Entry {
        CollectionCoverInputs inputs;
        std::optional<QString> cover;
    };
    QHash<QString, Entry> entries_;
};
