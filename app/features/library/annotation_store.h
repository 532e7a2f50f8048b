#pragma once

#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"
#include "app/features/library/library_store.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;
class DbSession;

// Annotations: highlights with their thoughts and AI threads, and notes on whole articles. Deletes
// are soft and reads see live rows only. Each write runs in one transaction, then marks the
// article's annotations dirty for sync, ends with the library's change announcement and logs its
// event. Screens write through AnnotationEditor, which tells a failure; this is the store under it.
// Used from the UI thread; statements run on the database's worker.
class AnnotationStore {
public:
    explicit AnnotationStore(LibraryStore& store);
    AnnotationStore(const AnnotationStore&) = delete;
    AnnotationStore& operator=(const AnnotationStore&) = delete;

    // The live highlights by start position, then creation time; three statements at most.
    [[nodiscard]] QCoro::Task<QList<Highlight>> highlightsOf(QString articleId);
    // Live notes, newest first.
    [[nodiscard]] QCoro::Task<QList<ArticleNote>> articleNotesOf(QString articleId);
    // Writes the highlight under `articleId` with exactly the given notes and threads, as stored
    // (a removed one and its former children come back live), and returns it as read back. Empty
    // ids become "hl-", "note-" or "ait-" and a unique millisecond.
    [[nodiscard]] QCoro::Task<Highlight> addHighlight(QString articleId, Highlight highlight);
    // "hl-" and a millisecond of the library's one counter: two highlights made within the same
    // millisecond still get ids of their own. For a highlight shown before it is stored.
    QString newHighlightId();
    // "note-" and a millisecond of the same counter, for a thought shown before it is stored.
    QString newHighlightNoteId();
    // "ait-" and a millisecond of the same counter, for a conversation made before it is stored.
    QString newAiThreadId();
    // None, with nothing written, when no live highlight has the id.
    [[nodiscard]] QCoro::Task<std::optional<Highlight>> updateHighlight(Highlight highlight);
    [[nodiscard]] QCoro::Task<> removeHighlight(QString highlightId);
    // Without an id, "anote-" and a unique millisecond; without a time, now.
    [[nodiscard]] QCoro::Task<ArticleNote> addArticleNote(QString articleId, QString content,
                                                          std::optional<QString> id = std::nullopt,
                                                          std::optional<QDateTime> at = std::nullopt);
    [[nodiscard]] QCoro::Task<> updateArticleNote(QString noteId, QString content);
    [[nodiscard]] QCoro::Task<> deleteArticleNote(QString noteId);
    // Highlights and article notes of live articles created after `sinceMs`.
    [[nodiscard]] QCoro::Task<int> countNewThoughtsSince(qint64 sinceMs);

    // Statements of the annotation writes, for a writer that holds a transaction (the guide seed):
    // neither marks the article for sync nor announces anything.
    static void storeHighlight(DbSession& session, const QString& articleId, const Highlight& highlight,
                               qint64 now);
    static void storeArticleNote(DbSession& session, const ArticleNote& note);

private:
    LibraryStore& store_;
    AppDatabase& database_;
    Clock& clock_;
};
