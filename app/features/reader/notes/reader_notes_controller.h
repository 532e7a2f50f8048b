#pragma once

#include "app/features/library/highlight.h"
#include "app/features/reader/reader_page_messages.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class ReaderArticleNotes;
class ReaderHost;
class ReaderNotePanelController;
class ReaderSelectionController;
class ReaderShare;
class ReaderThoughts;
struct ReaderNotePanelWork;

// Where the reader's notes reach sheets the app's root hands the reader: the assistant on a
// highlight's latest thread, and the article notes screen.
struct ReaderNotesWork {
    std::function<void(const QString& highlightId)> continueAi;
    std::function<void()> openArticleNotes;
};

// The reader's thoughts and article notes: the note input sheet over the reader, the note panel of
// a highlight, the page's note cards and the notes screen over the reader. Highlights change only
// through ReaderHighlights::mutate; a store that fails is shown, the stored state is shown again,
// and the typed text is offered once more.
class ReaderNotesController final : public QObject {
    Q_OBJECT
public:
    ReaderNotesController(ReaderHost& host, ReaderSelectionController& selection, ReaderShare& share,
                          ReaderNotesWork work);
    ~ReaderNotesController() override;

    ReaderThoughts& thoughts() const { return *thoughts_; }
    // The notes on the whole article, with their list.
    ReaderArticleNotes& articleNotes() const { return *articleNotes_; }
    ReaderNotePanelController& notePanel() const { return *notePanel_; }

    // The note input sheet over the reader in its colours; the text as typed, or none. The
    // selection's bubble waits below it.
    [[nodiscard]] QCoro::Task<std::optional<QString>> askForNote(QString quote, QString initialText,
                                                                 QString confirmLabel);
    // Highlights, their thoughts and the article notes, as the inspector toggle counts them.
    int assetsCount() const;
    // A note input sheet is open over the reader.
    bool sheetOpen() const { return sheetsOpen_ > 0; }

    // The bubble's "写想法": the sheet over the selection (which stays while it is open), then the
    // highlight in the last style and the thought on it.
    [[nodiscard]] QCoro::Task<> startWriteNoteFromSelection();
    // The note panel of the highlight, in place of the selection.
    void openNotePanel(const QString& highlightId);
    // Starts the panel's slide out; 260 ms later it is gone (unless it was opened again meanwhile).
    void closeNotePanel();
    bool notePanelOpen() const;
    // A tap on a note card the page draws for a thought or an article note.
    void handleNoteCardTapped(const ReaderNoteCardTap& tap);
    // The notes screen over the reader; on return the page scrolls to the tapped highlight and the
    // annotations are read again and pushed (thoughts only; marks stay).
    [[nodiscard]] QCoro::Task<> openNotesScreen();

    // The note panel as the state stands, and its place over the whole screen.
    void showLayer();
    void placeLayer(const QRect& whole);

private:
    ReaderNotePanelWork panelWork();

    ReaderHost& host_;
    ReaderSelectionController& selection_;
    ReaderShare& share_;
    ReaderNotesWork work_;
    // Note input sheets open over the reader.
    int sheetsOpen_ = 0;
    std::unique_ptr<ReaderThoughts> thoughts_;
    std::unique_ptr<ReaderArticleNotes> articleNotes_;
    std::unique_ptr<ReaderNotePanelController> notePanel_;
};
