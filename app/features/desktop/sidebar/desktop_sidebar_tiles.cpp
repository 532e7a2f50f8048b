/*
 * Draws the rows of the sidebar's scrolling list: headings, section tiles, the collections header
 * and the collection tiles that accept dropped articles. Both kinds of tile work alike: a change
 * of state makes refreshBackground() pick a target for the colour fade, and paintEvent() draws the
 * fade's current colour, then the trailing number or dot, then icon and label through
 * paintEntry(). The widgets decide nothing about navigation or collections; they report clicks,
 * menu choices and drops as signals and wait to be told their new state.
 */
#include "app/features/desktop/sidebar/desktop_sidebar_tiles.h"

#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/article_list/desktop_article_list_drag.h"
#include "app/features/desktop/desktop_widgets.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// Both kinds of tile share these measures, so their labels start at the same x: 10 + 18 + 12 = 40.
constexpr int kRadius = 8;
constexpr int kIconSize = 18;
constexpr int kPaddingX = 10;
constexpr int kIconGap = 12;

const PaperThemeData& colorsOf(const PaperThemeController& theme)
{
    return paperThemeData(theme.current());
}

// A faint veil of the text colour contrasts with the panel in light and dark themes alike, so no
// separate hover colour is needed.
QColor hoverFill(const PaperThemeData& colors)
{
    return desktopWithOpacity(colors.text, 0.05);
}

// Icon, label and the room left of `trailingWidth`; the label is cut with an ellipsis.
void paintEntry(QPainter& painter, const QRect& rect, LineIcon icon, bool filledIcon, const QColor& iconColor,
                const QString& label, const QFont& font, const QColor& labelColor, int trailingWidth)
{
    const int iconTop = rect.top() + (rect.height() - kIconSize) / 2;
    painter.drawPixmap(QPoint(rect.left() + kPaddingX, iconTop),
                       lineIconPixmap(icon, iconColor, kIconSize, filledIcon));
    painter.setFont(font);
    painter.setPen(labelColor);
    const int labelLeft = rect.left() + kPaddingX + kIconSize + kIconGap;
    // QRect::right() is left + width - 1. For a 180 wide tile with 20 reserved at the end, the
    // label gets 179 - 10 - 20 - 40 = 109 pixels.
    const QRect labelRect(labelLeft, rect.top(), rect.right() - kPaddingX - trailingWidth - labelLeft,
                          rect.height());
    // The ellipsis is measured with the same font the painter uses; a different one would cut too
    // early or too late.
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(label, Qt::ElideRight, labelRect.width()));
}

} // namespace

DesktopSectionHeader::DesktopSectionHeader(QString text, PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , theme_(theme)
{
    // Uses the member, because the parameter has been moved from by now.
    setAccessibleName(text_);
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
}

QSize DesktopSectionHeader::sizeHint() const
{
    return {120, 28};
}

void DesktopSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont font = desktopFont(11.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    painter.setFont(font);
    painter.setPen(colorsOf(theme_).muted);
    // Bottom aligned with 4 pixels to spare, so the heading sits closer to the entries below it
    // than to those above. Its left edge matches the tiles' icons.
    painter.drawText(rect().adjusted(kPaddingX, 0, -kPaddingX, -4), Qt::AlignLeft | Qt::AlignBottom, text_);
}

DesktopNavTile::DesktopNavTile(DesktopNavSection section, QString label, LineIcon icon,
                               PaperThemeController& theme, QWidget* parent)
    : HoverButton(parent)
    , section_(std::move(section))
    , icon_(icon)
    , theme_(theme)
    , background_(new DesktopColorFade(this, 200))
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refreshBackground();
    // The fade holds a finished colour from the old theme, so its target has to be computed again;
    // icon, label and count read the theme when painted and need only the update.
    connect(&theme_, &Notifier::changed, this, [this] {
        refreshBackground();
        update();
    });
}

// The sidebar calls this for each tile on each refresh, so an unchanged value returns early and
// leaves the fade and the painting alone.
void DesktopNavTile::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    refreshBackground();
    update();
}

// No value removes the number, while 0 is a value and is drawn as "0".
void DesktopNavTile::setCount(std::optional<int> count, bool emphasised)
{
    count_ = count;
    emphasised_ = emphasised;
    update();
}

// The dot takes precedence over a count in paintEvent; the count is kept and shows again once the
// dot is cleared.
void DesktopNavTile::setDot(bool dot)
{
    dot_ = dot;
    update();
}

QSize DesktopNavTile::sizeHint() const
{
    return {180, kDesktopSidebarTileHeight};
}

// Selection wins over hover, so the selected tile keeps its fill under the pointer. The resting
// colour is the accent at zero opacity rather than a neutral transparent one, so it differs from
// the selected fill in opacity alone.
void DesktopNavTile::refreshBackground()
{
    const PaperThemeData& colors = colorsOf(theme_);
    if (selected_)
        background_->setTarget(desktopWithOpacity(colors.accent, 0.12));
    else if (isHovered())
        background_->setTarget(hoverFill(colors));
    else
        background_->setTarget(desktopWithOpacity(colors.accent, 0));
}

void DesktopNavTile::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = colorsOf(theme_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_->current());
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);

    // The trailing part is laid out first, because its width decides how much room the label has.
    int trailingWidth = 0;
    if (dot_) {
        trailingWidth = 7 + 4;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.accent);
        // The dot's right edge lies 10 + 2 = 12 pixels from the tile's edge, the same inset as the
        // count's, so dots and numbers line up down the column.
        painter.drawEllipse(QRectF(width() - kPaddingX - 7 - 2, (height() - 7) / 2.0, 7, 7));
    } else if (count_) {
        const QFont font = desktopFont(11.5, emphasised_ ? QFont::DemiBold : QFont::Normal);
        const QString text = QString::number(*count_);
        // The extra 8 is the gap between label and number: a text 20 wide reserves 28.
        trailingWidth = QFontMetrics(font).horizontalAdvance(text) + 8;
        painter.setFont(font);
        painter.setPen(emphasised_ ? colors.accent : desktopWithOpacity(colors.muted, 0.8));
        painter.drawText(rect().adjusted(0, 0, -kPaddingX - 2, 0), Qt::AlignVCenter | Qt::AlignRight, text);
    }

    // Selection shows in four ways at once: filled icon, accent icon, accent label and a heavier
    // font.
    paintEntry(painter, rect(), icon_, selected_, selected_ ? colors.accent : colors.muted, text(),
               desktopFont(13, selected_ ? QFont::DemiBold : QFont::Medium),
               selected_ ? colors.accent : colors.text, trailingWidth);
}

// The pointer affects only the fill, so choosing a new target for the fade is enough.
void DesktopNavTile::hoverChanged()
{
    refreshBackground();
}

namespace {

// The left half of the collections header: arrow, "合集" and the number of collections.
class CollectionsToggle final : public QAbstractButton {
public:
    CollectionsToggle(PaperThemeController& theme, QWidget* parent)
        : QAbstractButton(parent)
        , theme_(theme)
    {
        setText(u"合集"_s);
        setAccessibleName(u"合集"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    // The preferred width depends on the count, for instance when 9 becomes 10, so the layout has
    // to be told as well as the painting.
    void setState(bool expanded, int count)
    {
        expanded_ = expanded;
        count_ = count;
        updateGeometry();
        update();
    }

    // Adds up the same offsets and fonts that paintEvent uses. The two have to change together, or
    // the number is clipped or the clickable area grows past it.
    QSize sizeHint() const override
    {
        int width =
            kPaddingX + 14 + 6 + QFontMetrics(desktopFont(11.5, QFont::DemiBold)).horizontalAdvance(text());
        // A count of 0 reserves no room, just as paintEvent draws no number for it.
        if (count_ > 0)
            width += 6 + QFontMetrics(desktopFont(11)).horizontalAdvance(QString::number(count_));
        return {width + 8, 28};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const PaperThemeData& colors = colorsOf(theme_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // `x` moves right past each part: the arrow at 10, the label at 10 + 14 + 6 = 30, then the
        // count 6 pixels after the measured label.
        int x = kPaddingX;
        painter.drawPixmap(
            QPoint(x, (height() - 14) / 2),
            lineIconPixmap(expanded_ ? LineIcon::ChevronDown : LineIcon::ChevronRight, colors.muted, 14));
        x += 14 + 6;
        const QFont label = desktopFont(11.5, QFont::DemiBold);
        painter.setFont(label);
        painter.setPen(colors.muted);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (count_ > 0) {
            x += QFontMetrics(label).horizontalAdvance(text()) + 6;
            painter.setFont(desktopFont(11));
            painter.setPen(desktopWithOpacity(colors.muted, 0.72));
            painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                             QString::number(count_));
        }
    }

private:
    PaperThemeController& theme_;
    bool expanded_ = true;
    int count_ = 0;
};

} // namespace

DesktopCollectionsHeader::DesktopCollectionsHeader(PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , toggle_(new CollectionsToggle(theme, this))
    , create_(new DesktopIconButton(LineIcon::FolderNew, 16, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 2, 0);
    layout->setSpacing(0);
    // The toggle has no stretch and the spacer after it does, so it keeps its hinted width and a
    // click in the gap before the create button does not fold the group.
    layout->addWidget(toggle_);
    layout->addStretch(1);
    layout->addWidget(create_);
    create_->setToolTip(u"新建合集"_s);
    create_->setAccessibleName(u"新建合集"_s);
    // Signals are passed straight on. The arrow does not turn by itself; it waits for setState
    // from whoever handles toggleRequested.
    connect(toggle_, &QAbstractButton::clicked, this, &DesktopCollectionsHeader::toggleRequested);
    connect(create_, &QAbstractButton::clicked, this, &DesktopCollectionsHeader::createRequested);
    applyTheme();
    connect(&theme_, &Notifier::changed, this, &DesktopCollectionsHeader::applyTheme);
}

void DesktopCollectionsHeader::setState(bool expanded, int count)
{
    expanded_ = expanded;
    // toggle_ is declared with a wider type because CollectionsToggle is local to this file; the
    // constructor guarantees the real one.
    static_cast<CollectionsToggle*>(toggle_)->setState(expanded, count);
}

void DesktopCollectionsHeader::applyTheme()
{
    const PaperThemeData& colors = colorsOf(theme_);
    // The icon button is handed its colours and so needs them again for each theme, while the
    // toggle reads them as it paints.
    create_->setColors(colors.muted, hoverFill(colors));
    toggle_->update();
}

DesktopCollectionDropTile::DesktopCollectionDropTile(Collection collection, int articleCount,
                                                     PaperThemeController& theme, QWidget* parent)
    : HoverButton(parent)
    , collection_(std::move(collection))
    , articleCount_(articleCount)
    , theme_(theme)
    , background_(new DesktopColorFade(this, 120))
{
    // Label and count are taken once, here. A renamed collection or a new count therefore appears
    // through a new tile, which the sidebar creates.
    setText(collection_.name);
    setAccessibleName(collection_.name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Without this Qt delivers none of the drag events handled below.
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refreshBackground();
    connect(&theme_, &Notifier::changed, this, [this] {
        refreshBackground();
        update();
    });
}

void DesktopCollectionDropTile::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    refreshBackground();
    update();
}

QSize DesktopCollectionDropTile::sizeHint() const
{
    return {180, kDesktopSidebarTileHeight};
}

void DesktopCollectionDropTile::setDragOver(bool dragOver)
{
    if (dragOver_ == dragOver)
        return;
    dragOver_ = dragOver;
    refreshBackground();
    update();
}

// A drag over the tile outranks selection, and selection outranks hover. The drag fill of 0.16 is
// stronger than the 0.12 of a selected tile, so a drop onto the collection in view is still
// visible as such.
void DesktopCollectionDropTile::refreshBackground()
{
    const PaperThemeData& colors = colorsOf(theme_);
    if (dragOver_)
        background_->setTarget(desktopWithOpacity(colors.accent, 0.16));
    else if (selected_)
        background_->setTarget(desktopWithOpacity(colors.accent, 0.12));
    else if (isHovered())
        background_->setTarget(hoverFill(colors));
    else
        background_->setTarget(desktopWithOpacity(colors.accent, 0));
}

void DesktopCollectionDropTile::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = colorsOf(theme_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(background_->current());
    if (dragOver_)
        painter.setPen(QPen(colors.accent, 1.2));
    else
        painter.setPen(Qt::NoPen);
    // The inset is half the 1.2 pen, which keeps the drag outline inside the widget. It applies
    // without an outline too, so the shape does not jump when a drag enters.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), kRadius, kRadius);

    const QFont countFont = desktopFont(11.5);
    const QString count = QString::number(articleCount_);
    const int trailingWidth = QFontMetrics(countFont).horizontalAdvance(count) + 8;
    painter.setFont(countFont);
    painter.setPen(desktopWithOpacity(colors.muted, 0.8));
    painter.drawText(rect().adjusted(0, 0, -kPaddingX - 2, 0), Qt::AlignVCenter | Qt::AlignRight, count);

    // A drag borrows the accent colours of a selected tile but not its font weight, so the label
    // keeps its width and its ellipsis as the drag passes. The filled icon gives way to the move
    // icon.
    const bool accent = dragOver_ || selected_;
    const LineIcon icon = dragOver_ ? LineIcon::FolderMove : LineIcon::Folder;
    paintEntry(painter, rect(), icon, selected_ && !dragOver_, accent ? colors.accent : colors.muted, text(),
               desktopFont(13, selected_ ? QFont::DemiBold : QFont::Medium),
               accent ? colors.accent : colors.text, trailingWidth);
}

void DesktopCollectionDropTile::hoverChanged()
{
    refreshBackground();
}

void DesktopCollectionDropTile::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* rename = menu.addAction(u"重命名合集"_s);
    rename->setData(u"rename"_s);
    QAction* remove = menu.addAction(u"删除合集（保留文章）"_s);
    remove->setData(u"delete"_s);
    // exec() blocks until the menu closes and returns null if it is dismissed; null equals neither
    // action, so nothing is sent. The signals carry no collection, as the sidebar's connection
    // adds it.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == rename)
        Q_EMIT renameRequested();
    else if (chosen == remove)
        Q_EMIT deleteRequested();
}

void DesktopCollectionDropTile::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the format is checked on entry; the articles themselves are read in dropEvent. Refusing
    // a foreign drag here keeps the tile from lighting up and from receiving its drop.
    if (!event->mimeData()->hasFormat(DesktopArticleDragData::kMimeType)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragOver(true);
}

void DesktopCollectionDropTile::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDragOver(false);
    HoverButton::dragLeaveEvent(event);
}

void DesktopCollectionDropTile::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the highlight has to be cleared here too, and
    // before the early return below.
    setDragOver(false);
    const QList<Article> articles = DesktopArticleDragData::articlesOf(event->mimeData());
    // The right format can still yield no articles. Ignoring the event then tells the drag's
    // source that nothing was taken, and no signal is sent.
    if (articles.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Sent last, once the highlight and the event's answer are settled, so receivers find the tile
    // back in its ordinary state.
    Q_EMIT articlesDropped(articles);
}
