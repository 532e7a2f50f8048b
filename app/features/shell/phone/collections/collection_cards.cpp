/*
 * Builds two kinds of collection card: a wide digest card with a header and a row per previewed
 * article, and a grid card with a cover picture above a painted caption. Both derive from one
 * pressable base that turns mouse events into taps and long presses, and their decorative children
 * let the mouse through, so a press on them lands on the card. Digest rows are pressables of their
 * own: they take the press, and the card translates it into its own signals. Text, marks and
 * layout are settled in the constructors from a copied overview, while colours are blended at
 * paint time. Only the grid cover works later, decoding its photo on the pool once it has a size
 * and painting a gradient until then.
 */
#include "app/features/shell/phone/collections/collection_cards.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "app/features/library/collections/collection_thumbnail.h"
#include "app/features/library/percent_figures.h"
#include "app/ui/line_icons.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDigestCoverSide = 40;
constexpr int kDigestRowHeight = 30;
// Used twice and has to agree: the grid card's layout keeps this much free below the cover, and
// its paintEvent draws the caption into that strip.
constexpr int kGridCaptionHeight = 62;
constexpr qreal kCardRadius = 14;

// Replaces the alpha rather than multiplying it, so a colour that was already translucent loses
// its old value. The colour comes by value; the caller's stays as it was.
QColor cardTint(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// `from` moved `share` of the way toward `to`.
QColor cardMix(const QColor& from, const QColor& to, double share)
{
    // A share of 0 gives `from` and 1 gives `to`: a channel of 1.0 moved 0.75 toward 0.6 becomes
    // 0.7. Alpha is not mixed; the result is opaque.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// The picture at `path` decoded to cover `target` device pixels, cropped to its shape; null when it
// cannot be read. Runs on the pool.
QImage decodeCollectionGridPhoto(const QString& path, QSize target)
{
    QImageReader reader(path);
    // The orientation stored in the picture is applied while reading, but size() and
    // setScaledSize() work on the picture as stored. A 4000x3000 photo for a 300x200 target is
    // therefore read at 300x225 and, if it is turned by a quarter, arrives as 225x300.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty())
        reader.setScaledSize(full.scaled(target, Qt::KeepAspectRatioByExpanding));
    // This is where an unreadable or missing file shows up, as a null image; the steps below need
    // real dimensions.
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Catches a turned picture that is now too narrow, and one smaller than the target. The
    // 225x300 from above grows to 300x400, so the crop below stays inside the image.
    if (image.width() < target.width() || image.height() < target.height())
        image = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Cuts equal parts from both sides: 300x400 for a 300x200 target starts at y = 100 and keeps
    // the middle 200 rows.
    return image.copy((image.width() - target.width()) / 2, (image.height() - target.height()) / 2,
                      target.width(), target.height());
}

// A line of text cut with an ellipsis to the room it gets; it takes no input.
class CollectionCardText : public QWidget {
public:
    CollectionCardText(QString text, QFont font, QColor color, QWidget* parent)
        : QWidget(parent)
        , text_(std::move(text))
        , font_(std::move(font))
        , color_(std::move(color))
    {
        // Presses go to the widget beneath, so touching the text counts as touching the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Ignored makes the layout disregard the hint's width: a long name or description cannot
        // widen the card and is cut instead.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font_).height());
        // The whole text, also when the painted one is cut.
        setAccessibleName(text_);
    }
    QSize sizeHint() const override { return {QFontMetrics(font_).horizontalAdvance(text_), height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font_);
        painter.setPen(color_);
        // Cut again on each paint, so the ellipsis follows the current width after a resize.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font_).elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
    QFont font_;
    QColor color_;
};

// A small rounded label with an optional mark before the text and a chevron after it.
class CollectionCardPill : public QWidget {
public:
    // What the pill shows. An unset `border` draws no outline; an unset `lead` also takes no room.
    struct Look {
        QString text;
        QColor ink;
        QColor fill;
        std::optional<QColor> border = std::nullopt;
        std::optional<LineIcon> lead = std::nullopt;
        bool chevron = false;
    };

    CollectionCardPill(Look look, QWidget* parent)
        : QWidget(parent)
        , look_(std::move(look))
        , font_(AppTheme::font(11, QFont::Bold))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(look_.text);
        // Measures with look_ and font_, so both have to be set by the initialiser list before
        // this runs.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        const int text = QFontMetrics(font_).horizontalAdvance(look_.text);
        // Has to match the steps in paintEvent: 8 of padding at each end, 15 for the lead (12 of
        // icon, 3 of gap) and 12 for the chevron (1 of gap, 11 of icon). A text 30 wide with a
        // lead gives 8 + 15 + 30 + 8 = 61.
        return {8 + (look_.lead ? 15 : 0) + text + (look_.chevron ? 12 : 0) + 8, 22};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side keeps the outline, which is centred on the edge, within the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(look_.border ? QPen(*look_.border, 0.5) : QPen(Qt::NoPen));
        painter.setBrush(look_.fill);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        double x = 8;
        if (look_.lead) {
            paintLineIcon(painter, *look_.lead, QRectF(x, (height() - 12) / 2.0, 12, 12), look_.ink);
            x += 15;
        }
        painter.setFont(font_);
        painter.setPen(look_.ink);
        const int text = QFontMetrics(font_).horizontalAdvance(look_.text);
        // One pixel more than measured, as slack for the last glyph; the chevron starts after the
        // same extra pixel.
        painter.drawText(QRectF(x, 0, text + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, look_.text);
        if (look_.chevron)
            paintLineIcon(painter, LineIcon::ChevronRight,
                          QRectF(x + text + 1, (height() - 11) / 2.0, 11, 11), look_.ink);
    }

private:
    Look look_;
    QFont font_;
};

// The line under a digest card's header.
class CollectionCardHairline : public QWidget {
public:
    CollectionCardHairline(QColor color, QWidget* parent)
        : QWidget(parent)
        , color_(std::move(color))
    {
        setFixedHeight(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Inset by 14 at both ends, in line with the side margins of the card's header and rows.
        QPainter(this).fillRect(QRectF(14, 0, width() - 28, 0.6), color_);
    }

private:
    QColor color_;
};

// "暂无收纳文章 · 点此查看合集": the note of an empty collection; a tap on it is a tap on the card.
class CollectionEmptyNote : public QWidget {
public:
    CollectionEmptyNote(QColor ink, QWidget* parent)
        : QWidget(parent)
        , ink_(std::move(ink))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(u"暂无收纳文章 · 点此查看合集"_s);
        setFixedHeight(40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLineIcon(painter, LineIcon::Inbox, QRectF(14, (height() - 16) / 2.0, 16, 16),
                      cardTint(ink_, 0.5));
        painter.setFont(AppTheme::font(12));
        painter.setPen(cardTint(ink_, 0.75));
        // Draws the accessible name, so the two cannot differ; changing one changes the other. The
        // text starts at 36, which is 14 of margin, 16 of icon and 6 of gap, and the 50 taken off
        // the width leaves 14 free at the right.
        painter.drawText(QRectF(36, 0, width() - 50, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         accessibleName());
    }

private:
    QColor ink_;
};

} // namespace

// Trimmed first, so a leading space is never the letter; the digest card hands its cover the
// trimmed name for the same result.
QString collectionDigestLetter(const QString& name)
{
    return collectionLetter(name.trimmed());
}

QString collectionProgressPercent(double progress)
{
    return QString::number(truncatedPercent(progress)) + u"%"_s;
}

// Judges by the previewed articles alone: with 12 articles of which 3 are previewed, those 3 being
// read is enough.
bool collectionShownAllRead(const CollectionOverview& overview)
{
    // Needed because all_of is true for an empty range, which would mark an empty collection as
    // read.
    if (overview.articleCount <= 0 || overview.preview.isEmpty())
        return false;
    return std::all_of(overview.preview.begin(), overview.preview.end(),
                       [](const Article& article) { return article.status == ArticleStatus::Read; });
}

// Tells a tap from a long press. `pressing_` is true only while the current press can still become
// either one; the timer, a move too far and the release each clear it, so one press gives at most
// one of the two signals.
CollectionPressable::CollectionPressable(QWidget* parent)
    : QWidget(parent)
{
    hold_.setSingleShot(true);
    hold_.setInterval(kLongPressMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        // Cleared before the signal, so the release that follows a long press is not taken as a
        // tap too.
        pressing_ = false;
        Q_EMIT longPressed();
    });
    setCursor(Qt::PointingHandCursor);
}

void CollectionPressable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // The base class ignores the event, which lets it travel on to the parent.
        QWidget::mousePressEvent(event);
        return;
    }
    pressing_ = true;
    pressedAt_ = event->position().toPoint();
    hold_.start();
    // Accepting keeps the press here. A digest row sits inside a card that is a pressable as well,
    // and an ignored press would go on to start the card's timer too.
    event->accept();
}

void CollectionPressable::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is |dx| + |dy| from where the press began: 5 and 3 make 8 and still count, 5
    // and 4 make 9 and end the press. Moving back does not revive it.
    if (pressing_ && (event->position().toPoint() - pressedAt_).manhattanLength() > 8) {
        pressing_ = false;
        hold_.stop();
    }
    QWidget::mouseMoveEvent(event);
}

void CollectionPressable::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before the state is cleared below. A release outside the widget is no tap, even
    // if the pointer stayed within the 8 pixels.
    const bool tap =
        pressing_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressing_ = false;
    hold_.stop();
    if (tap)
        Q_EMIT tapped();
    event->accept();
}

// `source_` is read from the member `article_`, because the parameter has been moved from by then;
// `article_` therefore has to be declared before `source_`.
CollectionDigestArticleRow::CollectionDigestArticleRow(Article article, const CollectionPalette& palette,
                                                       const CollectionCardLook& look, QWidget* parent)
    : CollectionPressable(parent)
    , article_(std::move(article))
    , palette_(palette)
    , look_(look)
    , source_(article_.source.label())
{
    // The text at the row's right end, fixed here. Only an article being read shows a percentage,
    // and only that one gets a ring in paintEvent.
    switch (article_.status) {
    case ArticleStatus::Read:
        mark_ = u"已读"_s;
        break;
    case ArticleStatus::Reading:
        mark_ = collectionProgressPercent(article_.readProgress);
        break;
    case ArticleStatus::Unread:
        mark_ = u"未读"_s;
        break;
    }
    setAccessibleName(article_.title);
    setFixedHeight(kDigestRowHeight);
}

// No value means no ring at all, while 0 means an empty ring with just its track.
std::optional<double> CollectionDigestArticleRow::ringFill() const
{
    if (article_.status != ArticleStatus::Reading)
        return std::nullopt;
    // Progress outside the range is brought back into it, 1.3 to 1, so the arc never runs past a
    // full turn.
    return std::clamp(article_.readProgress, 0.0, 1.0);
}

QSize CollectionDigestArticleRow::sizeHint() const
{
    return {300, kDigestRowHeight};
}

// Places things from both ends inward: the chip from the left, the mark and then the ring from the
// right, and the title in what remains. In a row 300 wide with a chip of 40 and a mark of 24, the
// title starts at 62, the ring spans 246 to 256 and the title gets 240 - 62 - 4 = 174.
void CollectionDigestArticleRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor& ink = palette_.ink;
    double x = 14;
    // Source chip.
    const QFont chipFont = AppTheme::font(10.5, QFont::Medium);
    const QFontMetricsF chipMetrics(chipFont);
    const QRectF chip(x, (height() - 18) / 2.0, chipMetrics.horizontalAdvance(source_) + 10, 18);
    painter.setPen(QPen(cardTint(ink, 0.12), 0.5));
    // Translucent in both themes, so the card's gradient shows through the chip.
    painter.setBrush(look_.dark() ? QColor(0, 0, 0, 64) : QColor(255, 255, 255, 191));
    painter.drawRoundedRect(chip, 4, 4);
    painter.setFont(chipFont);
    painter.setPen(cardTint(ink, 0.85));
    painter.drawText(chip, Qt::AlignCenter, source_);
    x = chip.right() + 8;

    // The mark at the right end, then the title in the room between.
    const bool reading = article_.status == ArticleStatus::Reading;
    const QFont markFont = AppTheme::font(11, article_.status == ArticleStatus::Unread ? QFont::Normal
                                              : reading                                ? QFont::Bold
                                                                                       : QFont::DemiBold);
    const QFontMetricsF markMetrics(markFont);
    const double markWidth = markMetrics.horizontalAdvance(mark_);
    double right = width() - 14;
    const QRectF markBox(right - markWidth, 0, markWidth + 1, height());
    painter.setFont(markFont);
    painter.setPen(reading                                  ? ink
                   : article_.status == ArticleStatus::Read ? cardTint(ink, 0.75)
                                                            : look_.roles.muted);
    painter.drawText(markBox, Qt::AlignRight | Qt::AlignVCenter, mark_);
    right = markBox.left() - 6;
    if (const std::optional<double> fill = ringFill()) {
        const QRectF ring(right - 10, (height() - 10) / 2.0, 10, 10);
        // Half of the pen's 1.8, so the stroke stays inside the 10 pixel box.
        const QRectF inset = ring.adjusted(0.9, 0.9, -0.9, -0.9);
        QPen track(cardTint(ink, 0.2), 1.8);
        painter.setPen(track);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(inset);
        QPen arc(ink, 1.8);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        // drawArc counts in sixteenths of a degree, from three o'clock and counterclockwise.
        // Starting at 90 * 16 puts the beginning at the top, and the negative span runs clockwise:
        // a fill of 0.25 spans -1440 and ends at three o'clock. A full ring is drawn as an
        // ellipse, and at 0 only the track remains.
        if (*fill >= 1.0)
            painter.drawEllipse(inset);
        else if (*fill > 0)
            painter.drawArc(inset, 90 * 16, -qRound(*fill * 360 * 16));
        right = ring.left() - 6;
    }
    const QFont titleFont = AppTheme::font(13.5, QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(look_.roles.text);
    // A narrow row with a long chip or mark could leave less than nothing; the title then gets no
    // width instead of a negative one.
    const double room = std::max(0.0, right - x - 4);
    painter.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(article_.title, Qt::ElideRight, room));
}

CollectionDigestCard::CollectionDigestCard(const CollectionOverview& overview, const CollectionCardLook& look,
                                           QWidget* parent)
    : CollectionPressable(parent)
    , overview_(overview)
    , look_(look)
    , palette_(CollectionPalette::of(look.dark(), overview.collection.id))
{
    // Refers to the card's own copy, as `ink` does to its palette, not to the constructor's
    // argument.
    const Collection& collection = overview_.collection;
    const QColor& ink = palette_.ink;
    setAccessibleName(collection.name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 10);
    header->setSpacing(10);
    cover_ = new CollectionThumbnail({.collectionId = collection.id,
                                      .name = collection.name.trimmed(),
                                      .coverPath = overview_.cover,
                                      .size = kDigestCoverSide,
                                      .radius = 8},
                                     this);
    cover_->setDark(look.dark());
    header->addWidget(cover_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        new CollectionCardText(collection.name, AppTheme::font(16, QFont::Bold), look.roles.text, this));
    const QString description = collection.description.trimmed();
    // A description of spaces only counts as none and adds no line, so the name stands alone
    // beside the cover.
    if (!description.isEmpty())
        texts->addWidget(
            new CollectionCardText(description, AppTheme::font(12), cardTint(look.roles.muted, 0.85), this));
    header->addLayout(texts, 1);
    if (collectionShownAllRead(overview_)) {
        readPill_ = new CollectionCardPill(
            {.text = u"已读完"_s, .ink = ink, .fill = cardTint(ink, 0.12), .lead = LineIcon::CheckCircle},
            this);
        header->addWidget(readPill_, 0, Qt::AlignVCenter);
    }
    header->addWidget(new CollectionCardPill({.text = countText(),
                                              .ink = ink,
                                              .fill = cardTint(ink, 0.09),
                                              .border = cardTint(ink, 0.16),
                                              .chevron = true},
                                             this),
                      0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new CollectionCardHairline(cardTint(ink, 0.12), this));

    // Asks for the preview, not the count, as the rows below are made from it. The early return
    // also leaves out the line that offers the whole list.
    if (overview_.preview.isEmpty()) {
        emptyNote_ = new CollectionEmptyNote(ink, this);
        column->addWidget(emptyNote_);
        column->addSpacing(4);
        return;
    }
    column->addSpacing(6);
    for (const Article& article : overview_.preview) {
        auto* row = new CollectionDigestArticleRow(article, palette_, look, this);
        // The article is captured by value, so each connection holds its own copy. Because the row
        // accepts its press, a tap on it gives articleTapped and not the card's tapped.
        connect(row, &CollectionPressable::tapped, this, [this, article] { Q_EMIT articleTapped(article); });
        // Signal to signal: holding a row is the same as holding the card, and which article was
        // held is not passed on.
        connect(row, &CollectionPressable::longPressed, this, &CollectionPressable::longPressed);
        rows_.append(row);
        column->addWidget(row);
    }
    // Shown only when articles are left out: 12 with 3 previewed gives "查看全部 12 篇 ›", 3 with 3
    // gives no line. The line takes no input, so a tap on it is the card's.
    if (overview_.articleCount > overview_.preview.size()) {
        more_ = u"查看全部 "_s + QString::number(overview_.articleCount) + u" 篇 ›"_s;
        auto* line = new CollectionCardText(*more_, AppTheme::font(11, QFont::Bold), ink, this);
        auto* margins = new QHBoxLayout;
        margins->setContentsMargins(14, 4, 14, 0);
        margins->addWidget(line);
        column->addLayout(margins);
    }
    column->addSpacing(10);
}

QString CollectionDigestCard::countText() const
{
    return QString::number(overview_.articleCount) + u" 篇"_s;
}

void CollectionDigestCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor& ink = palette_.ink;
    // The bottom gives up one pixel more than the other sides, for the shadow moved down by 1: in
    // a card 100 high the box ends at 98.5 and the shadow at 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    // A faint shadow under the card.
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardTint(ink, 0.08));
    painter.drawRoundedRect(box.translated(0, 1), kCardRadius, kCardRadius);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    // In the dark the palette is mixed into the theme's surface and with smaller shares than into
    // white in the light; either way the tint weakens toward the lower right corner.
    if (look_.dark()) {
        fill.setColorAt(0, cardMix(look_.roles.surface, palette_.gradient[0], 0.4));
        fill.setColorAt(1, cardMix(look_.roles.surface, palette_.gradient[1], 0.25));
    } else {
        fill.setColorAt(0, cardMix(Qt::white, palette_.gradient[0], 0.75));
        fill.setColorAt(1, cardMix(Qt::white, palette_.gradient[1], 0.55));
    }
    painter.setBrush(fill);
    painter.setPen(QPen(cardTint(ink, look_.dark() ? 0.25 : 0.16), 0.8));
    painter.drawRoundedRect(box, kCardRadius, kCardRadius);
    // The cover's soft shadow and rim.
    const QRectF cover = QRectF(cover_->geometry());
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardTint(ink, 0.12));
    painter.drawRoundedRect(cover.adjusted(-0.5, 1, 0.5, 2), 8.5, 8.5);
    painter.setPen(QPen(cardTint(ink, 0.2), 0.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(cover.adjusted(-0.6, -0.6, 0.6, 0.6), 8.6, 8.6);
}

CollectionGridCover::CollectionGridCover(const CollectionOverview& overview, const CollectionCardLook& look,
                                         QWidget* parent)
    : QWidget(parent)
    , name_(overview.collection.name)
    , path_(CollectionThumbnail::isLocalCover(overview.cover) ? overview.cover : std::nullopt)
    , palette_(CollectionPalette::of(look.dark(), overview.collection.id))
{
    // A tap on the picture has to reach the grid card, which is the pressable one.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CollectionGridCover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // In device pixels: 150x120 at a ratio of 2 asks for 300x240, so the photo is sharp on a dense
    // screen.
    const QSize wanted = size() * devicePixelRatioF();
    // Compared with the size last asked for, with a fifth of slack: after a decode 300 wide, a
    // width of 360 still stretches the old photo and 361 asks for a new one. Shrinking never
    // decodes again.
    const bool grown =
        wanted.width() > decodedFor_.width() * 1.2 || wanted.height() > decodedFor_.height() * 1.2;
    if (path_ && !decoding_ && !wanted.isEmpty() && grown)
        decode();
}

// Needs `path_` to be set, which resizeEvent checks; it also keeps a second decode from starting
// while one runs.
void CollectionGridCover::decode()
{
    const QSize target = size() * devicePixelRatioF();
    // Noted before the result is known, so a picture that cannot be read is not tried again at
    // every resize, only after the cover has grown past the slack.
    decodedFor_ = target;
    decoding_ = true;
    // Captures nothing and takes everything as parameters: those are copied into the coroutine's
    // frame, whereas captures would live in `run`, which is gone as soon as decode() returns.
    auto run = [](QPointer<CollectionGridCover> self, QString path, QSize target) -> QCoro::Task<> {
        // The pool's work gets copies of the path and the size and never touches the widget.
        QCoro::Task<QImage> decoding =
            runInBackground([path, target] { return decodeCollectionGridPhoto(path, target); });
        QImage image = co_await boundTo(self.data(), std::move(decoding));
        // The cover may have been destroyed while the photo was decoding; nothing of it may be
        // used before this check.
        if (!self)
            co_return;
        // Cleared before the null check, so a failed read does not block later decodes. After a
        // failure the cover keeps what it showed before, the earlier photo or the gradient.
        self->decoding_ = false;
        if (image.isNull())
            co_return;
        self->photo_ = std::move(image);
        self->update();
        // Comes last, so no member is touched after the listeners have run.
        Q_EMIT self->photoDecoded();
    };
    startDetached(run(QPointer<CollectionGridCover>(this), *path_, target), u"CollectionGridCover"_s);
}

void CollectionGridCover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());
    // Rounded on top, square where it meets the caption.
    QPainterPath top;
    // Reaches 14 below the cover so that the lower corners fall outside it: with a height of 120
    // they lie between 120 and 134, and the intersection with the cover's own rectangle leaves a
    // straight bottom edge.
    top.addRoundedRect(area.adjusted(0, 0, 0, kCardRadius), kCardRadius, kCardRadius);
    QPainterPath clip;
    clip.addRect(area);
    painter.setClipPath(top.intersected(clip));
    if (!photo_.isNull()) {
        // The photo was cropped for the size at decode time, and the cover may have another shape
        // by now. It is scaled to cover and centred, and the clip cuts the rest: 300x240 in
        // 150x100 is drawn as 150x120 from y = -10.
        const QSizeF shown = QSizeF(photo_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(
            QRectF(QPointF((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2), shown),
            photo_);
        return;
    }
    // Reached without a usable path, while the first decode runs, and after it failed.
    QLinearGradient fill(area.topLeft(), area.bottomRight());
    fill.setColorAt(0, palette_.gradient[0]);
    fill.setColorAt(1, palette_.gradient[1]);
    painter.fillRect(area, fill);
    QFont letterFont = AppTheme::font(68, QFont::ExtraBold);
    painter.setFont(letterFont);
    painter.setPen(cardTint(palette_.ink, 0.15));
    const QFontMetricsF metrics(letterFont);
    // Line height 1: the glyph box is as tall as the font, its top 2 above the cover's.
    const double lift = (metrics.height() - 68) / 2;
    // With a font height of 80, lift is 6 and the box starts at -8; what sticks out above the
    // cover is cut by the clip. The 4 taken off the width keeps the letter from the right edge.
    painter.drawText(QRectF(0, -2 - lift, area.width() - 4, metrics.height()), Qt::AlignRight | Qt::AlignTop,
                     letter());
    const QPointF centre = area.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardTint(palette_.ink, 0.12));
    painter.drawEllipse(centre, 18, 18);
    paintLineIcon(painter, LineIcon::FolderStar, QRectF(centre - QPointF(10, 10), QSizeF(20, 20)),
                  palette_.ink);
}

CollectionGridCard::CollectionGridCard(const CollectionOverview& overview, const CollectionCardLook& look,
                                       QWidget* parent)
    : CollectionPressable(parent)
    , overview_(overview)
    , look_(look)
{
    setAccessibleName(overview.collection.name);
    auto* column = new QVBoxLayout(this);
    // Leaves the caption's strip empty, since the caption is painted by the card itself and not by
    // a child; the cover fills everything above.
    column->setContentsMargins(0, 0, 0, kGridCaptionHeight);
    cover_ = new CollectionGridCover(overview_, look, this);
    column->addWidget(cover_);
}

QString CollectionGridCard::countText() const
{
    return QString::number(overview_.articleCount) + u" 篇"_s;
}

void CollectionGridCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 20));
    painter.drawRoundedRect(box.translated(0, 1), kCardRadius, kCardRadius);
    painter.setBrush(look_.dark() ? look_.roles.surface : QColor(Qt::white));
    painter.drawRoundedRect(box, kCardRadius, kCardRadius);

    const double left = 10;
    const double room = width() - 20;
    // The caption begins 10 below the cover: in a card 200 high that is 200 - 62 + 10 = 148.
    double y = height() - kGridCaptionHeight + 10;
    const QFont nameFont = AppTheme::font(14, QFont::Bold);
    const QFontMetricsF nameMetrics(nameFont);
    painter.setFont(nameFont);
    painter.setPen(look_.roles.text);
    painter.drawText(QRectF(left, y, room, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(overview_.collection.name, Qt::ElideRight, room));
    y += nameMetrics.height() + 4;

    const QFont countFont = AppTheme::font(12, QFont::DemiBold);
    const QFontMetricsF countMetrics(countFont);
    const QString count = countText();
    const double countWidth = countMetrics.horizontalAdvance(count);
    painter.setFont(countFont);
    painter.setPen(look_.roles.accent);
    painter.drawText(QRectF(left, y, countWidth + 1, countMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     count);
    // The description shares the line with the count and gets only the rest of it; without one,
    // the separating dot is left out too.
    const QString description = overview_.collection.description;
    if (description.isEmpty())
        return;
    const QFont detailFont = AppTheme::font(12);
    const QFontMetricsF detailMetrics(detailFont);
    double x = left + countWidth + 4;
    painter.setFont(detailFont);
    painter.setPen(look_.roles.muted);
    painter.drawText(QRectF(x, y, 8, countMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, u"·"_s);
    x += detailMetrics.horizontalAdvance(u"·"_s) + 4;
    // In a card 170 wide with a count of 30 and a dot of 4, x is 52 and the rest is 160 - 52 =
    // 108. The floor of 0 covers a card too narrow for any description.
    const double rest = std::max(0.0, left + room - x);
    painter.drawText(QRectF(x, y, rest, countMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(description, Qt::ElideRight, rest));
}
