#pragma once

#include "app/features/library/annotation_editor.h"
#include "app/features/library/highlight.h"
#include "app/features/reader/selection/reader_selection.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ReaderHost;

// What the highlights ask of the screen: an undo offered in its snack bar, and the stored
// annotations shown again after a failed write.
struct ReaderHighlightsWork {
    std::function<void(const QString& text, std::function<void()> undo)> offerUndo;
    std::function<void()> showStored;
};

// The highlights the reader shows and every write to them. Each change goes to this list first,
// then to the page, then to the store; a write that fails is shown, and the reader shows again what
// is stored.
class ReaderHighlights {
public:
    ReaderHighlights(ReaderHost& host, QList<Highlight> initial, ReaderHighlightsWork work);

    const QList<Highlight>& list() const { return list_; }
    // The list as read from the store; the page is the caller's.
    void replace(QList<Highlight> highlights) { list_ = std::move(highlights); }
    std::optional<Highlight> byId(const QString& highlightId) const;
    // In place of the one with its id, or in front; the page and the store are the caller's.
    void put(const Highlight& highlight);
    // What a highlight stored now from a selection gets besides it.
    HighlightStamp stamp(const QString& newId) const;

    // The one way to rewrite a stored highlight: `change` gives the new one, or none to decline.
    // False when the store refused it (the failure is shown and the stored state shown again).
    // With `undo`, a stored change offers it.
    [[nodiscard]] QCoro::Task<bool> mutate(QString highlightId,
                                           std::function<std::optional<Highlight>(const Highlight&)> change,
                                           std::optional<AnnotationUndo> undo = std::nullopt);
    // A new style; a query anchor becomes an ordinary highlight.
    [[nodiscard]] QCoro::Task<> restyle(QString highlightId, HighlightType type, HighlightColor color);
    // Deletes the highlight with its thoughts and AI threads; the snack bar offers "撤销" for 5 s.
    [[nodiscard]] QCoro::Task<> deleteWithUndo(Highlight highlight);

    // The highlight an AI conversation on `selection` lives on, or none.
    std::optional<Highlight> anchorFor(const SelectionData& selection) const;
    // That highlight's id, else a new query anchor's; none when storing the anchor failed.
    [[nodiscard]] QCoro::Task<std::optional<QString>> ensureQueryAnchor(SelectionData selection);

    // Pushes one highlight and its thoughts to the page.
    void pushToPage(const Highlight& highlight);
    void pushNotesToPage(const Highlight& highlight);

    // An annotation write of the reader: a failure is told, then the stored state is shown again.
    AnnotationEdit edit(const QString& operation);

private:
    QCoro::Task<> undoDelete(Highlight highlight);

    ReaderHost& host_;
    ReaderHighlightsWork work_;
    QList<Highlight> list_;
};
