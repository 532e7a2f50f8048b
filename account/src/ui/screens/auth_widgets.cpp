/*
 * Provides the building blocks of the sign-in and reset screens: text that follows the theme, an
 * input field, buttons and the page that frames them. Colours come from the style of the window a
 * widget stands in; the painted widgets look them up on each paint, while AuthText and AuthField
 * store theirs and take them again on show and on a palette change. A field keeps its state in an
 * inner box, which draws border, fill and glyph around a frameless QLineEdit. The page hands out
 * an empty column for the screen to fill.
 */
#include "account/src/ui/screens/auth_widgets.h"

#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

constexpr int kAuthColumnWidth = 420;
constexpr int kAuthFieldHeight = 52;
constexpr qreal kAuthFieldRadius = 14;
constexpr qreal kAuthButtonRadius = 14;

QColor authInkColor(AuthInk ink, const QWidget* widget)
{
    const VaskStyle style = VaskStyle::of(widget);
    switch (ink) {
    case AuthInk::Strong:
        return style.onSurface;
    case AuthInk::Secondary:
        return style.onSurfaceVariant;
    case AuthInk::Error:
        return style.error;
    case AuthInk::Primary:
        return style.primary;
    }
    // Reached only for a value outside the enum.
    return style.onSurface;
}

QFont authFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    // Asks for the style without a widget, so constructors can use the font before they stand in a
    // window.
    return vaskPixelFont(VaskStyle::of(nullptr).body(), pixels, weight);
}

} // namespace

// The base class needs a colour before this object can be asked for its window, so the first one
// comes from the parent, which may be null. showEvent() takes it again once the text stands in its
// place.
AuthText::AuthText(QString text, QFont font, AuthInk ink, QWidget* parent)
    : VaskText(std::move(text), std::move(font), authInkColor(ink, parent), 0, parent)
    , ink_(ink)
{}

void AuthText::changeEvent(QEvent* event)
{
    VaskText::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        takeColor();
}

void AuthText::showEvent(QShowEvent* event)
{
    VaskText::showEvent(event);
    takeColor();
}

void AuthText::takeColor()
{
    setColor(authInkColor(ink_, this));
}

// The rounded box of a field: drawn in the subtle fill with a border that shows focus and error.
class AuthField::Box : public QWidget {
public:
    Box(VaskGlyph glyph, QWidget* parent)
        : QWidget(parent)
        , glyph_(glyph)
    {
        setFixedHeight(kAuthFieldHeight);
    }

    // AuthField writes these three flags directly and has to call update() after each change, as
    // the box does not notice by itself.
    bool focused = false;
    bool failed = false;
    bool editable = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VaskStyle style = VaskStyle::of(this);
        const TovaniAccountTheme theme = vaskAccountTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // 0.75 is half of the widest border, 1.5, so the stroke stays inside the widget.
        const QRectF area = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        // Only a failed field gets the subtle fill, others the surface colour; a read-only field
        // then fades whichever was chosen.
        QColor fill = failed ? theme.subtleFill(style.dark) : style.surface;
        if (!editable)
            fill = vaskFaded(fill, 0.6);
        QColor border = theme.softBorder(style.dark);
        qreal width = 1.2;
        // An error wins over focus, here for the border and below for the glyph, so a focused
        // field with an error stays in the error colour.
        if (failed) {
            border = style.error;
            width = 1.5;
        } else if (focused) {
            border = style.primary;
            width = 1.5;
        }
        QPainterPath shape;
        shape.addRoundedRect(area, kAuthFieldRadius, kAuthFieldRadius);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(border, width));
        painter.drawPath(shape);
        const QColor glyphColor = failed ? style.error : focused ? style.primary : style.onSurfaceVariant;
        // The glyph spans x 14 to 34, and the row's left margin of 44 leaves 10 px before the
        // text. With a height of 52 its top is (52 - 20) / 2 = 16.
        drawVaskGlyph(painter, glyph_, QRectF(14, (height() - 20) / 2.0, 20, 20), glyphColor);
    }

private:
    VaskGlyph glyph_;
};

AuthField::AuthField(const QString& label, VaskGlyph glyph, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = new AuthText(label, authFont(13, QFont::Medium), AuthInk::Secondary, this);
    // A hidden caption takes no room in the layout, so a field without a label starts with its
    // box.
    caption->setVisible(!label.isEmpty());
    column->addWidget(caption);

    box_ = new Box(glyph, this);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(44, 0, 8, 0);
    row->setSpacing(4);
    input_ = new QLineEdit(box_);
    input_->setAccessibleName(label);
    // The label 密码, for example, gives the placeholder 输入密码.
    input_->setPlaceholderText(u"输入"_s + label);
    input_->setFrame(false);
    input_->setFont(authFont(15));
    // Drawn by the box: the app's style sheet must not frame the text a second time.
    // A hidden password shows "•" per character.
    input_->setStyleSheet(
        u"QLineEdit { background: transparent; border: none; padding: 0; lineedit-password-character: 8226; }"_s);
    // The input holds the focus but the box draws it, so eventFilter() passes the changes on.
    input_->installEventFilter(this);
    // The stretch of 1 gives the input the free width and keeps controls from addTrailing() at the
    // end.
    row->addWidget(input_, 1);
    column->addWidget(box_);

    errorText_ = new AuthText(QString(), authFont(12), AuthInk::Error, this);
    // While hidden the error line takes no height, so the field grows when setError() shows it.
    errorText_->hide();
    column->addWidget(errorText_);
}

QString AuthField::text() const
{
    return input_->text();
}

void AuthField::setText(const QString& text)
{
    input_->setText(text);
}

// Whether the optional holds a value decides, not its text: an empty string still marks the field
// as failed, and only nullopt clears it.
void AuthField::setError(std::optional<QString> error)
{
    error_ = std::move(error);
    errorText_->setText(error_.value_or(QString()));
    errorText_->setVisible(error_.has_value());
    box_->failed = error_.has_value();
    box_->update();
}

// Affects the input alone: trailing controls stay usable, and setText() still changes the text.
void AuthField::setEditable(bool editable)
{
    input_->setReadOnly(!editable);
    input_->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    box_->editable = editable;
    box_->update();
}

// A field starts with its text readable while AuthEyeButton starts checked, meaning hidden. A
// screen that pairs them has to call this to bring them into step, as neither class knows the
// other.
void AuthField::setConcealed(bool concealed)
{
    input_->setEchoMode(concealed ? QLineEdit::Password : QLineEdit::Normal);
}

void AuthField::addTrailing(QWidget* control)
{
    // The box becomes the control's parent and so its owner. Several controls line up in the order
    // they were added.
    control->setParent(box_);
    static_cast<QHBoxLayout*>(box_->layout())->addWidget(control, 0, Qt::AlignVCenter);
}

void AuthField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // restyle() changes the palette of the child input; that change is reported to the input and
    // not to this widget, so the handler does not call itself again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void AuthField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restyle();
}

void AuthField::restyle()
{
    const VaskStyle style = VaskStyle::of(this);
    // Starting from the present palette keeps the roles not named here. The four set below no
    // longer follow the parent's palette, which is why a theme switch needs this call.
    QPalette colours = input_->palette();
    colours.setColor(QPalette::Text, style.onSurface);
    colours.setColor(QPalette::PlaceholderText, vaskAccountTheme().textTertiary(style.dark));
    colours.setColor(QPalette::Highlight, style.primary);
    colours.setColor(QPalette::HighlightedText, style.onPrimary);
    input_->setPalette(colours);
}

bool AuthField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == input_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        box_->focused = event->type() == QEvent::FocusIn;
        box_->update();
    }
    // The filter only watches: the base class lets the event go on to the input, which still
    // handles its own focus.
    return QWidget::eventFilter(watched, event);
}

AuthEyeButton::AuthEyeButton(QWidget* parent)
    : HoverButton(parent)
{
    // This must come before setChecked(), which has no effect on a button that is not checkable.
    setCheckable(true);
    setChecked(true);
    setCursor(Qt::PointingHandCursor);
    // The keyboard can reach the eye, while a click leaves the focus in the input.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    setAccessibleName(u"显示或隐藏密码"_s);
}

void AuthEyeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor ink = VaskStyle::of(this).onSurfaceVariant;
    if (isHovered()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vaskFaded(ink, 0.10));
        painter.drawEllipse(rect());
    }
    // Checked: the text is hidden, so the eye is crossed out.
    drawVaskGlyph(painter, isChecked() ? VaskGlyph::EyeOff : VaskGlyph::Eye,
                  QRectF(QPointF(6, 6), QSizeF(20, 20)), ink);
}

AuthActionButton::AuthActionButton(const QString& label, QWidget* parent)
    : HoverButton(parent)
    , spin_(new QVariantAnimation(this))
{
    setText(label);
    setFont(authFont(16, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    // The animation is only connected here; setBusy() starts and stops it, so an idle button does
    // not keep repainting.
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AuthActionButton::setBusy(bool busy)
{
    busy_ = busy;
    // As the enabled state follows busy directly, setBusy(false) enables a button that was
    // disabled for another reason as well.
    setEnabled(!busy);
    if (busy)
        spin_->start();
    else
        spin_->stop();
    update();
}

void AuthActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kAuthButtonRadius, kAuthButtonRadius);
    painter.fillPath(shape, isEnabled() ? style.primary : vaskFaded(style.primary, 0.4));
    if (isEnabled() && (isDown() || isHovered()))
        painter.fillPath(shape, vaskFaded(Qt::white, isDown() ? 0.16 : 0.08));
    if (hasFocus() && isEnabled()) {
        painter.setPen(QPen(vaskFaded(Qt::white, 0.6), 2));
        // The radius shrinks by the same 2 px as the rectangle, from 14 to 12, which keeps the
        // focus ring parallel to the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), kAuthButtonRadius - 2,
                                kAuthButtonRadius - 2);
    }
    if (busy_) {
        // A 20 px ring with a quarter gap, turning.
        const QRectF ring(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Negated because positive angles run counter-clockwise: at 180 the start is -2880, nine
        // o'clock, reached by turning clockwise.
        const int start = static_cast<int>(-spin_->currentValue().toDouble() * 16);
        painter.drawArc(ring, start, 270 * 16);
        return;
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

AuthBackButton::AuthBackButton(QWidget* parent)
    : HoverButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    setAccessibleName(u"返回"_s);
}

void AuthBackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = VaskStyle::of(this).onSurface;
    if (isHovered() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(vaskFaded(ink, isDown() ? 0.16 : 0.10));
        painter.drawEllipse(rect());
    }
    // Centred in the 40 px target: (40 - 20) / 2 = 10.
    drawVaskGlyph(painter, VaskGlyph::Back, QRectF(10, 10, 20, 20), ink);
}

AuthPage::AuthPage(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 0);
    outer->setSpacing(0);
    // The transparent top bar: only the back control.
    auto* bar = new QHBoxLayout;
    back_ = new AuthBackButton(this);
    back_->setObjectName(u"authBack"_s);
    bar->addWidget(back_);
    bar->addStretch();
    // The bar lies outside the scroll area, so the back control stays in reach while the content
    // scrolls.
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's size. Without this it would keep its own width and, with
    // the horizontal bar off, could be cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(12, 16, 12, 32);
    auto* content = new QWidget(holder);
    content->setMaximumWidth(kAuthColumnWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    heading_ = new AuthText(QString(), authFont(26, QFont::Bold), AuthInk::Strong, content);
    heading_->setObjectName(u"authHeading"_s);
    column->addWidget(heading_);
    subheading_ = new AuthText(QString(), authFont(14), AuthInk::Secondary, content);
    subheading_->setObjectName(u"authSubheading"_s);
    column->addWidget(subheading_);
    column->addSpacing(24);
    // It has no layout yet; whoever fills it through column() installs one.
    column_ = new QWidget(content);
    column->addWidget(column_);
    // Takes the spare height, so headings and fields stay together at the top of a tall window.
    column->addStretch();
    // The content grows first, up to its maximum, and the two stretches share what is left: of 752
    // px between the margins it takes 420 and each side gets 166.
    centring->addStretch();
    centring->addWidget(content, 1);
    centring->addStretch();
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
}

void AuthPage::setHeading(const QString& heading, const QString& subheading)
{
    heading_->setText(heading);
    subheading_->setText(subheading);
}

void AuthPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}
