/*
 * Supplies the parts the campaign screens are built from: a picture of fixed ratio, a highlight
 * row and a glyph tile. The picture derives its height from each new width, passes the size on to
 * the RemoteImage it holds and hides when that has failed. The row is put together from child
 * widgets in its constructor, while the tile paints itself at a fixed size.
 */
#include "account/src/ui/campaigns/campaign_widgets.h"

#include "account/src/ui/images/remote_image.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_glyphs.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CampaignHeroImage::CampaignHeroImage(QNetworkAccessManager& network, const QString& url, double aspectRatio,
                                     qreal radius, QColor placeholder, QWidget* parent)
    : QWidget(parent)
    , aspectRatio_(aspectRatio)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // sizeHint() divides by aspectRatio_, which the initialiser list has already set. The
    // placeholder's colour and radius are captured by value because it is painted after the
    // constructor has returned.
    image_ = new RemoteImage(
        network, url, sizeHint(), radius,
        [placeholder, radius](QPainter& painter, const QRectF& box, bool) {
            QPainterPath shape;
            shape.addRoundedRect(box, radius, radius);
            painter.fillPath(shape, placeholder);
        },
        this);
    connect(image_, &RemoteImage::settled, this, &CampaignHeroImage::settle);
    settle();
}

int CampaignHeroImage::heightForWidth(int width) const
{
    // A width of 440 at ratio 2.0 gives 220, and 320 at 16 : 9 gives 180. The ratio must not be
    // zero.
    return qRound(width / aspectRatio_);
}

QSize CampaignHeroImage::sizeHint() const
{
    return {440, heightForWidth(440)};
}

void CampaignHeroImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The sheet's layouts ask no height for a width, so the picture fixes its own.
    const int tall = heightForWidth(width());
    // Fixing the height brings a second resize. The height depends on the width alone, so that one
    // arrives at the same value and the chain ends.
    setFixedHeight(tall);
    image_->setFixedSize(width(), tall);
}

void CampaignHeroImage::settle()
{
    // An address that is not loadable fails at once, without a signal.
    if (image_->state() == RemoteImage::State::Failed)
        hide();
}

CampaignHighlightRow::CampaignHighlightRow(const HighlightItem& item, QColor accent, const VaskStyle& style,
                                           QColor secondary, bool large, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"campaignHighlight"_s);
    const int dot = large ? 8 : 6;
    const int titleSize = large ? 15 : 14;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* marker = new VaskPill(QString(), accent, accent, font(), QSize(dot / 2, 0), this);
    marker->setFixedSize(dot, dot);
    auto* markerColumn = new QVBoxLayout;
    // Centres the dot on the title's first line, taken as 1.3 times the type size, in whole
    // numbers. Large: 15 gives 19, less 8 is 11, half is 5, plus 1 is 6. Small: 14 gives 18, less
    // 6 is 12, half is 6, plus 1 is 7.
    markerColumn->setContentsMargins(0, (titleSize * 13 / 10 - dot) / 2 + 1, 0, 0);
    markerColumn->addWidget(marker);
    // Holds the dot at the top when the texts beside it run over several lines.
    markerColumn->addStretch();
    row->addLayout(markerColumn);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new VaskText(item.title, vaskPixelFont(style.body(), titleSize, QFont::Bold),
                                  style.onSurface, 0, this));
    if (!item.desc.isEmpty())
        texts->addWidget(
            new VaskText(item.desc, vaskPixelFont(style.body(), titleSize - 1), secondary, 0, this));
    row->addLayout(texts, 1);
}

CampaignGlyphTile::CampaignGlyphTile(VaskGlyph glyph, QColor ink, QColor fill, int side, qreal radius,
                                     QWidget* parent)
    : QWidget(parent)
    , glyph_(glyph)
    , ink_(std::move(ink))
    , fill_(std::move(fill))
    , radius_(radius)
{
    setFixedSize(side, side);
}

void CampaignGlyphTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(shape, fill_);
    // The glyphs are drawn for a 20 px box; larger tiles scale them.
    const qreal scale = qMax<qreal>(1.0, width() / 40.0);
    // The origin moves to the centre before the scaling, so the glyph's box from -10 to 10 stays
    // centred. A 60 px tile scales by 1.5 and draws a 30 px glyph; a tile of 40 px or less keeps
    // 20 px.
    painter.translate(QRectF(rect()).center());
    painter.scale(scale, scale);
    drawVaskGlyph(painter, glyph_, QRectF(-10, -10, 20, 20), ink_);
}
