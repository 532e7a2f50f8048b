/*
 * Places a sheet on the bottom edge of its host and gives it a scrolling list. The frame covers
 * the whole host, and its panel's height is a ratio of that; the drag handle changes the ratio,
 * and placePanel() turns it into geometry after a drag, an opening or a layout event. The list
 * swaps its items in one go and keeps its scroll position, unless it was asked to follow its end.
 */
#include "app/features/reader/ai/ai_sheet_frame.h"

#include "account/src/ui/vask_style.h"
#include "app/features/reader/ai/ai_answer_view.h"
#include "app/features/reader/options/reader_skin.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The sheet's top edge: a small bar; dragging it changes the sheet's height.
class AiSheetHandle final : public QWidget {
public:
    AiSheetHandle(AiSheetFrame& frame, QColor color, QWidget* parent)
        : QWidget(parent)
        , frame_(&frame)
        , color_(std::move(color))
    {
        setFixedHeight(14);
        setCursor(Qt::SizeVerCursor);
        setObjectName(u"aiSheetDragHandle"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawRoundedRect(QRectF(width() / 2.0 - 18, 2, 36, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Global coordinates are used because the handle moves along with the sheet's edge, which
        // would shift local ones under a resting pointer.
        dragStartY_ = event->globalPosition().y();
        startRatio_ = frame_->heightRatio();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The frame may be gone during a drag, and its height is a divisor below.
        if (!frame_ || !(event->buttons() & Qt::LeftButton) || frame_->height() <= 0)
            return;
        const double moved = dragStartY_ - event->globalPosition().y();
        // The frame is as tall as the host, so with 800 px and a start at 0.5, pulling up 80 px
        // gives 0.6. Counting from the start of the drag, not from the last move, keeps the edge
        // with the pointer after it went past a limit and came back.
        frame_->setHeightRatio(startRatio_ + moved / frame_->height());
        event->accept();
    }

private:
    QPointer<AiSheetFrame> frame_;
    QColor color_;
    double dragStartY_ = 0;
    double startRatio_ = 0;
};

// The host's style with the sheet's colours put over it. It is called for the base class's
// constructor argument, before the colours are moved into the frame's own member.
VaskStyle aiFrameStyle(QWidget* host, const AiSheetColors& colors)
{
    VaskStyle style = VaskStyle::of(host);
    style.dark = colors.dark;
    style.surface = colors.background;
    style.onSurface = colors.text;
    style.onSurfaceVariant = colors.secondary;
    style.barrier = Qt::transparent;
    return style;
}

} // namespace

// The mark colour is the same in both themes; the other colours depend on `dark`.
AiSheetColors AiSheetColors::of(bool dark)
{
    AiSheetColors colors;
    colors.dark = dark;
    colors.background = dark ? QColor(0xFF1E1E1Eu) : QColor(Qt::white);
    colors.card = dark ? QColor(0xFF282828u) : QColor(0xFFF7F6F2u);
    colors.text = dark ? QColor(0xFFE6E6E6u) : QColor(0xFF2C2C2Cu);
    colors.secondary = dark ? QColor(0xFF9E9E9Eu) : QColor(0xFF757575u);
    colors.accent = readerAccentColor(dark);
    colors.mark = QColor(0xFFB388FFu);
    return colors;
}

// --- the frame -------------------------------------------------------------------------------

AiSheetFrame::AiSheetFrame(QWidget* host, AiSheetColors colors, double minRatio, double maxRatio)
    : VaskSheetHost(host, aiFrameStyle(host, colors), VaskClosable::Dismissible,
                    {.centred = false,
                     .maxWidth = kMaxWidth,
                     .sideMargin = 0,
                     .radius = kRadius,
                     .maxHeightRatio = maxRatio,
                     .topInset = 0})
    , colors_(std::move(colors))
    , minRatio_(minRatio)
    , maxRatio_(maxRatio)
    , ratio_(minRatio)
{
    // The barrier is clear, so a soft shadow above the panel sets it off the page.
    auto* shadow = new QGraphicsDropShadowEffect(panel());
    // The shadow is shifted upwards since the panel stands on the bottom edge, and it is stronger
    // in the dark theme, where a faint one would not show.
    shadow->setBlurRadius(32);
    shadow->setOffset(0, -2);
    shadow->setColor(QColor(0, 0, 0, colors_.dark ? 150 : 46));
    panel()->setGraphicsEffect(shadow);
}

void AiSheetFrame::setHeightRatio(double ratio)
{
    ratio_ = qBound(minRatio_, ratio, maxRatio_);
    placePanel();
}

void AiSheetFrame::showBody(QWidget* body)
{
    // The builder reaches the frame through a guarded pointer. The body has no parent until the
    // column's layout takes it, so it can serve for one build.
    const QPointer<AiSheetFrame> self(this);
    setContent({.showClose = false, .contentScrolls = false}, [self, body](VaskSheetScope&) -> QWidget* {
        auto* column = new QWidget();
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (self) {
            self->handle_ = new AiSheetHandle(*self, vaskFaded(self->colors_.secondary, 0.5), column);
            layout->addWidget(self->handle_);
        }
        layout->addWidget(body, 1);
        return column;
    });
    // Placing comes after opening, so the ratio decides the panel's final geometry.
    open();
    placePanel();
}

bool AiSheetFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The base class goes first, and placePanel() then has the last word on the geometry after a
    // resize or layout request.
    const bool handled = VaskSheetHost::eventFilter(watched, event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        placePanel();
    return handled;
}

void AiSheetFrame::placePanel()
{
    QWidget* host = parentWidget();
    if (!host || !panel())
        return;
    setGeometry(host->rect());
    const int width = qMin(kMaxWidth, this->width());
    const int height = static_cast<int>(this->height() * ratio_);
    // In a host of 1000 by 800 at ratio 0.5 the panel is 720 by 400 at (140, 400): centred, with
    // its lower edge on the host's.
    panel()->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
}

// --- the list --------------------------------------------------------------------------------

AiSheetList::AiSheetList(QWidget* parent)
    : QWidget(parent)
    , area_(new QScrollArea(this))
    , column_(new QWidget())
    , layout_(new QVBoxLayout(column_))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area_);
    area_->setObjectName(u"aiSheetList"_s);
    area_->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, so wrapped text breaks anew when the sheet's width
    // changes.
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->viewport()->setAutoFillBackground(false);
    column_->setAutoFillBackground(false);
    area_->verticalScrollBar()->setStyleSheet(
        u"QScrollBar:vertical { width: 6px; background: transparent; margin: 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128,128,128,0.45); border-radius: 3px; min-height: "
        "28px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"_s);
    // While an answer grows the list keeps its end in view for a moment after each request.
    connect(area_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // The range changes when a new layout settles, which can be after the scroll request. Once
        // 400 ms have passed since the last request, the reader's own position is left alone.
        if (followEnd_.isValid() && followEnd_.elapsed() < kFollowEndMs)
            area_->verticalScrollBar()->setValue(maximum);
    });
    layout_->setContentsMargins(0, 12, 4, 12);
    layout_->setSpacing(12);
    // The stretch at the end keeps a short list at the top.
    layout_->addStretch(1);
    area_->setWidget(column_);
}

void AiSheetList::setItems(const QList<QWidget*>& items)
{
    const int kept = area_->verticalScrollBar()->value();
    while (layout_->count() > 0) {
        QLayoutItem* item = layout_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // A click on a button inside the old item may have led here, so the item is deleted
            // later; hiding it keeps it from showing until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (QWidget* item : items) {
        item->setParent(column_);
        layout_->addWidget(item);
        // Changing the parent hides a widget, so it has to be shown again.
        item->show();
    }
    layout_->addStretch(1);
    area_->verticalScrollBar()->setValue(kept);
}

void AiSheetList::scrollToEndSoon()
{
    // Restarted even when a scroll is already pending, so steady requests keep the end in view
    // while sharing one timer.
    followEnd_.start();
    if (scrollPending_)
        return;
    scrollPending_ = true;
    // After the answer's next rendering, so the end is where the text now ends.
    QTimer::singleShot(AiAnswerView::kFrameMs + 1, this, [this] {
        scrollPending_ = false;
        QScrollBar* bar = area_->verticalScrollBar();
        // Two animations of the same value would pull against each other. The stopped one deletes
        // itself, which clears the pointer.
        if (slide_)
            slide_->stop();
        auto* slide = new QPropertyAnimation(bar, "value", bar);
        slide_ = slide;
        slide->setDuration(250);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(bar->value());
        slide->setEndValue(bar->maximum());
        // The content may have grown while it slid.
        connect(slide, &QPropertyAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    });
}
