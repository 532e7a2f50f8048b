#pragma once

#include "app/features/library/highlight.h"
#include "app/features/reader/reader_page_messages.h"

#include <QCoro/QCoroTask>
#include <QObject>

class ReaderHost;

// The reader's thoughts on highlights. Every text typed goes through the note input sheet; blank
// text stores nothing. A store that fails says "保存失败，请重试", shows again what is stored and
// offers the typed text again.
class ReaderThoughts final : public QObject {
    Q_OBJECT
public:
    explicit ReaderThoughts(ReaderHost& host);

    // The sheet over the highlight's passage, starting from `initialText`, until a thought is
    // stored or the sheet is left.
    [[nodiscard]] QCoro::Task<> writeNoteOn(QString highlightId, QString initialText);
    // Appends the thought; the first one on a highlight flashes its mark, each shows the echo.
    // False when it was not stored.
    [[nodiscard]] QCoro::Task<bool> addNoteTo(QString highlightId, QString text);
    [[nodiscard]] QCoro::Task<> editNote(QString highlightId, HighlightNote note);
    // Removes the thought and offers "撤销" for 5 s, which puts it back at its former place.
    [[nodiscard]] QCoro::Task<> deleteNoteIn(QString highlightId, HighlightNote note);
    // A tap on a thought's card on the page: "copy", "edit" and "delete" are handled here; false
    // for any other zone, which opens the highlight's note panel.
    bool handleCardTap(const Highlight& highlight, const ReaderNoteCardTap& tap);

private:
    QCoro::Task<bool> editNoteIn(QString highlightId, HighlightNote note, QString text);
    void copyNoteOfCard(const Highlight& highlight, const QString& noteId);

    ReaderHost& host_;
};
