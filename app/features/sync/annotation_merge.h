#pragma once

#include "app/features/sync/annotation_bundle.h"

class Clock;

// The outcome of merging the local and the remote bundle of one article.
struct AnnotationMergeResult {
    ArticleAnnotationsBundle merged{};
    // The merged records differ from the local ones: the database must be rewritten.
    bool localChanged = false;
    // The merged records differ from the remote ones: the file must be uploaded.
    bool remoteChanged = false;
    // Highlights present only remotely, only locally.
    int hlFromRemote = 0;
    int hlFromLocal = 0;
    // Thoughts and AI threads present on one side only, under highlights present on both sides.
    int notesMerged = 0;
    int threadsMerged = 0;
    // Article notes present on one side only.
    int articleNotesMerged = 0;
};

// The union of both sides' records; a record present on both is decided by its own time (a
// removal wins a tie, else the remote version does). Nothing is ever dropped. Reads only `clock`.
AnnotationMergeResult mergeAnnotationBundles(const ArticleAnnotationsBundle& local,
                                             const ArticleAnnotationsBundle& remote, const Clock& clock);
