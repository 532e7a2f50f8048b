/*
 * Draws an article as a card with a hairline and turns mouse input into two signals, a tap and a
 * long press. A left press starts a timer; whichever comes first, the timer, a drag or the
 * release, decides the outcome through `pressing_` and `held_`. Height follows width, because the
 * card's text wraps.
 */
#include "app/features/shell/phone/collection_detail_parts.h"

#include "app/features/library/widgets/article_card.h"
#include "app/features/shell/phone/library_list_view.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace {

// ArticleCard keeps its own padding; this much more brings its text to the page's margin.
constexpr int kCardInset = CollectionArticleCardView::kSideMargin - ArticleCard::kPaddingX;
// Compared with horizontal plus vertical distance: 5 and 3 make 8 and still count as holding
// still, 5 and 4 make 9 and cancel the press.
constexpr int kCardDragSlop = 8;
// The phone window's width: the height to start with until the view has its own width.
constexpr int kCardFirstWidth = 390;

ArticleCardInputs collectionCardInputs(const Article& article)
{
    ArticleCardInputs inputs;
    inputs.article = article;
    return inputs;
}

} // namespace

CollectionArticleCardView::CollectionArticleCardView(Article article, const PaperThemeData& colors,
                                                     QWidget* parent)
    : QWidget(parent)
    , article_(std::move(article))
    , colors_(colors)
{
    setObjectName(u"collectionArticleCard"_s);
    setAccessibleName(article_.title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(heightAt(kCardFirstWidth));
    hold_.setSingleShot(true);
    hold_.setInterval(LibraryListView::kLongPressMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        // Set before the signal, so the release that follows is no longer a tap.
        held_ = true;
        Q_EMIT longPressed();
    });
}

// Leaves the last pixel row for the hairline. These insets must match the ones in heightAt(), or
// the text is measured at one width and painted at another.
QRect CollectionArticleCardView::cardRect(const QRect& rect) const
{
    return rect.adjusted(kCardInset, 0, -kCardInset, -1);
}

int CollectionArticleCardView::heightAt(int width) const
{
    // The extra 1 is the hairline: a card of 100 makes a view of 101, with the line drawn at
    // 100.5.
    return ArticleCard(collectionCardInputs(article_), colors_).heightFor(width - 2 * kCardInset) + 1;
}

QSize CollectionArticleCardView::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : kCardFirstWidth;
    return {width, heightAt(width)};
}

void CollectionArticleCardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The text wraps by the width, so the height follows it; this settles in one step.
    const int height = heightAt(event->size().width());
    // Setting the height causes another resize; the width is unchanged there, so the test fails
    // and it stops.
    if (height != event->size().height())
        setFixedHeight(height);
}

void CollectionArticleCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The pressed tint goes away once the long press has fired.
    if (pressing_ && !held_)
        painter.fillRect(rect(), QColor(colors_.text.red(), colors_.text.green(), colors_.text.blue(), 10));
    ArticleCard(collectionCardInputs(article_), colors_).paint(painter, cardRect(rect()));
    painter.setPen(QPen(colors_.border, 1));
    painter.drawLine(QPointF(kSideMargin, height() - 0.5), QPointF(width() - kSideMargin, height() - 0.5));
}

void CollectionArticleCardView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressing_ = true;
    held_ = false;
    pressPos_ = event->position().toPoint();
    hold_.start();
    update();
}

void CollectionArticleCardView::mouseMoveEvent(QMouseEvent* event)
{
    if (pressing_ && (event->position().toPoint() - pressPos_).manhattanLength() > kCardDragSlop) {
        pressing_ = false;
        hold_.stop();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CollectionArticleCardView::mouseReleaseEvent(QMouseEvent* event)
{
    // A drag has cleared `pressing_` and a long press has set `held_`, so neither ends as a tap;
    // nor does a release outside the card.
    const bool tap = pressing_ && !held_ && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    pressing_ = false;
    hold_.stop();
    update();
    if (tap)
        Q_EMIT tapped();
}

void CollectionArticleCardView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    Q_EMIT longPressed();
}

QWidget* collectionDetailDivider(const PaperThemeData& colors)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(20, 0, 20, 0);
    auto* line = new QFrame;
    line->setFixedHeight(1);
    QColor colour = colors.border;
    colour.setAlphaF(colour.alphaF() * 0.45);
    // HexArgb keeps the reduced alpha, which the plain colour name would drop.
    line->setStyleSheet(u"QFrame { background: %1; border: none; }"_s.arg(colour.name(QColor::HexArgb)));
    layout->addWidget(line);
    return box;
}
