/*
 * Draws the building blocks of the about and feedback screens: inked text, glyphs, dividers, a
 * spinner, cards and clickable rows. Colours come from the widget's style and the account theme,
 * and the painted widgets look them up while painting, so a theme switch needs only a repaint.
 * AboutText hands its colour to its base and therefore has to fetch it again. The button types
 * paint themselves and leave the click to whoever connects to it. AboutRow also changes state
 * after it is built: its busy_ pointer decides between spinner and chevron.
 */
#include "account/src/ui/screens/about_widgets.h"

#include "account/src/models/app_recommend.h"
#include "account/src/ui/images/remote_image.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

// The chip layout's side margins take 10 px each, which leaves 116 - 20 = 96 px for the icon and
// the texts.
constexpr int kAppChipWidth = 116;
constexpr int kAppChipIcon = 44;
constexpr int kAppRowIcon = 46;

QColor cardFill(const QWidget* widget)
{
    const VaskStyle style = VaskStyle::of(widget);
    const TovaniAccountTheme theme = vaskAccountTheme();
    return style.dark ? theme.secondBackground.second : theme.secondBackground.first;
}

// Call this after the background and before the content, so that it tints the ground and not the
// texts. Pressed wins over hovered (10% of the ink against 5%). It can leave the painter without a
// pen, so a caller sets one again before drawing text or outlines.
void paintHoverLayer(QPainter& painter, const QWidget* widget, bool hovered, bool pressed, qreal radius)
{
    if (!hovered && !pressed)
        return;
    const VaskStyle style = VaskStyle::of(widget);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vaskFaded(style.onSurface, pressed ? 0.10 : 0.05));
    painter.drawRoundedRect(QRectF(widget->rect()), radius, radius);
}

} // namespace

QColor aboutInkColor(AboutInk ink, const QWidget* widget)
{
    const VaskStyle style = VaskStyle::of(widget);
    const TovaniAccountTheme theme = vaskAccountTheme();
    switch (ink) {
    case AboutInk::Strong:
        return style.onSurface;
    case AboutInk::Secondary:
        return theme.textSecondary(style.dark);
    case AboutInk::Tertiary:
        return theme.textTertiary(style.dark);
    case AboutInk::Primary:
        return theme.primary;
    case AboutInk::Accent:
        return theme.accent;
    }
    // Reached only by a value outside the enum, since each listed ink has returned above.
    return style.onSurface;
}

// The style is asked for without a widget, so the font does not depend on the window, unlike the
// colour from aboutInkColor.
QFont aboutFont(int pixels, QFont::Weight weight)
{
    return vaskPixelFont(VaskStyle::of(nullptr).body(), pixels, weight);
}

// The colour comes from `parent` because this widget is not constructed yet when its base needs
// one. Without a parent it is only a first value that showEvent replaces.
AboutText::AboutText(QString text, int pixels, AboutInk ink, int maxLines, QFont::Weight weight,
                     QWidget* parent)
    : VaskText(std::move(text), aboutFont(pixels, weight), aboutInkColor(ink, parent), maxLines, parent)
    , ink_(ink)
{}

void AboutText::changeEvent(QEvent* event)
{
    VaskText::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        setColor(aboutInkColor(ink_, this));
}

// Needed for texts created without a parent, as in AboutAppEntry: they join their window later,
// through a layout, and only then can the right ink be looked up.
void AboutText::showEvent(QShowEvent* event)
{
    VaskText::showEvent(event);
    setColor(aboutInkColor(ink_, this));
}

AboutGlyphView::AboutGlyphView(AboutGlyph glyph, AboutInk ink, QWidget* parent)
    : QWidget(parent)
    , glyph_(glyph)
    , ink_(ink)
{
    setFixedSize(20, 20);
}

void AboutGlyphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawAboutGlyph(painter, glyph_, QRectF(rect()), aboutInkColor(ink_, this));
}

AboutDivider::AboutDivider(int indent, QWidget* parent)
    : QWidget(parent)
    , indent_(indent)
{
    setFixedHeight(1);
}

void AboutDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The width shrinks by the indent so the line ends at the right edge: indent 42 in a 320 px
    // widget paints 278 px.
    painter.fillRect(QRect(indent_, 0, width() - indent_, 1),
                     vaskAccountTheme().softBorder(VaskStyle::of(this).dark));
}

AboutSpinner::AboutSpinner(int size, QColor color, QWidget* parent)
    : QWidget(parent)
    , color_(std::move(color))
    , spin_(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    // Clicks and hover pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    // A count of -1 repeats without end; the animation is a child of the spinner and ends with it.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    spin_->start();
}

void AboutSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The default colour argument is invalid, which selects the theme's primary at paint time.
    const QColor color = color_.isValid() ? color_ : vaskAccountTheme().primary;
    painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
    // A 2 px pen reaches 1 px to either side of its path, so the inset keeps the ring from being
    // cut off at the edges.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    // drawArc counts in sixteenths of a degree, counter-clockwise when positive. The minus
    // therefore turns the ring clockwise: at 90 degrees the start is -1440. The span stays at
    // 4320, three quarters of a circle.
    painter.drawArc(ring, static_cast<int>(-spin_->currentValue().toDouble() * 16), 270 * 16);
}

AboutCard::AboutCard(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    header_ = new QHBoxLayout;
    header_->setSpacing(8);
    if (!title.isEmpty()) {
        auto* heading = new AboutText(title, 16, AboutInk::Strong, 1, QFont::Bold, this);
        heading->setObjectName(u"aboutCardTitle"_s);
        // Stretch 1 gives the title the spare width, which pushes later header controls to the
        // right end.
        header_->addWidget(heading, 1);
        column->addLayout(header_);
    }
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(8);
    column->addLayout(body_);
}

void AboutCard::addHeaderControl(QWidget* control)
{
    header_->addWidget(control, 0, Qt::AlignVCenter);
}

void AboutCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    painter.setPen(QPen(vaskAccountTheme().softBorder(style.dark), 1));
    painter.setBrush(cardFill(this));
    // The half pixel puts the 1 px outline on pixel centres: in a 100 px card it runs from 0.5 to
    // 99.5 and covers whole pixels, inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

AboutRow::AboutRow(AboutGlyph glyph, const QString& title, const QString& subtitle, bool accentIcon,
                   QWidget* parent)
    : HoverButton(parent)
    , glyph_(glyph)
    , title_(title)
    , subtitle_(subtitle)
    , accentIcon_(accentIcon)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(58);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// busy_ is both the spinner and the flag behind isBusy(), so the early return keeps a second call
// with true from creating a second spinner. Disabling the row blocks clicks until setBusy(false)
// enables it again.
void AboutRow::setBusy(bool busy)
{
    if (busy == isBusy())
        return;
    setEnabled(!busy);
    if (busy) {
        busy_ = new AboutSpinner(18, {}, this);
        busy_->move(width() - 8 - busy_->width(), (height() - busy_->height()) / 2);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        busy_->show();
    } else {
        delete busy_;
        busy_ = nullptr;
    }
    // The row paints the chevron itself, so it must repaint to drop it or bring it back.
    update();
}

void AboutRow::resizeEvent(QResizeEvent* event)
{
    HoverButton::resizeEvent(event);
    // The spinner is placed by hand, not by a layout, so each resize has to repeat the placement
    // from setBusy.
    if (busy_)
        busy_->move(width() - 8 - busy_->width(), (height() - busy_->height()) / 2);
}

void AboutRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The enabled check keeps a busy row under the pointer from looking clickable.
    paintHoverLayer(painter, this, isHovered() && isEnabled(), isDown(), 10);
    const VaskStyle style = VaskStyle::of(this);
    const TovaniAccountTheme theme = vaskAccountTheme();
    drawAboutGlyph(painter, glyph_, QRectF(8, (height() - 20) / 2.0, 20, 20),
                   accentIcon_ ? theme.accent : theme.primary);
    const int textLeft = 42;
    // The text stops 8 px short of the chevron: at a width of 320 it gets 242 px, from 42 to 284,
    // and the chevron box starts at 292.
    const int textWidth = width() - textLeft - 36;
    painter.setPen(style.onSurface);
    // Set the font before asking for fontMetrics(), or the title would be cut to the width of
    // another font.
    painter.setFont(aboutFont(15, QFont::Medium));
    painter.drawText(QRect(textLeft, 9, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(title_, Qt::ElideRight, textWidth));
    painter.setPen(theme.textSecondary(style.dark));
    painter.setFont(aboutFont(12));
    painter.drawText(QRect(textLeft, 31, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(subtitle_, Qt::ElideRight, textWidth));
    if (!busy_)
        drawAboutGlyph(painter, AboutGlyph::Chevron, QRectF(width() - 28, (height() - 20) / 2.0, 20, 20),
                       theme.textTertiary(style.dark));
}

AboutContactCell::AboutContactCell(const QString& mark, QColor disc, const QString& title,
                                   const QString& subtitle, QWidget* parent)
    : HoverButton(parent)
    , mark_(mark)
    , disc_(std::move(disc))
    , title_(title)
    , subtitle_(subtitle)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AboutContactCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    const TovaniAccountTheme theme = vaskAccountTheme();
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.subtleFill(style.dark));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    // Drawn over the tile and under the disc and texts, with the tile's radius of 12 so the
    // corners match.
    paintHoverLayer(painter, this, isHovered(), isDown(), 12);
    const QRectF disc(10, (height() - 34) / 2.0, 34, 34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc_);
    painter.drawEllipse(disc);
    painter.setPen(Qt::white);
    painter.setFont(aboutFont(15, QFont::Bold));
    painter.drawText(disc, Qt::AlignCenter, mark_);
    const int textLeft = 54;
    // The disc ends at 10 + 34 = 44, the text starts 10 px later and stops 8 px before the edge; a
    // 200 px cell leaves 138 px.
    const int textWidth = width() - textLeft - 8;
    painter.setPen(style.onSurface);
    painter.setFont(aboutFont(14, QFont::DemiBold));
    painter.drawText(QRect(textLeft, 10, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(title_, Qt::ElideRight, textWidth));
    painter.setPen(theme.textSecondary(style.dark));
    painter.setFont(aboutFont(12));
    painter.drawText(QRect(textLeft, 30, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(subtitle_, Qt::ElideRight, textWidth));
}

void drawAppIconPlaceholder(QPainter& painter, const QRectF& box, const QWidget* context)
{
    const VaskStyle style = VaskStyle::of(context);
    const TovaniAccountTheme theme = vaskAccountTheme();
    // The painter belongs to the caller, so its pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vaskFaded(style.onSurface, 0.08));
    // The same 0.24 share is given to RemoteImage as the icon's radius, so placeholder and icon
    // have equal corners: 44 px gives 10.56.
    painter.drawRoundedRect(box, box.width() * 0.24, box.width() * 0.24);
    drawAboutGlyph(painter, AboutGlyph::Apps, QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)),
                   theme.textTertiary(style.dark));
    painter.restore();
}

AboutAppEntry::AboutAppEntry(QNetworkAccessManager& network, const AppRecommend& app, bool compact,
                             QWidget* parent)
    : HoverButton(parent)
    , link_(app.link)
    , compact_(compact)
{
    setText(app.name);
    setAccessibleName(app.name);
    setCursor(Qt::PointingHandCursor);
    const int iconSize = compact ? kAppChipIcon : kAppRowIcon;
    // The callback captures this entry; the icon is created as its child, so it does not outlive
    // the entry.
    auto* icon = new RemoteImage(
        network, app.icon, QSize(iconSize, iconSize), iconSize * 0.24,
        [this](QPainter& painter, const QRectF& box, bool) { drawAppIconPlaceholder(painter, box, this); },
        this);
    icon->setObjectName(u"aboutAppIcon"_s);
    icon_ = icon;
    auto* name = new AboutText(app.name, 14, AboutInk::Strong, 1, QFont::DemiBold);
    // Without this the labels would take the mouse events meant for the button they lie on.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    AboutText* desc = nullptr;
    // desc stays null for an empty description, so neither layout gets a blank line with its
    // spacing.
    if (!app.desc.isEmpty()) {
        desc = new AboutText(app.desc, 12, AboutInk::Secondary, compact ? 2 : 1);
        desc->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (compact) {
        setFixedWidth(kAppChipWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 12, 10, 10);
        column->setSpacing(6);
        column->addWidget(icon, 0, Qt::AlignLeft);
        column->addWidget(name);
        if (desc)
            column->addWidget(desc);
        column->addStretch(1);
        // Leaves before the row layout below, because a widget can hold only one layout.
        return;
    }
    setMinimumHeight(66);
    auto* row = new QHBoxLayout(this);
    // The right margin of 32 keeps the texts clear of the chevron, which paintEvent draws from
    // width - 28 to width - 8.
    row->setContentsMargins(4, 8, 32, 8);
    row->setSpacing(12);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name);
    if (desc)
        texts->addWidget(desc);
    row->addLayout(texts, 1);
}

void AboutAppEntry::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    const TovaniAccountTheme theme = vaskAccountTheme();
    if (compact_) {
        painter.setPen(QPen(theme.softBorder(style.dark), 1));
        painter.setBrush(theme.subtleFill(style.dark));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    // The radius follows the shape: 14 matches the chip's outline, while a list row has no outline
    // of its own.
    paintHoverLayer(painter, this, isHovered(), isDown(), compact_ ? 14 : 10);
    if (!compact_)
        drawAboutGlyph(painter, AboutGlyph::Chevron, QRectF(width() - 28, (height() - 20) / 2.0, 20, 20),
                       theme.textTertiary(style.dark));
}
