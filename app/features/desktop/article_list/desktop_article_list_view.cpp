/*
 * Shows the rows and turns mouse input on them into click, menu and drag signals, leaving
 * selection to whoever listens. A left press on an article row records pressed_ and starts the
 * hold timer; then whichever comes first decides: a release on the same row is a click, the
 * timeout asks for a drag, and moving too far cancels both. pressed_ is cleared before a signal
 * goes out, so one press yields at most one of them. A second scroll bar, kept in step with the
 * hidden real one, floats above the viewport.
 */
#include "app/features/desktop/article_list/desktop_article_list_view.h"

#include "app/features/desktop/article_list/desktop_article_list_model.h"
#include "app/features/desktop/article_list/desktop_article_list_style.h"
#include "app/ui/line_icons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

using namespace Qt::StringLiterals;
using namespace desktop_list_style;

namespace {

constexpr int kBarWidth = 8;
constexpr int kNoteIcon = 36;
constexpr int kNoteGap = 10;

} // namespace

DesktopArticleListView::DesktopArticleListView(QWidget* parent)
    : QListView(parent)
    , colors_(paperThemeData(PaperTheme::warmPaper))
{
    // Clicking a row leaves the keyboard focus where it was, for instance in a search field.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // The real bar stays hidden and keeps the range; this one floats over the rows' right edge.
    bar_ = new QScrollBar(Qt::Vertical, this);
    bar_->setObjectName(u"desktopArticleListBar"_s);
    bar_->hide();
    QScrollBar* real = verticalScrollBar();
    // The page step is copied along with the range because it sets the handle's length; the bar
    // shows only when there is something to scroll.
    connect(real, &QScrollBar::rangeChanged, bar_, [this, real](int min, int max) {
        bar_->setRange(min, max);
        bar_->setPageStep(real->pageStep());
        bar_->setSingleStep(real->singleStep());
        bar_->setVisible(max > min);
    });
    // The two bars drive each other. This does not loop, because setting a value a bar already has
    // emits nothing.
    connect(real, &QScrollBar::valueChanged, bar_, &QScrollBar::setValue);
    connect(bar_, &QScrollBar::valueChanged, real, &QScrollBar::setValue);

    hold_.setSingleShot(true);
    hold_.setInterval(kHoldToDragMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        // The row may have been removed during the hold, which makes the persistent index invalid.
        if (!pressed_.isValid())
            return;
        const QModelIndex index = pressed_;
        // Cleared before the signal, so the button release that ends this press is not taken for a
        // click as well.
        pressed_ = QPersistentModelIndex();
        // A press at y 130 on a row whose top is at 100 gives a grab offset of 30.
        Q_EMIT rowDragRequested(index, pressPos_ - visualRect(index).topLeft());
    });
    // Must follow the creation of bar_, whose style sheet it sets.
    setColors(colors_);
}

void DesktopArticleListView::setColors(const PaperThemeData& colors)
{
    colors_ = colors;
    const QString handle = faded(colors_.muted, 0.38).name(QColor::HexArgb);
    bar_->setStyleSheet(
        uR"(QScrollBar:vertical { background: transparent; width: %1px; margin: 2px 2px 2px 0px; }
QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 32px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; })"_s.arg(kBarWidth)
            .arg(handle));
    viewport()->update();
}

void DesktopArticleListView::setEmptyNote(const QString& note)
{
    if (note == emptyNote_)
        return;
    emptyNote_ = note;
    viewport()->update();
}

void DesktopArticleListView::layoutNow()
{
    // The base view postpones layout after model changes; row rectangles read before it runs can
    // be out of date.
    executeDelayedItemsLayout();
}

bool DesktopArticleListView::isArticle(const QModelIndex& index) const
{
    // False for empty space as well as for pending rows, so neither can be clicked, dragged or
    // given a menu.
    return index.isValid() && !index.data(DesktopArticleListModel::PendingRole).toBool();
}

void DesktopArticleListView::mousePressEvent(QMouseEvent* event)
{
    // Any button's press drops an earlier one, so a right click during a hold cancels the drag.
    // The base handler is not called.
    hold_.stop();
    pressed_ = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!isArticle(index))
        return;
    pressed_ = index;
    pressPos_ = event->position().toPoint();
    hold_.start();
}

void DesktopArticleListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The distance is horizontal plus vertical: 6 across and 4 down make 10.
    if (pressed_.isValid() && (at - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        // Moved before the hold was long enough: neither a click nor a drag.
        hold_.stop();
        pressed_ = QPersistentModelIndex();
    }
    viewport()->setCursor(isArticle(indexAt(at)) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void DesktopArticleListView::mouseReleaseEvent(QMouseEvent* event)
{
    // An inactive timer means the hold has run out, so the release is no longer a click.
    if (event->button() != Qt::LeftButton || !pressed_.isValid() || !hold_.isActive())
        return;
    hold_.stop();
    const QModelIndex index = pressed_;
    pressed_ = QPersistentModelIndex();
    // Letting go over another row or over empty space does nothing.
    if (indexAt(event->position().toPoint()) == index)
        Q_EMIT rowClicked(index, event->modifiers());
}

void DesktopArticleListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Each click of a double click is a click of its own.
    mousePressEvent(event);
}

void DesktopArticleListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!isArticle(index))
        return;
    event->accept();
    Q_EMIT rowMenuRequested(index, event->globalPos());
}

void DesktopArticleListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (model() == nullptr || model()->rowCount() > 0 || emptyNote_.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont noteFont = desktop_list_style::font(13.5, QFont::Medium);
    const QFontMetricsF metrics(noteFont);
    // Icon, gap and text are centred as one block: with a text height of 20 it is 36 + 10 + 20 =
    // 66 high, so in a viewport 400 high it starts at 200 - 33 = 167.
    const double blockHeight = kNoteIcon + kNoteGap + metrics.height();
    const QRectF area = viewport()->rect();
    const double top = area.center().y() - blockHeight / 2;
    paintLineIcon(painter, LineIcon::Inbox,
                  QRectF(area.center().x() - kNoteIcon / 2.0, top, kNoteIcon, kNoteIcon),
                  faded(colors_.muted, 0.45));
    painter.setFont(noteFont);
    painter.setPen(colors_.muted);
    painter.drawText(QRectF(area.left(), top + kNoteIcon + kNoteGap, area.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, emptyNote_);
}

void DesktopArticleListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    placeScrollBar();
}

void DesktopArticleListView::placeScrollBar()
{
    const QRect area = viewport()->geometry();
    // QRect::right() is the last pixel inside, hence the + 1: for an area from 0 with width 336,
    // the bar starts at 335 + 1 - 8 = 328.
    bar_->setGeometry(area.right() + 1 - kBarWidth, area.top(), kBarWidth, area.height());
    bar_->raise();
}
