/*
 * Draws the two widgets that stand in for the reader's page: a cover while it loads and a message
 * view when it cannot be shown. Both take their colours from the ReaderOptions last given to them.
 * The cover is driven by its show and hide events: showing starts a delay, the delay starts an
 * animation, and each animation value asks for a repaint. The message view turns button clicks
 * into signals and leaves the acting on them to whoever connects.
 */
#include "app/features/reader/reader_screen_layers.h"

#include "app/core/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRingSize = 26;
constexpr int kTurnMs = 900;
constexpr int kRingDelayMs = 300;

// The given alpha replaces the colour's own: red 10, green 20, blue 30 at 0.08 becomes rgba(10,
// 20, 30, 0.08).
QString cssColor(const QColor& color, double alpha)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

} // namespace

ReaderLoadingCover::ReaderLoadingCover(QWidget* parent)
    : QWidget(parent)
    , ringDelay_(new QTimer(this))
    , spin_(new QVariantAnimation(this))
{
    setObjectName(u"readerLoadingCover"_s);
    // Qt does not erase an opaque widget first, so paintEvent must fill the whole rectangle or
    // stale pixels stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ringDelay_->setSingleShot(true);
    ringDelay_->setInterval(kRingDelayMs);
    connect(ringDelay_, &QTimer::timeout, this, [this] {
        ringShown_ = true;
        spin_->start();
    });
    // 0 and 360 degrees look alike, so the endless loop has no visible jump between turns.
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(kTurnMs);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
}

void ReaderLoadingCover::setOptions(const ReaderOptions& options)
{
    options_ = options;
    update();
}

void ReaderLoadingCover::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Without this reset, a cover shown a second time would draw its old ring, standing still,
    // during the delay.
    ringShown_ = false;
    ringDelay_->start();
}

void ReaderLoadingCover::hideEvent(QHideEvent* event)
{
    // A cover hidden within the delay never starts the animation; one hidden later stops asking
    // for repaints.
    ringDelay_->stop();
    spin_->stop();
    QWidget::hideEvent(event);
}

void ReaderLoadingCover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ReaderSkin& skin = options_.skin();
    painter.fillRect(rect(), skin.background());
    if (!ringShown_)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the ring: in a cover of 400 by 300 its top left corner is at (187, 137).
    const QRectF ring(width() / 2.0 - kRingSize / 2.0, height() / 2.0 - kRingSize / 2.0, kRingSize,
                      kRingSize);
    QColor track = skin.textColor();
    track.setAlphaF(0.12F);
    painter.setPen(QPen(track, 2.5));
    painter.drawEllipse(ring);
    // The arc spans 100 degrees. At angle_ 90 it starts at -1440 sixteenths, six o'clock, and runs
    // counter-clockwise to just past three o'clock.
    QPen arc(skin.textColor(), 2.5, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts sixteenths of a degree, counter-clockwise; the arc turns clockwise.
    painter.drawArc(ring, static_cast<int>(-angle_ * 16), 100 * 16);
}

// ---------------------------------------------------------------------------------------------

ReaderErrorView::ReaderErrorView(QWidget* parent)
    : QWidget(parent)
    , text_(new QLabel(this))
    , back_(new QPushButton(u"返回"_s, this))
    , retry_(new QPushButton(u"重试"_s, this))
{
    setObjectName(u"readerErrorView"_s);
    setAttribute(Qt::WA_OpaquePaintEvent);
    text_->setObjectName(u"readerErrorText"_s);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont textFont = AppTheme::font();
    textFont.setPixelSize(14);
    text_->setFont(textFont);

    back_->setObjectName(u"readerErrorBack"_s);
    retry_->setObjectName(u"readerErrorRetry"_s);
    QFont buttonFont = AppTheme::font();
    buttonFont.setPixelSize(14);
    buttonFont.setWeight(QFont::Medium);
    for (QAbstractButton* button : {retry_, back_}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(buttonFont);
    }
    // Hidden explicitly, so that showing the view does not show this button with it;
    // setRetryVisible brings it back.
    retry_->hide();
    connect(back_, &QAbstractButton::clicked, this, &ReaderErrorView::backRequested);
    connect(retry_, &QAbstractButton::clicked, this, &ReaderErrorView::retryRequested);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    // Equal stretches keep the buttons centred, and a lone one too, since a hidden button takes no
    // room in the layout.
    buttons->addStretch(1);
    buttons->addWidget(retry_);
    buttons->addWidget(back_);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 32, 48, 32);
    layout->setSpacing(14);
    layout->addStretch(1);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    layout->addStretch(1);
    restyle();
}

void ReaderErrorView::setMessage(const QString& message)
{
    message_ = message;
    text_->setText(message);
}

void ReaderErrorView::setOptions(const ReaderOptions& options)
{
    options_ = options;
    restyle();
    // restyle reaches only the children; the background is painted by hand and needs its own
    // repaint.
    update();
}

void ReaderErrorView::setBackVisible(bool visible)
{
    back_->setVisible(visible);
}

void ReaderErrorView::setRetryVisible(bool visible)
{
    retry_->setVisible(visible);
}

void ReaderErrorView::restyle()
{
    const ReaderSkin& skin = options_.skin();
    const QColor ink = skin.textColor();
    const QColor accent = readerAccentColor(skin.isDark());
    text_->setStyleSheet(u"QLabel { color: %1; background: transparent; }"_s.arg(cssColor(ink, 1.0)));
    const QString buttonStyle =
        u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 16px;"
        u" border-radius: 8px; }"
        u"QPushButton:hover { background: %2; }"_s.arg(cssColor(accent, 1.0), cssColor(accent, 0.08));
    back_->setStyleSheet(buttonStyle);
    retry_->setStyleSheet(buttonStyle);
}

void ReaderErrorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), options_.skin().background());
}
