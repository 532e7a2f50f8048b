/*
 * Lets the user choose a collection's cover: automatic, no picture, or one of the members' images.
 * chooseAndStore reads the candidates and the stored choice, opens the sheet, waits for its answer
 * and only then writes the preference, so the sheet itself never touches the store. The sheet
 * shows two option rows and, when there are candidates, a grid of tiles; a click on any of them
 * ends in choose, which closes the sheet with the choice. Each tile decodes its picture in the
 * background once it has a size.
 */
#include "app/features/library/collections/collection_cover_sheet.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/vask_text.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/collections/collection_cover_codec.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/library/collections/collection_thumbnail.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/ui/line_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

const QString kCoverSheetTag = u"CollectionCoverSheet"_s;
constexpr int kCoverCheckSide = 22;
constexpr qreal kCoverTileRadius = 10;

// A picture frame split by a jagged crack: a picture that could not be read.
void paintBrokenImageMark(QPainter& painter, const QPointF& centre, qreal side, const QColor& color)
{
    // The frame is 0.8 times as high as it is wide, 22 by 17.6 for a side of 22. The crack below
    // uses fractions of the frame, so it scales along and runs from the top edge to the bottom
    // edge.
    const QRectF frame(centre.x() - side / 2, centre.y() - side * 0.4, side, side * 0.8);
    QPen pen(color, 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 2, 2);
    QPainterPath crack;
    crack.moveTo(frame.left() + frame.width() * 0.55, frame.top());
    crack.lineTo(frame.left() + frame.width() * 0.42, frame.top() + frame.height() * 0.38);
    crack.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.6);
    crack.lineTo(frame.left() + frame.width() * 0.46, frame.bottom());
    painter.drawPath(crack);
}

QCoro::Task<> chooseAndStore(QPointer<QWidget> context, Collection collection,
                             std::function<void()> onChanged, CollectionCoverSheetServices services)
{
    // showCollectionCoverSheet has already turned away a null store. The store must outlive this
    // coroutine, which uses it again after the sheet closes.
    CollectionStore& collections = *services.collections;
    QStringList candidates;
    std::optional<QString> stored;
    try {
        QCoro::Task<QStringList> listing = collections.collectionCandidateImages(collection.id);
        candidates = co_await std::move(listing);
        QCoro::Task<std::optional<QString>> reading = collections.getCollectionCoverPreference(collection.id);
        stored = co_await std::move(reading);
    } catch (...) {
        // No sheet opens after a failed read, since it could not mark the current choice.
        logCaught(kCoverSheetTag, u"reading the cover choices failed"_s);
        co_return;
    }
    // The context may have been destroyed during the two reads, so the host is looked up only now.
    QWidget* host = context ? librarySheetHost(context) : nullptr;
    if (host == nullptr)
        co_return;
    const VaskStyle style = services.theme ? vaskStyleOf(*services.theme, services.theme->roles().surface)
                                           : VaskStyle::of(context);
    auto* sheet = new CollectionCoverSheet(host, candidates, stored, style);
    QCoro::Task<std::optional<std::any>> closing = sheet->answer().wait();
    const std::optional<std::any> answer = co_await std::move(closing);
    // There are two kinds of none here. No answer, or one of another type, means the sheet was
    // dismissed and nothing is written; a choice whose path is none is a real choice, the
    // automatic cover, and is stored.
    const CollectionCoverChoice* choice = answer ? std::any_cast<CollectionCoverChoice>(&*answer) : nullptr;
    if (choice == nullptr)
        co_return;
    try {
        const std::optional<QString> path = choice->path;
        QCoro::Task<> writing = collections.setCollectionCoverPreference(collection.id, path);
        co_await std::move(writing);
    } catch (...) {
        logCaught(kCoverSheetTag, u"storing the cover choice failed"_s);
        co_return;
    }
    // Runs only after a successful write, also when the user picked the choice that was already
    // stored.
    if (onChanged)
        onChanged();
}

} // namespace

QCoro::Task<> showCollectionCoverSheet(QWidget* context, Collection collection,
                                       std::function<void()> onChanged, CollectionCoverSheetServices services)
{
    if (context == nullptr || services.collections == nullptr)
        co_return;
    // The call turns the raw context into a QPointer, so the widget may go away while the reads
    // are running.
    QCoro::Task<> running =
        chooseAndStore(context, std::move(collection), std::move(onChanged), std::move(services));
    co_await std::move(running);
}

// Option rows ------------------------------------------------------------------------------------

CollectionCoverOptionRow::CollectionCoverOptionRow(const QPixmap& icon, const QString& title,
                                                   const QString& subtitle, bool selected,
                                                   const VaskStyle& style, QWidget* parent)
    : QAbstractButton(parent)
    , selected_(selected)
    , style_(style)
{
    setObjectName(u"coverOptionRow"_s);
    // A button keeps its hinted width by default; a long title must be cut instead.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Gives the button its accessible name; the visible title is the VaskText child, as paintEvent
    // draws no text.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(0);
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(icon);
    layout->addWidget(iconLabel, 0, Qt::AlignVCenter);
    layout->addSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont titleFont = style.body();
    titleFont.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    auto* titleText = new VaskText(title, titleFont, style.onSurface, 1);
    titleText->setObjectName(u"coverOptionTitle"_s);
    texts->addWidget(titleText);
    auto* subtitleText = new VaskText(subtitle, style.bodySmall(), style.onSurfaceVariant, 2);
    texts->addWidget(subtitleText);
    layout->addLayout(texts, 1);
    layout->addSpacing(10);
    // Reserves the place of the painted check: in a row 300 wide the texts end at 300 - 12 - 22 -
    // 10 = 256 and the circle starts at 266.
    layout->addSpacing(kCoverCheckSide);
    // Lets clicks on the icon and the texts reach the button. It must stay after addLayout: until
    // then the two texts have no parent, and findChildren would miss them.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CollectionCoverOptionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the one-pixel border on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_) {
        // The tint is faint: 0.12 * 0.45 = 0.054 opacity in a light theme and 0.25 * 0.45 = 0.1125
        // in a dark one.
        painter.setBrush(vaskFaded(style_.primary, (style_.dark ? 0.25 : 0.12) * 0.45));
        painter.setPen(QPen(vaskFaded(style_.primary, 0.6), 1));
    } else {
        painter.setBrush(vaskFaded(style_.onSurface, style_.dark ? 0.08 : 0.05));
        painter.setPen(Qt::NoPen);
    }
    painter.drawRoundedRect(box, 12, 12);
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(vaskFaded(style_.onSurface, 0.04));
        painter.drawRoundedRect(box, 12, 12);
    }
    const QRectF check(width() - 12 - kCoverCheckSide, (height() - kCoverCheckSide) / 2.0, kCoverCheckSide,
                       kCoverCheckSide);
    paintCollectionCheckCircle(painter, check, selected_, style_.primary, style_.onPrimary,
                               vaskFaded(style_.onSurfaceVariant, 0.55));
}

// Tiles -------------------------------------------------------------------------------------------

CollectionCoverTile::CollectionCoverTile(QString path, bool selected, const VaskStyle& style, QWidget* parent)
    : QAbstractButton(parent)
    , path_(std::move(path))
    , selected_(selected)
    , style_(style)
{
    setObjectName(u"coverTile"_s);
    setCursor(Qt::PointingHandCursor);
    // A tile shows no text, so its path is the only name that assistive tools can read out.
    setAccessibleName(path_);
}

// Decoding waits for the first size that is not empty, because that size decides how many pixels
// are asked for. It starts once only; after later resizes paintEvent scales the same image.
void CollectionCoverTile::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    if (!decodeStarted_ && !event->size().isEmpty())
        startDecoding();
}

void CollectionCoverTile::startDecoding()
{
    decodeStarted_ = true;
    const qreal ratio = devicePixelRatioF();
    // Device pixels, rounded up so that the picture is not short of any: a tile of 97 by 73 at a
    // ratio of 1.25 asks for 122 by 92.
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, while captures would be gone with the lambda object as soon as
    // startDecoding returns.
    auto decode = [](QPointer<CollectionCoverTile> self, QString path, QSize pixels,
                     qreal ratio) -> QCoro::Task<> {
        // The background work gets copies of the path and the size and never touches the widget,
        // which belongs to the UI thread.
        QCoro::Task<QImage> decoding =
            runInBackground([path, pixels] { return decodeCoverImage(path, pixels); });
        // The lines after this use self without a check, so they rely on boundTo not resuming the
        // coroutine once the tile is gone.
        QImage image = co_await boundTo(self.data(), std::move(decoding));
        image.setDevicePixelRatio(ratio);
        // Must come before the move below, which empties the local image.
        self->picture_ = image.isNull() ? Picture::broken : Picture::shown;
        self->image_ = std::move(image);
        self->update();
        // Sent for shown and broken pictures alike, and last, so that a listener finds the tile in
        // its final state.
        Q_EMIT self->pictureSettled();
    };
    startDetached(decode(this, path_, pixels, ratio), kCoverSheetTag);
}

void CollectionCoverTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The selected picture sits inset inside the thick border; the others just inside a hairline.
    const QRectF picture =
        selected_ ? box.adjusted(2.5, 2.5, -2.5, -2.5) : box.adjusted(0.4, 0.4, -0.4, -0.4);
    // Smaller than the border's radius of 10, because the picture's corners lie inside the
    // border's.
    const qreal pictureRadius = selected_ ? 7 : 9;
    QPainterPath clip;
    clip.addRoundedRect(picture, pictureRadius, pictureRadius);
    const QColor container = vaskFaded(style_.onSurface, style_.dark ? 0.12 : 0.07);
    // Stays visible while the picture is decoding and serves as the ground of the broken mark.
    painter.fillPath(clip, container);
    if (picture_ == Picture::shown) {
        // The clip must be lifted again before the border is drawn, because the border lies
        // outside it.
        painter.save();
        painter.setClipPath(clip);
        // The image is stretched to this rectangle, which is a little smaller than the size asked
        // of the decoder.
        painter.drawImage(picture, image_);
        painter.restore();
    } else if (picture_ == Picture::broken) {
        paintBrokenImageMark(painter, picture.center(), 22, style_.onSurfaceVariant);
    }
    if (selected_) {
        painter.setPen(QPen(style_.primary, 2.5));
        painter.setBrush(Qt::NoBrush);
        // The line is centred 0.5 + 0.75 = 1.25 pixels inside the edge, so its width of 2.5 covers
        // 0 to 2.5 and is not cut off. The picture begins at 3, which leaves a narrow gap.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), kCoverTileRadius, kCoverTileRadius);
        const qreal badge = 20;
        const QRectF mark(width() - 6 - badge, 6, badge, badge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style_.primary);
        painter.drawEllipse(mark);
        QPen tick(style_.onPrimary, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        const QPointF c = mark.center();
        // The tick is given as offsets from the badge's centre, so it moves with the badge but
        // does not scale with its size.
        painter.drawPolyline(
            QList<QPointF>{c + QPointF(-4, 0.2), c + QPointF(-1.1, 3), c + QPointF(4.2, -2.8)});
    } else {
        painter.setPen(QPen(vaskFaded(style_.onSurfaceVariant, 0.5), 0.8));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kCoverTileRadius, kCoverTileRadius);
    }
}

// Grid --------------------------------------------------------------------------------------------

CollectionCoverGrid::CollectionCoverGrid(QList<CollectionCoverTile*> tiles, QWidget* parent)
    : QScrollArea(parent)
    , tiles_(std::move(tiles))
    , content_(new QWidget)
{
    setObjectName(u"coverGrid"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // placeTiles sizes the content itself, so the scroll area must not stretch it.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    // The tiles arrive without a parent. content_ takes ownership of them here and passes to the
    // scroll area with setWidget.
    for (CollectionCoverTile* tile : std::as_const(tiles_))
        tile->setParent(content_);
    setWidget(content_);
    // The real width is not known yet, so the height is worked out for a width of 300 and
    // corrected by the first resizeEvent.
    setFixedHeight(qMin(kMaxHeight, contentHeight(int(tiles_.size()), 300)));
}

int CollectionCoverGrid::contentHeight(int count, int width)
{
    // Without this, zero rows would give a negative height, minus one spacing.
    if (count <= 0)
        return 0;
    // Division rounded up: with 3 columns, 7 tiles give (7 + 2) / 3 = 3 rows.
    const int rows = (count + kColumns - 1) / kColumns;
    // Must stay the same formula as in placeTiles, or the content's height would no longer match
    // the tiles placed in it.
    const int tileHeight = qRound((width - (kColumns - 1) * kSpacing) / double(kColumns) / kTileAspect);
    return rows * tileHeight + (rows - 1) * kSpacing;
}

void CollectionCoverGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // For a scroll area this event carries the viewport's size, which excludes a visible scroll
    // bar; placeTiles starts from the full width and subtracts the bar itself.
    const int full = contentHeight(int(tiles_.size()), event->size().width());
    // Only the height follows the width, so this settles in one step.
    setFixedHeight(qMin(kMaxHeight, full));
    placeTiles();
}

void CollectionCoverGrid::placeTiles()
{
    // Whether to leave room for the scroll bar is decided from the full width and not from the bar
    // being visible. Otherwise showing the bar could change the layout, which could hide the bar
    // again.
    const int reserve =
        contentHeight(int(tiles_.size()), width()) > kMaxHeight ? verticalScrollBar()->sizeHint().width() : 0;
    const int usable = qMax(0, width() - reserve);
    const double tileWidth = (usable - (kColumns - 1) * kSpacing) / double(kColumns);
    const int tileHeight = qRound(tileWidth / kTileAspect);
    for (int i = 0; i < tiles_.size(); ++i) {
        const int row = i / kColumns;
        const int column = i % kColumns;
        // Each position is rounded from the exact value, so errors do not add up across a row.
        // With 3 columns, a spacing of 8 and 300 usable pixels, tiles are 94.67 wide and start at
        // 0, 103 and 205; the last, drawn 95 wide, ends exactly at 300.
        const int x = qRound(column * (tileWidth + kSpacing));
        tiles_[i]->setGeometry(x, row * (tileHeight + kSpacing), qRound(tileWidth), tileHeight);
    }
    // Computed again for the usable width, since tiles narrowed by the scroll bar's room are lower
    // as well.
    content_->resize(usable, contentHeight(int(tiles_.size()), usable));
}

// Sheet -------------------------------------------------------------------------------------------

CollectionCoverSheet::CollectionCoverSheet(QWidget* host, const QStringList& candidates,
                                           const std::optional<QString>& stored, VaskStyle style)
    : VaskSheetHost(host, std::move(style), VaskClosable::Dismissible, librarySheetFrame())
{
    setObjectName(u"collectionCoverSheet"_s);
    // The builder holds its own copies of the candidates and the stored value, so it does not
    // depend on how long the caller's last.
    setContent({.title = u"设置合集封面"_s, .showClose = true, .actions = {}, .contentScrolls = true},
               [this, candidates, stored](VaskSheetScope&) { return buildBody(candidates, stored); });
    open();
}

QList<CollectionCoverTile*> CollectionCoverSheet::tiles() const
{
    // buildBody makes a grid only when there are candidates, so the pointer can be null.
    return grid_ ? grid_->tiles() : QList<CollectionCoverTile*>();
}

void CollectionCoverSheet::choose(std::optional<QString> path)
{
    // A further click while the sheet is already closing must not give a second answer.
    if (isClosed())
        return;
    // The answer has to be exactly this type: chooseAndStore casts to it and takes anything else
    // for a dismissal.
    close(CollectionCoverChoice{std::move(path)});
}

QWidget* CollectionCoverSheet::buildBody(const QStringList& candidates, const std::optional<QString>& stored)
{
    const VaskStyle& style = this->style();
    auto* body = new QWidget;
    body->setObjectName(u"coverBody"_s);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 4, 0, 20);
    layout->setSpacing(0);

    // A missing value and an empty one both mean the automatic cover.
    const bool automatic = !stored || stored->isEmpty();
    const bool none = stored == CollectionCoverCodec::kNoCover;
    const auto icon = [&style](LineIcon which, bool selected) {
        return lineIconPixmap(which, selected ? style.primary : style.onSurfaceVariant, 20);
    };
    automatic_ =
        new CollectionCoverOptionRow(icon(LineIcon::Sparkles, automatic), u"自动（取最新文章配图）"_s,
                                     u"随新加入的带图文章自动更新封面"_s, automatic, style);
    // A choice without a path selects the automatic cover; having no picture is the separate value
    // kNoCover, sent by the row below.
    connect(automatic_, &QAbstractButton::clicked, this, [this] { choose(std::nullopt); });
    layout->addWidget(automatic_);
    layout->addSpacing(8);
    palette_ = new CollectionCoverOptionRow(icon(LineIcon::Palette, none), u"纯文字书卷色块"_s,
                                            u"不展示图片，使用温润书卷底色与首字"_s, none, style);
    connect(palette_, &QAbstractButton::clicked, this, [this] { choose(CollectionCoverCodec::kNoCover); });
    layout->addWidget(palette_);
    layout->addSpacing(16);

    caption_ = new QLabel(candidates.isEmpty() ? u"合集内文章暂无本地配图"_s
                                               : u"从合集文章配图中指定（"_s +
                                                     QString::number(candidates.size()) + u" 张）"_s);
    caption_->setObjectName(u"coverCaption"_s);
    QFont captionFont = style.bodySmall();
    captionFont.setWeight(QFont::DemiBold);
    caption_->setFont(captionFont);
    AppTheme::setTextColor(caption_, style.onSurfaceVariant);
    layout->addWidget(caption_);
    layout->addSpacing(10);

    if (candidates.isEmpty()) {
        auto* box = new QLabel(u"把带有插图的文章加入合集后，即可在这里挑选喜欢的图片固定为封面"_s);
        box->setObjectName(u"coverEmptyBox"_s);
        box->setWordWrap(true);
        box->setAlignment(Qt::AlignCenter);
        box->setFont(style.bodySmall());
        box->setContentsMargins(16, 18, 16, 18);
        // The selector limits the style to this one label. HexArgb keeps the faded colour's alpha,
        // which the default colour name would drop.
        box->setStyleSheet(u"#coverEmptyBox { background: %1; border-radius: 12px; color: %2; }"_s.arg(
            vaskFaded(style.onSurface, style.dark ? 0.10 : 0.05).name(QColor::HexArgb),
            style.onSurfaceVariant.name(QColor::HexArgb)));
        layout->addWidget(box);
        // Leaves before the grid is made, so tiles() gives an empty list.
        return body;
    }
    QList<CollectionCoverTile*> tiles;
    for (const QString& path : candidates) {
        // Compared as plain text: a stored path that is spelled differently or is no longer among
        // the candidates marks no tile, and neither option row shows as selected.
        auto* tile = new CollectionCoverTile(path, stored == path, style);
        connect(tile, &QAbstractButton::clicked, this, [this, path] { choose(path); });
        tiles.append(tile);
    }
    grid_ = new CollectionCoverGrid(std::move(tiles));
    layout->addWidget(grid_);
    return body;
}
