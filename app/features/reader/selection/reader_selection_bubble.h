#pragma once

#include "app/features/reader/options/reader_options.h"
#include "app/features/reader/selection/reader_selection.h"

#include <QPointF>
#include <QWidget>
#include <functional>

class HighlightStyleStrip;
class ReaderBubbleColumn;
class ReaderSelectionHandle;

// What the bubble's actions and handles do; each is carried out by the reader screen.
struct ReaderSelectionBubbleActions {
    std::function<void(HighlightType, HighlightColor)> applyStyle;
    std::function<void()> deleteHighlight;
    std::function<void()> writeNote;
    std::function<void()> share;
    std::function<void()> copy;
    std::function<void()> aiExplain;
    // "start" or "end".
    std::function<void(const QString& which)> handleDragStart;
    // The pointer in global coordinates; the reader maps it onto its page.
    std::function<void(QPointF global)> handleDragUpdate;
    std::function<void(QPointF global)> handleDragEnd;
};

// The floating bubble over the reader's page while there is a selection: a dark row of actions
// with an arrow at the selection, the style strip once the passage is a highlight, and two drag
// handles at the ends of a live selection. It covers the reader area (so the page's coordinates
// are its own) but takes pointer input only on what it draws; the page below gets the rest.
class ReaderSelectionBubble final : public QWidget {
    Q_OBJECT
public:
    ReaderSelectionBubble(ReaderSelectionBubbleActions actions, QWidget* parent);

    // A selection to show. The chosen style and mode are taken from it, unless it is the same
    // selection (highlight id, text, rectangle and mode) the bubble already shows.
    void setData(const SelectionData& data, const ReaderOptions& options, double topInset = 0,
                 double bottomInset = 0);
    const SelectionData& data() const { return data_; }

    SelectionMenuMode currentMode() const { return mode_; }
    HighlightType selectedType() const { return type_; }
    HighlightColor selectedColor() const { return color_; }
    bool draggingHandle() const { return dragging_; }
    const SelectionBubblePlacement& placement() const { return placement_; }

    // Parts, for tests and screenshots.
    QWidget* column() const;
    // The action cell with that label, or null.
    QWidget* action(const QString& label) const;
    HighlightStyleStrip* strip() const { return strip_; }
    QWidget* startHandle() const;
    QWidget* endHandle() const;

    // Called by the handles.
    void beginHandleDrag(bool start);
    void moveHandleDrag(QPointF global);
    void endHandleDrag(QPointF global);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildActions();
    void relayout();
    void tapHighlight();
    void selectType(HighlightType type);
    void selectColor(HighlightColor color);

    ReaderSelectionBubbleActions actions_;
    SelectionData data_;
    bool hasData_ = false;
    ReaderOptions options_;
    double topInset_ = 0;
    double bottomInset_ = 0;
    HighlightType type_ = HighlightType::Straight;
    HighlightColor color_ = HighlightColor::Red;
    SelectionMenuMode mode_ = SelectionMenuMode::QuickActions;
    bool dragging_ = false;
    bool actionsBuilt_ = false;
    SelectionMenuMode builtMode_ = SelectionMenuMode::QuickActions;
    bool builtWithNotes_ = false;
    SelectionBubblePlacement placement_;

    ReaderBubbleColumn* column_;
    HighlightStyleStrip* strip_;
    ReaderSelectionHandle* startHandle_;
    ReaderSelectionHandle* endHandle_;
};
