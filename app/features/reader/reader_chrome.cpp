/*
 * Paints and drives the reader's two floating controls: the bar at the top and the capsule with
 * three segments. The bar takes a whole state object at once, passes it on to its icon buttons,
 * then recolours and places them by hand, since no layout is involved; the title's rectangle is
 * derived from where the buttons ended up. The capsule computes its segments from text widths, and
 * painting, hovering and clicking share those rectangles. Both animate by writing intermediate
 * values into fields that painting reads, so a change of direction continues from what is on
 * screen.
 */
#include "app/features/reader/reader_chrome.h"

#include "app/core/theme/app_theme.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kButtonSize = 34;
constexpr int kBarSideMargin = 8;
constexpr int kButtonGap = 2;
constexpr int kTitleGap = 12;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// `top` laid over `bottom` at `alpha`, as an opaque colour.
QColor blend(const QColor& bottom, const QColor& top, double alpha)
{
    // Each channel moves from `bottom` towards `top` by `alpha` and is rounded: 32 under white
    // (255) at 0.08 gives 32 + 223 * 0.08 = 49.84, so 50. The alpha channels of both inputs are
    // ignored.
    const auto mix = [alpha](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * alpha));
    };
    return QColor(mix(bottom.red(), top.red()), mix(bottom.green(), top.green()),
                  mix(bottom.blue(), top.blue()));
}

// Sized in pixels to match the pixel constants used for the bar and the capsule.
QFont chromeFont(int pixelSize, QFont::Weight weight)
{
    QFont font = AppTheme::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

double lerp(double from, double to, double t)
{
    return from + (to - from) * t;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ReaderIconButton::ReaderIconButton(LineIcon icon, const QString& tooltip, QWidget* parent)
    : HoverButton(parent)
    , icon_(icon)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFont(chromeFont(12, QFont::DemiBold));
}

void ReaderIconButton::setIcon(LineIcon icon)
{
    icon_ = icon;
    update();
}

// Both colours are kept so that switching `active_` needs no new colours from the bar.
void ReaderIconButton::setColors(const QColor& foreground, const QColor& highlight)
{
    foreground_ = foreground;
    highlight_ = highlight;
    update();
}

void ReaderIconButton::setActive(bool active)
{
    active_ = active;
    update();
}

void ReaderIconButton::setBadge(const QString& badge)
{
    if (badge_ == badge)
        return;
    badge_ = badge;
    // ReaderTopBar sets its buttons' geometry itself, so there the new width takes effect at its
    // next layoutButtons() call, not through this request.
    updateGeometry();
    update();
}

QSize ReaderIconButton::sizeHint() const
{
    if (badge_.isEmpty())
        return {kButtonSize, kButtonSize};
    // The text width is rounded up so that a fractional advance is not cut. A badge 15 px wide
    // makes the button 34 + 15 + 4 = 53 px wide.
    const int text = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(badge_)));
    return {kButtonSize + text + 4, kButtonSize};
}

void ReaderIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = active_ ? highlight_ : foreground_;
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (active_ || isHovered() || isDown()) {
        // The active tint takes precedence, so hovering or pressing an active button does not
        // change its disc.
        const double alpha = active_ ? 0.12 : (isDown() ? 0.12 : 0.07);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(active_ ? highlight_ : foreground_, alpha));
        // Half the height as radius gives a circle on a square button and a pill once a badge has
        // widened it.
        painter.drawRoundedRect(disc, disc.height() / 2, disc.height() / 2);
    }
    // The icon's box is tied to the left 34 px and not to the full width, so a badge appearing
    // does not shift the icon.
    const QRectF iconBox(0, 0, kButtonSize, kButtonSize);
    paintLineIcon(painter, icon_, iconBox.adjusted(8, 8, -8, -8), ink);
    if (!badge_.isEmpty()) {
        painter.setPen(ink);
        painter.setFont(font());
        // The icon ends at 34 - 8 = 26 and the badge text starts at 28. At a width of 53 its box
        // is 53 - 34 + 2 = 21 px wide, enough for the 15 px text that led to that width.
        painter.drawText(QRectF(kButtonSize - 6, 0, width() - kButtonSize + 2, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, badge_);
    }
}

// ---------------------------------------------------------------------------------------------

ReaderTopBar::ReaderTopBar(bool embedded, ReaderTopBarActions actions, QWidget* parent)
    : QWidget(parent)
    , embedded_(embedded)
    , actions_(std::move(actions))
    , titleFade_(new QVariantAnimation(this))
{
    setObjectName(u"readerTopBar"_s);
    // Qt does not clear the background of an opaque widget, so paintEvent must keep filling the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(chromeFont(15, QFont::DemiBold));

    // Which buttons exist is settled here for the bar's lifetime. Slots left out stay null in
    // `buttons_`, and all later code has to check for that.
    if (embedded_) {
        if (actions_.toggleNavigation)
            addButton(Button::navigation, LineIcon::SidebarCollapse, u"收起导航栏"_s,
                      actions_.toggleNavigation);
        if (actions_.find)
            addButton(Button::find, LineIcon::Search, u"文内查找"_s, actions_.find);
        addButton(Button::typography, LineIcon::Typography, u"排版与主题"_s, actions_.typography);
        if (actions_.toggleInspector)
            addButton(Button::inspector, LineIcon::Inspector, u"展开伴读检查器"_s, actions_.toggleInspector);
    } else {
        addButton(Button::back, LineIcon::Back, u"返回"_s, actions_.back);
    }
    addButton(Button::more, LineIcon::More, u"文章详情与更多"_s, actions_.details);

    titleFade_->setDuration(kTitleFadeMs);
    titleFade_->setEasingCurve(QEasingCurve::InOutQuad);
    // Only the title's rectangle is repainted for each animation step.
    connect(titleFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        titleOpacity_ = value.toDouble();
        update(titleArea());
    });
    setFixedHeight(kBarHeight);
    restyle();
}

ReaderIconButton* ReaderTopBar::addButton(Button which, LineIcon icon, const QString& tooltip,
                                          const std::function<void()>& action)
{
    auto* button = new ReaderIconButton(icon, tooltip, this);
    button->setObjectName(u"readerTopBarButton"_s);
    // The lambda holds its own copy of the callback, so the button does not depend on the argument
    // staying alive.
    connect(button, &QAbstractButton::clicked, this, [action] {
        if (action)
            action();
    });
    // The enum value is the array index. A new Button value needs a larger array as well as a
    // place in layoutButtons().
    buttons_[static_cast<std::size_t>(which)] = button;
    return button;
}

ReaderIconButton* ReaderTopBar::button(Button which) const
{
    return buttons_[static_cast<std::size_t>(which)];
}

// A dark skin's background is lifted by 8 percent of white, which sets the bar apart from the
// page; a light skin's background is used as it is.
QColor ReaderTopBar::barColor(const ReaderOptions& options)
{
    const ReaderSkin& skin = options.skin();
    return skin.isDark() ? blend(skin.background(), Qt::white, 0.08) : skin.background();
}

// The order matters: the state is stored first because resizing can already trigger
// layoutButtons(), and the badge is set before the final layout because it changes the inspector
// button's width.
void ReaderTopBar::setState(const ReaderTopBarState& state)
{
    const bool heightChanged = state.topInset != state_.topInset;
    state_ = state;
    // An inset of 44 gives a bar 44 + 48 = 92 px high, with the buttons and title in the lower 48.
    if (heightChanged)
        setFixedHeight(static_cast<int>(std::lround(state_.topInset)) + kBarHeight);

    if (ReaderIconButton* navigation = button(Button::navigation)) {
        const bool collapsed = state_.navigationCollapsed;
        navigation->setIcon(collapsed ? LineIcon::SidebarExpand : LineIcon::SidebarCollapse);
        navigation->setToolTip(collapsed ? u"展开导航栏"_s : u"收起导航栏"_s);
        // The accessible name does not follow the tooltip by itself, so it is set again each time
        // the wording changes.
        navigation->setAccessibleName(navigation->toolTip());
    }
    if (ReaderIconButton* inspector = button(Button::inspector)) {
        inspector->setToolTip(state_.inspectorOpen ? u"收起伴读检查器"_s : u"展开伴读检查器"_s);
        inspector->setAccessibleName(inspector->toolTip());
        inspector->setActive(state_.inspectorOpen);
        // A count of zero clears the badge, which returns the button to its square size.
        inspector->setBadge(state_.assetsCount > 0 ? QString::number(state_.assetsCount) : QString());
    }
    // A title made only of spaces counts as no title. The fade starts only when the wanted
    // visibility changes, so repeated states do not restart it.
    const bool shown = state_.showTitle && !state_.title.trimmed().isEmpty();
    if (shown != titleShown_)
        fadeTitle(shown);
    restyle();
    layoutButtons();
    update();
}

void ReaderTopBar::fadeTitle(bool shown)
{
    titleShown_ = shown;
    titleFade_->stop();
    // Starting from the current opacity avoids a jump when the direction changes halfway: a title
    // at 0.4 fades out from 0.4.
    titleFade_->setStartValue(titleOpacity_);
    titleFade_->setEndValue(shown ? 1.0 : 0.0);
    titleFade_->start();
}

void ReaderTopBar::restyle()
{
    const ReaderSkin& skin = state_.options.skin();
    const QColor foreground = withAlpha(skin.textColor(), skin.isDark() ? 0.82 : 0.74);
    // Falls back to the accent derived from the reader's options while the state carries no valid
    // primary colour.
    const QColor highlight = state_.primary.isValid() ? state_.primary : readerAccentColor(state_.options);
    for (ReaderIconButton* button : buttons_) {
        if (button)
            button->setColors(foreground, highlight);
    }
}

// Places buttons inwards from both sides, and missing ones take no space. In an 800 px bar "more"
// sits at 792 - 34 = 758 and a 34 px inspector button at 758 - 2 - 34 = 722.
void ReaderTopBar::layoutButtons()
{
    const int top = static_cast<int>(std::lround(state_.topInset)) + (kBarHeight - kButtonSize) / 2;
    int left = kBarSideMargin;
    for (const Button which : {Button::back, Button::navigation}) {
        if (ReaderIconButton* b = button(which)) {
            b->setGeometry(left, top, b->sizeHint().width(), kButtonSize);
            left += b->sizeHint().width() + kButtonGap;
        }
    }
    int right = width() - kBarSideMargin;
    for (const Button which : {Button::more, Button::inspector, Button::typography, Button::find}) {
        if (ReaderIconButton* b = button(which)) {
            right -= b->sizeHint().width();
            b->setGeometry(right, top, b->sizeHint().width(), kButtonSize);
            right -= kButtonGap;
        }
    }
}

// Depends on the buttons' current geometry, so it is only correct after layoutButtons(). In a 400
// px bar with a back button at 8..42 and "more" from 358, both sides need 42, the inset is 42 + 12
// = 54 and the title gets 400 - 108 = 292 px.
QRect ReaderTopBar::titleArea() const
{
    int leftEdge = kBarSideMargin;
    int rightEdge = width() - kBarSideMargin;
    for (const ReaderIconButton* b : buttons_) {
        if (!b)
            continue;
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get the first
        // free one.
        if (b->geometry().center().x() < width() / 2)
            leftEdge = std::max(leftEdge, b->geometry().right() + 1);
        else
            rightEdge = std::min(rightEdge, b->geometry().left());
    }
    // Centred in the bar: as far from both edges as the wider side needs.
    const int inset = std::max(leftEdge, width() - rightEdge) + kTitleGap;
    const int top = static_cast<int>(std::lround(state_.topInset));
    // On a very narrow bar the two insets can exceed the width; the clamp then gives an empty area
    // instead of a negative width.
    return QRect(inset, top, std::max(0, width() - 2 * inset), kBarHeight);
}

void ReaderTopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void ReaderTopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ReaderSkin& skin = state_.options.skin();
    painter.fillRect(rect(), barColor(state_.options));
    painter.fillRect(QRectF(0, height() - 1, width(), 1), withAlpha(skin.textColor(), 0.06));

    if (titleOpacity_ <= 0.001)
        return;
    const QRect area = titleArea();
    // This opacity multiplies the pen's own 0.92 alpha, so a title halfway through its fade is
    // drawn at 0.46.
    painter.setOpacity(titleOpacity_);
    painter.setPen(withAlpha(skin.textColor(), 0.92));
    painter.setFont(font());
    const QString title =
        QFontMetrics(font()).elidedText(state_.title.trimmed(), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignCenter, title);
}

void ReaderTopBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Tests the same rectangle the title is drawn in, so the tap target moves with the buttons and
    // the inset.
    if (event->button() == Qt::LeftButton && titleArea().contains(event->position().toPoint()) &&
        actions_.titleTap)
        actions_.titleTap();
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Transparent margin around the pill, in which the shadow is painted. It is part of the widget's
// size, so placeAt() has to subtract it.
constexpr double kShadowRoom = 14;
constexpr double kSegmentPadding = 20;
constexpr double kDotSize = 5;
constexpr double kDotGap = 5;
constexpr double kHiddenScale = 0.92;
constexpr double kSlideFactor = 1.8;
constexpr int kFadeMs = 180;
constexpr int kShrinkMs = 200;

QFont capsuleFont()
{
    return chromeFont(14, QFont::Medium);
}

} // namespace

ReaderInspirationCapsule::ReaderInspirationCapsule(ReaderCapsuleActions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
    , motion_(new QVariantAnimation(this))
{
    setObjectName(u"readerCapsule"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The font must be set before the resize below, since sizeHint() measures the labels with it.
    setFont(capsuleFont());
    // The animation runs linearly from 0 to 1 and serves purely as a clock; setShown() derives
    // opacity, scale and slide from it.
    motion_->setStartValue(0.0);
    motion_->setEndValue(1.0);
    motion_->setDuration(kHideMs);
    resize(sizeHint());
}

QString ReaderInspirationCapsule::segmentLabel(Segment segment) const
{
    switch (segment) {
    case Segment::typography:
        return u"排版"_s;
    case Segment::writeNote:
        return u"写想法"_s;
    case Segment::share:
        return u"分享"_s;
    }
    return {};
}

// The dot's gap and size widen the segment by 10 px, so the padding to the right of the dot stays
// at 20.
double ReaderInspirationCapsule::segmentWidth(Segment segment) const
{
    const QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(segmentLabel(segment)) + 2 * kSegmentPadding;
    if (segment == Segment::writeNote && hasNotes_)
        width += kDotGap + kDotSize;
    return width;
}

QSize ReaderInspirationCapsule::sizeHint() const
{
    double width = 0;
    for (const Segment s : {Segment::typography, Segment::writeNote, Segment::share})
        width += segmentWidth(s);
    return QSize(static_cast<int>(std::ceil(width + 2 * kShadowRoom)),
                 static_cast<int>(std::ceil(kPillHeight + 2 * kShadowRoom)));
}

QRectF ReaderInspirationCapsule::pillRect() const
{
    return QRectF(kShadowRoom, kShadowRoom, width() - 2 * kShadowRoom, kPillHeight);
}

// Adds up the widths of the segments before the requested one, so the order of this list is the
// order on screen. sizeHint(), segmentAt() and paintEvent() use the same list and must stay in
// step.
QRectF ReaderInspirationCapsule::segmentRect(Segment segment) const
{
    const QRectF pill = pillRect();
    double left = pill.left();
    for (const Segment s : {Segment::typography, Segment::writeNote, Segment::share}) {
        const double width = segmentWidth(s);
        if (s == segment)
            return QRectF(left, pill.top(), width, pill.height());
        left += width;
    }
    return {};
}

std::optional<ReaderInspirationCapsule::Segment> ReaderInspirationCapsule::segmentAt(QPointF point) const
{
    for (const Segment s : {Segment::typography, Segment::writeNote, Segment::share}) {
        // QRectF::contains() includes the edges, so a point exactly between two segments belongs
        // to the left one.
        if (segmentRect(s).contains(point))
            return s;
    }
    return std::nullopt;
}

void ReaderInspirationCapsule::setOptions(const ReaderOptions& options)
{
    options_ = options;
    update();
}

void ReaderInspirationCapsule::setHasNotes(bool hasNotes)
{
    if (hasNotes_ == hasNotes)
        return;
    hasNotes_ = hasNotes;
    // The width changes here, and placeAt() with the remembered anchor centres the pill again;
    // otherwise it would grow to the right only.
    resize(sizeHint());
    placeAt(anchor_);
    update();
}

void ReaderInspirationCapsule::placeAt(QPoint bottomCenter)
{
    anchor_ = bottomCenter;
    const int x = bottomCenter.x() - width() / 2;
    // For an anchor at y = 600 the widget moves to 600 - 14 - 42 = 544, and the pill inside it
    // covers 558 to 600. A fully hidden capsule has a slide of 1.8 * 42 = 75.6, which adds 76.
    const int y = bottomCenter.y() - static_cast<int>(kShadowRoom) - kPillHeight +
                  static_cast<int>(std::lround(look_.slide));
    move(x, y);
}

void ReaderInspirationCapsule::applyLook(Look look)
{
    look_ = look;
    placeAt(anchor_);
    update();
}

// Repeating the current state does nothing, with one exception: without `animate`, a running
// animation is cut short and its target applied at once.
void ReaderInspirationCapsule::setShown(bool shown, bool animate)
{
    if (shown == shown_ && (animate || motion_->state() != QAbstractAnimation::Running))
        return;
    shown_ = shown;
    // Hidden, touches reach the page below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (!shown)
        hovered_.reset();
    const Look target = shown ? Look{} : Look{0, kHiddenScale, kSlideFactor * kPillHeight};
    motion_->stop();
    // Drops the previous run's lambda, which holds an old start and target and would otherwise
    // write its own look on every step too.
    motion_->disconnect(this);
    if (!animate) {
        applyLook(target);
        return;
    }
    // Starting from the look on screen lets a hide interrupted halfway turn back without a jump.
    const Look from = look_;
    const QEasingCurve slide(shown ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    connect(motion_, &QVariantAnimation::valueChanged, this,
            [this, from, target, slide](const QVariant& value) {
                const double t = value.toDouble();
                // Converts the shared 220 ms clock into a 180 ms fade. At t = 0.5, 110 ms have
                // passed and the fade is at 110 / 180 = 0.61; it is done at t = 0.82 and min()
                // holds it there. The shrink does the same with 200 ms.
                const double fade = std::min(1.0, t * kHideMs / kFadeMs);
                const double shrink = std::min(1.0, t * kHideMs / kShrinkMs);
                applyLook({lerp(from.opacity, target.opacity, fade), lerp(from.scale, target.scale, shrink),
                           lerp(from.slide, target.slide, slide.valueForProgress(t))});
            });
    motion_->start();
}

void ReaderInspirationCapsule::paintEvent(QPaintEvent*)
{
    if (look_.opacity <= 0.001)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look_.opacity);
    const QRectF pill = pillRect();
    // Moving the origin to the pill's centre and back makes it shrink around its middle, not
    // towards the widget's corner.
    painter.translate(pill.center());
    painter.scale(look_.scale, look_.scale);
    painter.translate(-pill.center());

    const ReaderSkin& skin = options_.skin();
    const bool dark = skin.isDark();
    const double radius = pill.height() / 2;

    // A soft shadow: rings that widen and fade.
    painter.setPen(Qt::NoPen);
    // The rings lie on top of each other, so the shade builds up towards the pill. On a light skin
    // the alpha falls from 8 at 1.4 px out to 1 at 11.2 px, and the offset of 3 pushes the shadow
    // downwards.
    for (int i = 1; i <= 8; ++i) {
        const double grow = i * 1.4;
        painter.setBrush(QColor(0, 0, 0, dark ? 16 - i * 2 : 9 - i));
        painter.drawRoundedRect(pill.adjusted(-grow, -grow + 3, grow, grow + 3), radius + grow,
                                radius + grow);
    }

    const QColor fill = dark ? QColor(0x1F, 0x1F, 0x22) : blend(skin.background(), Qt::white, 0.7);
    painter.setBrush(fill);
    painter.setPen(QPen(withAlpha(skin.textColor(), dark ? 0.14 : 0.08), 1));
    painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const QColor ink = withAlpha(skin.textColor(), dark ? 0.88 : 0.8);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    for (const Segment s : {Segment::typography, Segment::writeNote, Segment::share}) {
        const QRectF box = segmentRect(s);
        if (hovered_ == s) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(skin.textColor(), 0.05));
            QPainterPath clip;
            clip.addRoundedRect(pill, radius, radius);
            // The clip keeps the highlight of the outer segments within the pill's round ends.
            // Restoring the painter removes it before the text is drawn.
            painter.save();
            painter.setClipPath(clip);
            painter.drawRect(box);
            painter.restore();
        }
        const QString label = segmentLabel(s);
        const double textWidth = metrics.horizontalAdvance(label);
        QRectF textBox(box.left() + kSegmentPadding, box.top(), textWidth, box.height());
        painter.setPen(ink);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, label);
        if (s == Segment::writeNote && hasNotes_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(readerAccentColor(options_));
            // Sits in the extra width segmentWidth() reserves after the label, with its centre 4
            // px above the middle of the line.
            painter.drawEllipse(
                QRectF(textBox.right() + kDotGap, box.center().y() - kDotSize / 2 - 4, kDotSize, kDotSize));
        }
        if (s != Segment::share) {
            painter.setPen(QPen(withAlpha(skin.textColor(), dark ? 0.18 : 0.12), 1));
            // The half pixel puts the 1 px separator on a single pixel column when the pill is at
            // full scale. It is 42 - 26 = 16 px high.
            const double x = std::round(box.right()) + 0.5;
            painter.drawLine(QPointF(x, box.top() + 13), QPointF(x, box.bottom() - 13));
        }
    }
}

void ReaderInspirationCapsule::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<Segment> over = segmentAt(event->position());
    // Repaints only when the pointer crosses into another segment or leaves them, not on each
    // move.
    if (over != hovered_) {
        hovered_ = over;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void ReaderInspirationCapsule::leaveEvent(QEvent* event)
{
    hovered_.reset();
    update();
    QWidget::leaveEvent(event);
}

void ReaderInspirationCapsule::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !shown_)
        return;
    // A release in the transparent shadow margin hits no segment and is dropped.
    const std::optional<Segment> segment = segmentAt(event->position());
    if (!segment)
        return;
    const std::function<void()>* action = nullptr;
    switch (*segment) {
    case Segment::typography:
        action = &actions_.typography;
        break;
    case Segment::writeNote:
        action = &actions_.writeNote;
        break;
    case Segment::share:
        action = &actions_.share;
        break;
    }
    if (action && *action)
        (*action)();
}
