/*
 * Merges two bundles of one article in memory: an id found on either side appears once in the
 * result, and an id on both sides keeps the later version. A highlight's own fields are decided
 * that way, while its notes and threads are merged separately, so a note from one device survives
 * a newer colour from another. Content fingerprints then tell which side is out of date, and the
 * merged revision and time follow from that.
 */
#include "app/features/sync/annotation_merge.h"

#include "account/src/utils/clock.h"
#include "app/core/database/iso_time.h"

#include <QMap>

namespace {

template <typename Wire>
qint64 versionTimeOf(const Wire& wire)
{
    // A record never updated competes with its creation time: created at 100, it loses to a
    // version updated at 150.
    return wire.updatedAt.value_or(wire.createdAt);
}

// Which of two versions of one record wins.
template <typename Wire>
const Wire& pickVersion(const Wire& local, const Wire& remote)
{
    const qint64 localTime = versionTimeOf(local);
    const qint64 remoteTime = versionTimeOf(remote);
    if (localTime != remoteTime)
        return localTime > remoteTime ? local : remote;
    // Only a local removal needs testing, since a remote one is returned by the fallback anyway.
    return local.isRemoved && !remote.isRemoved ? local : remote;
}

template <typename Wire>
QMap<QString, const Wire*> indexById(const QList<Wire>& list)
{
    // Holds pointers into the list, which must outlive the index. For a repeated id the last
    // record stays.
    QMap<QString, const Wire*> index;
    for (const Wire& wire : list)
        index.insert(wire.id, &wire);
    return index;
}

// Thoughts, AI threads and article notes: the union by id in text order; a record on both sides is
// decided by its versions, one on one side only is taken and counted in `oneSided`.
template <typename Wire>
QList<Wire> mergeRecordLists(const QList<Wire>& local, const QList<Wire>& remote, int& oneSided)
{
    const QMap<QString, const Wire*> localById = indexById(local);
    const QMap<QString, const Wire*> remoteById = indexById(remote);
    // For a shared id it does not matter which pointer remains here, because the loop looks up
    // both sides again.
    QMap<QString, const Wire*> all = remoteById;
    for (auto it = localById.cbegin(); it != localById.cend(); ++it)
        all.insert(it.key(), it.value());
    QList<Wire> merged;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // value() gives a null pointer for an id this side lacks.
        const Wire* mine = localById.value(it.key());
        const Wire* theirs = remoteById.value(it.key());
        if (mine && theirs) {
            merged.append(pickVersion(*mine, *theirs));
        } else {
            merged.append(*it.value());
            ++oneSided;
        }
    }
    return merged;
}

QString laterText(const QString& local, const QString& remote)
{
    // Text order equals time order while both use the same ISO-8601 UTC form; an empty text loses
    // to any other.
    return remote > local ? remote : local;
}

} // namespace

AnnotationMergeResult mergeAnnotationBundles(const ArticleAnnotationsBundle& local,
                                             const ArticleAnnotationsBundle& remote, const Clock& clock)
{
    AnnotationMergeResult result;
    const QMap<QString, const HighlightWire*> localById = indexById(local.highlights);
    const QMap<QString, const HighlightWire*> remoteById = indexById(remote.highlights);
    QMap<QString, const HighlightWire*> ids = remoteById;
    ids.insert(localById);

    QList<HighlightWire> highlights;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        const HighlightWire* mine = localById.value(it.key());
        const HighlightWire* theirs = remoteById.value(it.key());
        if (!mine) {
            highlights.append(*theirs);
            ++result.hlFromRemote;
            continue;
        }
        if (!theirs) {
            highlights.append(*mine);
            ++result.hlFromLocal;
            continue;
        }
        HighlightWire picked = pickVersion(*mine, *theirs);
        // The picked version carries only its own notes and threads; replacing both lists keeps
        // those of the losing version.
        picked.notes = mergeRecordLists(mine->notes, theirs->notes, result.notesMerged);
        picked.aiThreads = mergeRecordLists(mine->aiThreads, theirs->aiThreads, result.threadsMerged);
        highlights.append(std::move(picked));
    }
    QList<ArticleNoteWire> articleNotes =
        mergeRecordLists(local.articleNotes, remote.articleNotes, result.articleNotesMerged);

    const qint64 candidateRevision = std::max(local.revision, remote.revision);
    const QString candidateUpdatedAt = laterText(local.updatedAt, remote.updatedAt);
    ArticleAnnotationsBundle merged{.articleId = local.articleId,
                                    .highlights = std::move(highlights),
                                    .articleNotes = std::move(articleNotes)};
    const QString mergedContent = merged.contentFingerprint();
    result.localChanged = mergedContent != local.contentFingerprint();
    result.remoteChanged = mergedContent != remote.contentFingerprint();
    // With local at 3 and remote at 5, content new to the remote gives 6. A plain pull stays at 5,
    // so taking over a file does not itself cause another upload.
    merged.revision = result.remoteChanged ? candidateRevision + 1 : candidateRevision;
    merged.updatedAt =
        result.remoteChanged || candidateUpdatedAt.isEmpty() ? isoUtcText(clock.now()) : candidateUpdatedAt;
    result.merged = std::move(merged);
    return result;
}
