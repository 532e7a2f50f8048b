#pragma once

#include "app/features/library/highlight.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QRect>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ClockTimer;
class ReaderHost;
class ReaderNotePanel;

// What the note panel's buttons do in the rest of the reader: the thoughts' writes, the style,
// the passage copied or shared, the highlight deleted with undo, and the assistant on it.
struct ReaderNotePanelWork {
    std::function<void(const QString& highlightId)> writeNote;
    std::function<void(const QString& highlightId, const HighlightNote& note)> editNote;
    std::function<void(const QString& highlightId, const HighlightNote& note)> deleteNote;
    std::function<void(const QString& highlightId, HighlightType type, HighlightColor color)> updateStyle;
    std::function<void(const Highlight& highlight)> copyQuote;
    std::function<void(const Highlight& highlight)> shareQuote;
    std::function<QCoro::Task<>(Highlight highlight)> deleteHighlightWithUndo;
    std::function<void(const QString& highlightId)> continueAi;
};

// The note panel of one highlight over the reader: which highlight it shows, its slide out, and
// the deletes that close it first. The panel widget itself keeps no data; this hands it the
// highlight again after every change.
class ReaderNotePanelController final : public QObject {
    Q_OBJECT
public:
    // Starts the panel's slide out; this long later it is gone (unless it was opened again).
    static constexpr std::chrono::milliseconds kNotePanelSlide{260};

    ReaderNotePanelController(ReaderHost& host, ReaderNotePanelWork work);
    ~ReaderNotePanelController() override;

    // Shows the panel of the highlight; the caller has let the selection go.
    void open(const QString& highlightId);
    // Starts the panel's slide out; 260 ms later it is gone (unless it was opened again meanwhile).
    void close();
    bool isOpen() const { return highlightId_.has_value(); }
    // Null while no panel is shown.
    ReaderNotePanel* panel() const { return panel_; }
    const std::optional<QString>& highlightId() const { return highlightId_; }
    bool isClosing() const { return closing_; }

    // Closes the panel, and 260 ms later deletes the highlight with undo.
    [[nodiscard]] QCoro::Task<> deleteHighlightFromPanel(QString highlightId);
    // A query anchor losing its last thread while it holds no thought goes as a whole.
    [[nodiscard]] QCoro::Task<> deleteAiThreadFromPanel(QString highlightId, AiThread thread);

    // The panel as the state stands, and its place over the whole screen.
    void showLayer();
    void placeLayer(const QRect& whole);

private:
    ReaderNotePanel* makePanel();
    void clearLater(quint64 generation);
    void continueAi();
    std::optional<Highlight> shownHighlight() const;

    ReaderHost& host_;
    ReaderNotePanelWork work_;
    std::optional<QString> highlightId_;
    bool closing_ = false;
    // Each opening of the panel has its own number; a delayed clear clears only its own.
    quint64 generation_ = 0;
    std::vector<std::unique_ptr<ClockTimer>> timers_;
    ReaderNotePanel* panel_ = nullptr;
};
