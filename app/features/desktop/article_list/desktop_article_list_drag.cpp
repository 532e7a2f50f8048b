/*
 * Holds what an article drag carries and draws the card shown under the pointer. The articles
 * travel inside the mime object itself, while their ids are also set as plain data under kMimeType
 * so a target can recognise the drag by its format; articlesOf gets the articles back.
 */
#include "app/features/desktop/article_list/desktop_article_list_drag.h"

#include "app/features/desktop/article_list/desktop_article_list_style.h"
#include "app/ui/line_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

DesktopArticleDragData::DesktopArticleDragData(QList<Article> articles)
    : articles_(std::move(articles))
{
    QStringList ids;
    for (const Article& article : std::as_const(articles_))
        ids.append(article.id);
    // One id per line in UTF-8: ids "a" and "b" become "a\nb".
    setData(kMimeType, ids.join(u'\n').toUtf8());
}

QList<Article> DesktopArticleDragData::articlesOf(const QMimeData* data)
{
    // Works only for the very object made by the constructor; data of another class, or null,
    // gives an empty list.
    const auto* drag = qobject_cast<const DesktopArticleDragData*>(data);
    if (drag == nullptr)
        return {};
    return drag->articles();
}

namespace {

constexpr int kShadow = 8;
constexpr int kMaxWidth = 260;
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 8;
constexpr int kIcon = 16;
constexpr int kIconGap = 6;
constexpr double kRadius = 8;

} // namespace

DesktopArticleDragCard desktopArticleDragCard(const QString& title, const PaperThemeData& colors,
                                              qreal devicePixelRatio)
{
    const QFont titleFont = desktop_list_style::font(12.5, QFont::DemiBold);
    const QFontMetricsF metrics(titleFont);
    // 260 - 2 * 10 - 16 - 6 = 218 for the text, so a card with a cut title is at most 260 wide.
    const double textRoom = kMaxWidth - 2 * kPaddingX - kIcon - kIconGap;
    const QString shown = metrics.elidedText(title, Qt::ElideRight, textRoom);
    const double cardWidth = std::ceil(2 * kPaddingX + kIcon + kIconGap + metrics.horizontalAdvance(shown));
    const double cardHeight = std::ceil(2 * kPaddingY + std::max<double>(kIcon, metrics.height()));
    const QSize size(static_cast<int>(cardWidth) + 2 * kShadow, static_cast<int>(cardHeight) + 2 * kShadow);

    // Allocated in device pixels; the ratio set next lets the drawing below use logical units.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(kShadow, kShadow, cardWidth, cardHeight);
    // Elevation 6: a soft shadow, a little below the card.
    painter.setPen(Qt::NoPen);
    // Eight faint layers overlap and so darken towards the card. The largest reaches 8 below it,
    // just filling the kShadow margin.
    for (int layer = kShadow; layer >= 1; --layer) {
        painter.setBrush(QColor(0, 0, 0, 5));
        painter.drawRoundedRect(card.adjusted(-layer / 2.0, -layer / 3.0, layer / 2.0, layer),
                                kRadius + layer / 2.0, kRadius + layer / 2.0);
    }
    painter.setPen(QPen(colors.accent, 1.2));
    painter.setBrush(colors.surface);
    painter.drawRoundedRect(card.adjusted(0.6, 0.6, -0.6, -0.6), kRadius, kRadius);
    const QRectF icon(card.left() + kPaddingX, card.center().y() - kIcon / 2.0, kIcon, kIcon);
    paintLineIcon(painter, LineIcon::FolderMove, icon, colors.accent);
    painter.setFont(titleFont);
    painter.setPen(colors.text);
    painter.drawText(
        QPointF(icon.right() + kIconGap, card.center().y() - metrics.height() / 2 + metrics.ascent()), shown);
    // Ends painting before the pixmap is copied into the result.
    painter.end();
    return {pixmap, QPoint(kShadow, kShadow)};
}
