/*
 * Paints the storage settings row as one wide button and passes its click on. A CloudSyncEntry,
 * owned as a child, reads the credential and words the subtitle; its loaded() signal refreshes
 * tooltip and picture. The painted subtitle is asked for anew each time and cut short when it does
 * not fit, so the tooltip carries it whole.
 */
#include "account/src/ui/screens/cloud_sync_entry_tile.h"

#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_glyphs.h"
#include "account/src/ui/vask_style.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEntryIconBox = 40;

} // namespace

CloudSyncEntryTile::CloudSyncEntryTile(CloudConnectionTester test, QString title, QWidget* parent)
    : HoverButton(parent)
    , entry_(new CloudSyncEntry(std::move(test), this))
{
    setObjectName(u"cloudSyncEntryTile"_s);
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    connect(this, &QAbstractButton::clicked, this, &CloudSyncEntryTile::openSettings);
    // A read that ended within the entry's constructor signalled before the connection below, so
    // the tooltip is also set once here.
    setToolTip(subtitle());
    connect(entry_, &CloudSyncEntry::loaded, this, [this] {
        setToolTip(subtitle());
        update();
    });
}

QSize CloudSyncEntryTile::sizeHint() const
{
    return {320, kEntryIconBox + 2 * 12};
}

void CloudSyncEntryTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    if (isHovered() || isDown())
        painter.fillRect(rect(), vaskFaded(style.onSurface, isDown() ? 0.08 : 0.04));
    const int left = 16;
    // In the row's height of 64 this leaves 12 above and below the 40-high square.
    const QRectF box(left, (height() - kEntryIconBox) / 2.0, kEntryIconBox, kEntryIconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vaskFaded(style.primary, 0.08));
    painter.drawRoundedRect(box, 12, 12);
    drawVaskGlyph(painter, VaskGlyph::CloudSync, QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22)),
                  style.primary);

    const int textLeft = left + kEntryIconBox + 14;
    // The 40 kept free on the right hold the chevron: at width 320 the text runs from 70 to 280
    // and the chevron from 286 to 304.
    const int textWidth = width() - textLeft - 40;
    const QFont titleFont = vaskPixelFont(style.body(), 15, QFont::DemiBold);
    const QFont subtitleFont = vaskPixelFont(style.body(), 12);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    // Centres the two lines and the 3 between them as one block: heights 20 and 16 give (64 - 39)
    // / 2 = 12.
    const int top = (height() - titleHeight - 3 - subtitleHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(style.onSurface);
    painter.drawText(QRect(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.setFont(subtitleFont);
    painter.setPen(style.onSurfaceVariant);
    const QString line = QFontMetrics(subtitleFont).elidedText(subtitle(), Qt::ElideRight, textWidth);
    painter.drawText(QRect(textLeft, top + titleHeight + 3, textWidth, subtitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, line);
    drawVaskGlyph(painter, VaskGlyph::Chevron, QRectF(width() - 34, (height() - 18) / 2.0, 18, 18),
                  style.onSurfaceVariant);
}
