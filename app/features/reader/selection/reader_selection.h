#pragma once

#include "app/features/library/highlight.h"
#include "app/features/reader/reader_page_messages.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

// What the selection bubble offers: the actions on a live page selection, or the style strip and
// deletion for a passage that has just been stored as a highlight.
enum class SelectionMenuMode { QuickActions, HighlightStyle };

// The reader's current selection. Rectangle and points are in the page view's coordinates (CSS
// pixels of the page's viewport, which the page view shows one to one).
struct SelectionData {
    QString text; // trimmed
    QString prefix;
    QString suffix;
    AnchorPosition startPos{-1, 0};
    AnchorPosition endPos{-1, 0};
    QRectF rect;
    std::optional<QPointF> startPoint;
    double startLineHeight = 24;
    std::optional<QPointF> endPoint;
    double endLineHeight = 24;
    // The stored highlight this selection stands for; none for a live page selection.
    std::optional<QString> highlightId;
    // The page's own selection is already gone (once stored).
    bool pageSelectionCleared = false;
    HighlightType type = HighlightType::Straight;
    HighlightColor color = HighlightColor::Red;
    QList<HighlightNote> notes;
    SelectionMenuMode mode = SelectionMenuMode::QuickActions;

    // Whether both ends carry page positions; a passage without them cannot be told from another.
    bool hasPositions() const { return startPos.block >= 0 && endPos.block >= 0; }
};

// A live selection from the page's "selection" message in the given style; none when its text is
// blank or it has no rectangle.
std::optional<SelectionData> selectionFromMessage(const ReaderSelectionMessage& message, HighlightType type,
                                                  HighlightColor color);

// The selection moved to where the page measured it again; everything else stays.
SelectionData remeasuredSelection(const SelectionData& selection, const ReaderSelectionRectMessage& answer);

// What a stored highlight gets that the selection does not say.
struct HighlightStamp {
    QString articleId;
    QString newId; // used only when the selection stands for no highlight
    double percentage = 0;
    QDateTime now;
    bool showingTranslation = false;
};

// The highlight that storing `selection` in the style writes: a new one, or `existing` restyled
// (its id, creation time, notes, AI threads and anchor language kept; updated now; origin manual).
Highlight highlightFromSelection(const SelectionData& selection, const std::optional<Highlight>& existing,
                                 HighlightType type, HighlightColor color, const HighlightStamp& stamp);

// A straight red highlight of origin query on the selected passage, for an AI conversation.
Highlight queryAnchorFor(const SelectionData& selection, const HighlightStamp& stamp);

// The highlight an AI conversation on `selection` lives on: the one it stands for, else one with
// the same two ends on the text shown. Passages without page positions match nothing, nor does a
// highlight of the other text (translation or source).
std::optional<Highlight> findAnchorForSelection(const QList<Highlight>& highlights,
                                                const SelectionData& selection, bool showingTranslation);

// "已删除划线", with what went with the highlight: "及想法", "及释义" or "及想法与释义".
QString deletedHighlightMessage(const Highlight& highlight);

// A quote as shared: the passage, then " ——《title》".
QString quoteWithTitle(const QString& quote, const QString& title);
// A highlight as shared: its quote with the title, then a line "想法：…" for each thought that is
// not blank.
QString highlightShareText(const Highlight& highlight, const QString& title);

// Where the bubble stands in a view of `view` size: its column's width and top-left corner, whether
// it is above the selection (arrow under it, pointing down) and the arrow's left edge inside it.
struct SelectionBubblePlacement {
    double width = 0;
    double blockHeight = 0;
    double left = 0;
    double top = 0;
    bool above = false;
    double arrowLeft = 0;
};

SelectionBubblePlacement placeSelectionBubble(QSizeF view, double topInset, double bottomInset,
                                              const QRectF& selectionRect, SelectionMenuMode mode);
