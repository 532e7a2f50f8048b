#pragma once

#include "app/features/library/highlight.h"
#include "app/features/reader/reader_page_messages.h"
#include "app/features/reader/selection/reader_selection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <functional>
#include <optional>

class ReaderHost;
class ReaderSelectionBubble;

// What the selection's bubble reaches in the rest of the reader.
struct ReaderSelectionWork {
    // "写想法" and "AI解读" on the selection, which they find still there.
    std::function<void()> writeNote;
    std::function<void()> aiExplain;
    std::function<QCoro::Task<>(Highlight highlight)> deleteHighlightWithUndo;
    std::function<void(const QString& text)> shareText;
};

// The passage selected on the page and the bubble over it: storing it as a highlight in a style
// (or restyling the highlight it stands for), deleting that highlight, copying and sharing the
// passage. Each change goes to the reader's state first, then to the page, then to the store.
class ReaderSelectionController final : public QObject {
    Q_OBJECT
public:
    ReaderSelectionController(ReaderHost& host, ReaderSelectionWork work);
    ~ReaderSelectionController() override;

    // The passage selected on the page, or the highlight just made from it; none without one.
    const std::optional<SelectionData>& selection() const { return selection_; }
    bool hasSelection() const { return selection_.has_value(); }
    ReaderSelectionBubble* bubble() const { return bubble_; }
    // The style the next "划线" uses: straight red until the reader stores another.
    HighlightType lastHighlightType() const { return lastHighlightType_; }
    HighlightColor lastHighlightColor() const { return lastHighlightColor_; }
    void rememberStyle(HighlightType type, HighlightColor color);

    // Drops the selection here and on the page.
    void dismiss();
    // Drops the selection here only, drawing nothing (the page's goes with what replaces it).
    void forget();
    // Shows `selection` again (a refused store offers the passage once more).
    void restore(SelectionData selection);
    // Stores the selection as a highlight in the style (a new one, or the one it stands for
    // restyled); with `keepSelectionOpen` the bubble stays for its style. The id, or none without a
    // selection or when the store failed (the failure is shown and the stored state is shown again).
    [[nodiscard]] QCoro::Task<std::optional<QString>>
    applyHighlightFromSelection(HighlightType type, HighlightColor color, bool keepSelectionOpen = true);
    // Deletes the highlight the selection stands for, with undo.
    void deleteCurrentHighlight();
    void copySelectedText();
    void shareSelectionQuote();

    // The page's selection and its remeasured rectangle.
    void handleSelection(const ReaderSelectionMessage& message);
    void handleSelectionRect(const ReaderSelectionRectMessage& message);

    // The bubble as the state stands (hidden while a note sheet is open), and its place.
    void showLayer(bool noteSheetOpen);
    void placeLayer(const QRect& whole);

private:
    void sendHandleDrag(const QString& function, QPointF global);

    ReaderHost& host_;
    ReaderSelectionWork work_;
    std::optional<SelectionData> selection_;
    HighlightType lastHighlightType_ = HighlightType::Straight;
    HighlightColor lastHighlightColor_ = HighlightColor::Red;
    ReaderSelectionBubble* bubble_;
};
