/*
 * Shows the floating bubble over a reader selection and turns taps and handle drags into the
 * callbacks it was given; it stores no highlight itself. setData copies the selection in and calls
 * relayout, the one place that derives the action cells, the column's position, the style strip,
 * the handles and the input mask from the current state. Resizes, the tap that makes a highlight
 * and the start and end of a drag pass through relayout too. The chosen type, colour and mode are
 * the bubble's own copies and may run ahead of the selection it holds until a different one
 * arrives.
 */
#include "app/features/reader/selection/reader_selection_bubble.h"

#include "app/core/theme/app_theme.h"
#include "app/features/reader/reader_glyphs.h"
#include "app/features/reader/selection/highlight_style_strip.h"
#include "app/features/reader/selection/waterdrop_handle_painter.h"
#include "app/ui/line_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

using namespace Qt::StringLiterals;

namespace {

// Ordered alpha, red, green, blue: alpha 0xF2 is 242 of 255, so a little of the page shows through
// the dark grey.
constexpr QRgb kBubbleFill = 0xF2202020;
constexpr double kBubbleArrowWidth = 12;
constexpr double kBubbleArrowHeight = 6;
constexpr int kBubbleActionBlockHeight = 50;
constexpr int kBubbleActionBlockRadius = 16;
constexpr int kBubbleStyleGap = 6;
constexpr int kBubbleStyleBlockHeight = 44;
constexpr int kBubbleActionIconSize = 18;

struct BubbleAction {
    QString label;
    ReaderGlyph icon;
    std::function<void()> run;
};

// One action: its icon above its label; a tap anywhere in the cell runs it.
class BubbleActionCell final : public QWidget {
public:
    BubbleActionCell(BubbleAction action, QWidget* parent)
        : QWidget(parent)
        , action_(std::move(action))
    {
        // rebuildActions, relayout and action() find the cells by this name, and action() casts
        // what it finds, so no other kind of widget directly under the column may carry it.
        setObjectName(u"bubbleAction"_s);
        setAccessibleName(action_.label);
        setCursor(Qt::PointingHandCursor);
    }

    const QString& label() const { return action_.label; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acting on release lets a pointer that slides off the cell before letting go cancel the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            action_.run) {
            // The action may replace this very cell: run it after a copy.
            const std::function<void()> run = action_.run;
            run();
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // 17 is the 3 pixel gap plus the 14 pixel label box. In a 50 pixel cell the icon starts at
        // (50 - 18 - 17) / 2 = 7.5 and the label runs from 28.5 to 42.5, which centres the pair.
        const double iconTop = (height() - kBubbleActionIconSize - 17) / 2.0;
        paintReaderGlyph(painter, action_.icon, Qt::white,
                         QRectF((width() - kBubbleActionIconSize) / 2.0, iconTop, kBubbleActionIconSize,
                                kBubbleActionIconSize));
        QFont font = AppTheme::font();
        font.setPixelSize(11);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, iconTop + kBubbleActionIconSize + 3, width(), 14),
                         Qt::AlignHCenter | Qt::AlignTop, action_.label);
    }

private:
    BubbleAction action_;
};

} // namespace

// The bubble's column: the arrow, the action block and, for a highlight, the style block.
class ReaderBubbleColumn final : public QWidget {
public:
    explicit ReaderBubbleColumn(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(u"selectionBubbleColumn"_s);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // Set this before reading the blocks or contentHeight: they are computed from these fields on
    // each call.
    void setShape(bool arrowOnTop, double arrowLeft, bool styleBlock)
    {
        arrowOnTop_ = arrowOnTop;
        arrowLeft_ = arrowLeft;
        styleBlock_ = styleBlock;
        update();
    }

    QRect actionBlock() const
    {
        // Room for the arrow is taken at the top only when it points up; otherwise the block
        // starts at 0 and the arrow hangs below the last block.
        const int top = arrowOnTop_ ? int(kBubbleArrowHeight) : 0;
        return {0, top, width(), kBubbleActionBlockHeight};
    }

    QRect styleBlock() const
    {
        const QRect actions = actionBlock();
        // QRect::bottom() is top + height - 1, hence the + 1. With the arrow on top the actions
        // cover 6 to 55, so this block starts at 55 + 1 + 6 = 62 and its 44 pixels end at the
        // column's full height of 106.
        return {0, actions.bottom() + 1 + kBubbleStyleGap, width(), kBubbleStyleBlockHeight};
    }

    int contentHeight() const
    {
        // The arrow's height counts on either side, so flipping the bubble does not change its
        // size.
        return int(kBubbleArrowHeight) + kBubbleActionBlockHeight +
               (styleBlock_ ? kBubbleStyleGap + kBubbleStyleBlockHeight : 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A hairline keeps the panel apart from a night page.
        painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
        const QColor fill = QColor::fromRgba(kBubbleFill);
        painter.setBrush(fill);
        // Half a pixel inwards puts the one pixel outline on pixel centres; on the bare rectangle
        // half of it would fall outside the block.
        painter.drawRoundedRect(QRectF(actionBlock()).adjusted(0.5, 0.5, -0.5, -0.5),
                                kBubbleActionBlockRadius, kBubbleActionBlockRadius);
        if (styleBlock_) {
            const QRectF style = QRectF(styleBlock()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.drawRoundedRect(style, style.height() / 2, style.height() / 2);
        }
        QPainterPath arrow;
        if (arrowOnTop_) {
            arrow.moveTo(arrowLeft_, kBubbleArrowHeight);
            arrow.lineTo(arrowLeft_ + kBubbleArrowWidth / 2, 0);
            arrow.lineTo(arrowLeft_ + kBubbleArrowWidth, kBubbleArrowHeight);
        } else {
            // The base meets the lowest block: a column of 106 with the style block gives 100,
            // which is 0 + 50 + 6 + 44.
            const double base = height() - kBubbleArrowHeight;
            arrow.moveTo(arrowLeft_, base);
            arrow.lineTo(arrowLeft_ + kBubbleArrowWidth / 2, height());
            arrow.lineTo(arrowLeft_ + kBubbleArrowWidth, base);
        }
        arrow.closeSubpath();
        // No outline here, or a light line would cross the joint between arrow and block.
        painter.setPen(Qt::NoPen);
        painter.drawPath(arrow);
    }

private:
    bool arrowOnTop_ = false;
    double arrowLeft_ = 16;
    bool styleBlock_ = false;
};

// A drag handle at one end of a live selection.
class ReaderSelectionHandle final : public QWidget {
public:
    ReaderSelectionHandle(bool start, ReaderSelectionBubble* bubble)
        : QWidget(bubble)
        , start_(start)
        , bubble_(bubble)
    {
        setObjectName(start ? u"selectionStartHandle"_s : u"selectionEndHandle"_s);
        setAttribute(Qt::WA_NoSystemBackground);
        setFixedSize(int(WaterdropHandlePainter::kBoxWidth), int(WaterdropHandlePainter::kBoxHeight));
        setCursor(Qt::SizeHorCursor);
    }

    void setLook(QColor color, double lineHeight)
    {
        // Compared with the old painter before replacing it, so a relayout that changes neither
        // colour nor line height costs no repaint.
        const WaterdropHandlePainter next(color, start_, lineHeight);
        if (next.shouldRepaint(painter_))
            update();
        painter_ = next;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter_.paint(painter, QRectF(rect()));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Qt keeps sending moves and the release to the widget that was pressed, so the drag goes
        // on when the pointer leaves this small box.
        if (event->button() == Qt::LeftButton)
            bubble_->beginHandleDrag(start_);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // False when another button started the press, since only the left one calls
        // beginHandleDrag.
        if (bubble_->draggingHandle())
            bubble_->moveHandleDrag(event->globalPosition());
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && bubble_->draggingHandle())
            bubble_->endHandleDrag(event->globalPosition());
    }

private:
    bool start_;
    ReaderSelectionBubble* bubble_;
    // A placeholder: relayout calls setLook, which brings in the real side, whenever it shows the
    // handle.
    WaterdropHandlePainter painter_{Qt::black, true, 24};
};

// The strip is built from type_, color_ and column_, so those members must stay declared before
// strip_ in the class.
ReaderSelectionBubble::ReaderSelectionBubble(ReaderSelectionBubbleActions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
    , column_(new ReaderBubbleColumn(this))
    , strip_(new HighlightStyleStrip(type_, color_, Qt::white, column_))
    , startHandle_(new ReaderSelectionHandle(true, this))
    , endHandle_(new ReaderSelectionHandle(false, this))
{
    setObjectName(u"readerSelectionBubble"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(strip_, &HighlightStyleStrip::typeSelected, this, &ReaderSelectionBubble::selectType);
    connect(strip_, &HighlightStyleStrip::colorSelected, this, &ReaderSelectionBubble::selectColor);
    startHandle_->hide();
    endHandle_->hide();
}

void ReaderSelectionBubble::setData(const SelectionData& data, const ReaderOptions& options, double topInset,
                                    double bottomInset)
{
    // Has to be worked out before data_ is overwritten. hasData_ keeps a first selection from
    // being taken for a repeat of the default-constructed one.
    const bool same = hasData_ && data.highlightId == data_.highlightId && data.text == data_.text &&
                      data.rect == data_.rect && data.mode == data_.mode;
    data_ = data;
    hasData_ = true;
    options_ = options;
    topInset_ = topInset;
    bottomInset_ = bottomInset;
    // A repeated call with the same selection leaves the user's choices alone: after a tap has
    // moved mode_ to HighlightStyle, another setData with the unchanged QuickActions selection
    // does not bring the old row back.
    if (!same) {
        type_ = data.type;
        color_ = data.color;
        mode_ = data.mode;
    }
    relayout();
}

QWidget* ReaderSelectionBubble::column() const
{
    return column_;
}

QWidget* ReaderSelectionBubble::startHandle() const
{
    return startHandle_;
}

QWidget* ReaderSelectionBubble::endHandle() const
{
    return endHandle_;
}

QWidget* ReaderSelectionBubble::action(const QString& label) const
{
    // Replaced cells still waiting for deletion are not found, because rebuildActions clears their
    // name.
    for (QWidget* child : column_->findChildren<QWidget*>(u"bubbleAction"_s, Qt::FindDirectChildrenOnly)) {
        if (static_cast<BubbleActionCell*>(child)->label() == label)
            return child;
    }
    return nullptr;
}

void ReaderSelectionBubble::rebuildActions()
{
    // Wraps a callback so that one left empty becomes a tap that does nothing. The copy is held by
    // the cell and does not depend on actions_ afterwards.
    const auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    QList<BubbleAction> list;
    if (mode_ == SelectionMenuMode::QuickActions) {
        list = {{u"划线"_s, ReaderGlyph::Marker,
                 [this] {
                     tapHighlight();
                 }},
                {u"AI解读"_s, ReaderGlyph::Sparkles, call(actions_.aiExplain)},
                {u"写想法"_s, ReaderGlyph::Speech, call(actions_.writeNote)},
                {u"分享"_s, ReaderGlyph::Share, call(actions_.share)},
                {u"复制"_s, ReaderGlyph::Copy, call(actions_.copy)}};
    } else {
        // The first label turns from 写想法 into 追评 once the highlight has notes, which is why
        // relayout also rebuilds when that changes.
        list = {
            {data_.notes.isEmpty() ? u"写想法"_s : u"追评"_s, ReaderGlyph::Speech, call(actions_.writeNote)},
            {u"AI解读"_s, ReaderGlyph::Sparkles, call(actions_.aiExplain)},
            {u"分享"_s, ReaderGlyph::Share, call(actions_.share)},
            {u"复制"_s, ReaderGlyph::Copy, call(actions_.copy)},
            {u"删除"_s, ReaderGlyph::Bin, call(actions_.deleteHighlight)}};
    }
    // The cells are made again each time: a cell that runs its action may be replaced meanwhile,
    // so the old ones go when control is back in the event loop.
    for (QWidget* old : column_->findChildren<QWidget*>(u"bubbleAction"_s, Qt::FindDirectChildrenOnly)) {
        old->hide();
        // Without the name they drop out of the searches at once; otherwise relayout would share
        // the width among old and new cells.
        old->setObjectName(QString());
        old->deleteLater();
    }
    for (BubbleAction& entry : list)
        new BubbleActionCell(std::move(entry), column_);
}

void ReaderSelectionBubble::relayout()
{
    // A resize can arrive before the first setData, when there is nothing to place.
    if (!hasData_)
        return;
    // The labels follow the mode and whether the highlight has thoughts.
    if (!actionsBuilt_ || builtMode_ != mode_ || builtWithNotes_ != !data_.notes.isEmpty()) {
        rebuildActions();
        // Needed for the first build: builtMode_ and builtWithNotes_ start out equal to a
        // quick-action selection without notes, which would otherwise look already built.
        actionsBuilt_ = true;
        builtMode_ = mode_;
        builtWithNotes_ = !data_.notes.isEmpty();
    }
    placement_ = placeSelectionBubble(QSizeF(size()), topInset_, bottomInset_, data_.rect, mode_);
    const bool style = mode_ == SelectionMenuMode::HighlightStyle;
    // Shape first, then geometry, then the blocks: contentHeight reads the style flag, and
    // actionBlock and styleBlock read the arrow side and the column's width.
    column_->setShape(!placement_.above, placement_.arrowLeft, style);
    const int columnWidth = int(placement_.width);
    column_->setGeometry(int(placement_.left), int(placement_.top), columnWidth, column_->contentHeight());

    const QRect actions = column_->actionBlock();
    const QList<QWidget*> cells =
        column_->findChildren<QWidget*>(u"bubbleAction"_s, Qt::FindDirectChildrenOnly);
    for (int i = 0; i < cells.size(); ++i) {
        // Both edges come from the whole width, so rounding leaves no gap and the last cell ends
        // at the column's edge. For 303 pixels and five cells the edges are 0, 60, 121, 181, 242
        // and 303.
        const int left = actions.left() + columnWidth * i / int(cells.size());
        const int right = actions.left() + columnWidth * (i + 1) / int(cells.size());
        cells[i]->setGeometry(left, actions.top(), right - left, actions.height());
        // Qt leaves a child added to an already visible parent hidden until it is shown.
        cells[i]->show();
    }
    strip_->setVisible(style);
    if (style) {
        strip_->setSelection(type_, color_);
        strip_->setGeometry(column_->styleBlock().adjusted(8, 0, -8, 0));
    }
    // Only the column goes away during a drag; the handles stay so the pointer keeps its target.
    column_->setVisible(!dragging_);

    // Handles only for a live selection, each where the page put its end.
    const QColor handleColor = options_.skin().textColor();
    const bool handles = mode_ == SelectionMenuMode::QuickActions;
    const auto placeHandle = [&](ReaderSelectionHandle* handle, const std::optional<QPointF>& point,
                                 double lineHeight, bool start) {
        handle->setVisible(handles && point.has_value());
        if (!handles || !point)
            return;
        handle->setLook(handleColor, lineHeight);
        // The start handle's box ends at its point, while the end handle's begins one line height
        // above: for a point at y 200 and a line of 24 its top is 176. Both are centred on x.
        const double top = start ? point->y() - WaterdropHandlePainter::kBoxHeight : point->y() - lineHeight;
        handle->move(int(point->x() - WaterdropHandlePainter::kBoxWidth / 2), int(top));
    };
    placeHandle(startHandle_, data_.startPoint, data_.startLineHeight, true);
    placeHandle(endHandle_, data_.endPoint, data_.endLineHeight, false);

    // Pointer input reaches the bubble only where it draws; the page below takes the rest.
    QRegion region;
    for (QWidget* part : {static_cast<QWidget*>(column_), static_cast<QWidget*>(startHandle_),
                          static_cast<QWidget*>(endHandle_)}) {
        // isHidden rather than isVisible: relayout also runs while the bubble itself is hidden,
        // when isVisible is false for its children and the mask would come out empty.
        if (!part->isHidden())
            region += part->geometry();
    }
    // An empty region would remove the mask in Qt and make the whole area take input, so a single
    // pixel stands in.
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
    update();
}

void ReaderSelectionBubble::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ReaderSelectionBubble::tapHighlight()
{
    if (actions_.applyStyle)
        actions_.applyStyle(type_, color_);
    // The style strip appears at once; the callback returns nothing, so there is no result to wait
    // for.
    mode_ = SelectionMenuMode::HighlightStyle;
    relayout();
}

void ReaderSelectionBubble::selectType(HighlightType type)
{
    // Choosing the current type again must not write the highlight a second time.
    if (type == type_)
        return;
    type_ = type;
    strip_->setSelection(type_, color_);
    if (actions_.applyStyle)
        actions_.applyStyle(type_, color_);
}

void ReaderSelectionBubble::selectColor(HighlightColor color)
{
    if (color == color_)
        return;
    color_ = color;
    strip_->setSelection(type_, color_);
    if (actions_.applyStyle)
        actions_.applyStyle(type_, color_);
}

void ReaderSelectionBubble::beginHandleDrag(bool start)
{
    // Set before relayout, which reads it to hide the column.
    dragging_ = true;
    relayout();
    if (actions_.handleDragStart)
        actions_.handleDragStart(start ? u"start"_s : u"end"_s);
}

void ReaderSelectionBubble::moveHandleDrag(QPointF global)
{
    if (actions_.handleDragUpdate)
        actions_.handleDragUpdate(global);
}

void ReaderSelectionBubble::endHandleDrag(QPointF global)
{
    // Cleared before the callback, so whatever that sets off sees the drag as over and lays the
    // column out visibly.
    dragging_ = false;
    relayout();
    if (actions_.handleDragEnd)
        actions_.handleDragEnd(global);
}
