/*
 * Shows one message at a time with an optional action, and hides it when the time is up, the
 * action is pressed or dismiss is called. Each showMessage first clears the previous message with
 * its timer and callback, then starts a new timer on the given clock. All ways of closing meet in
 * hideBar, which also drops the callback, so an action runs at most once.
 */
#include "app/features/reader/reader_snack_bar.h"

#include "account/src/utils/clock.h"
#include "app/core/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kSnackBarColor = 0xF0323232;
constexpr int kSnackBarMaxWidth = 480;
constexpr int kSnackBarSideMargin = 16;
constexpr int kSnackBarHeight = 48;

} // namespace

ReaderSnackBar::ReaderSnackBar(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , clock_(clock)
    , label_(new QLabel(this))
    , action_(new QPushButton(this))
{
    setObjectName(u"readerSnackBar"_s);
    // The corners outside the rounded rectangle stay unpainted and let the reader show through.
    setAttribute(Qt::WA_NoSystemBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(8);
    QFont font = AppTheme::font();
    font.setPixelSize(14);
    label_->setFont(font);
    label_->setStyleSheet(u"color: #FFFFFF; background: transparent;"_s);
    row->addWidget(label_, 1);
    font.setWeight(QFont::DemiBold);
    action_->setFont(font);
    action_->setFlat(true);
    action_->setCursor(Qt::PointingHandCursor);
    row->addWidget(action_);
    connect(action_, &QPushButton::clicked, this, &ReaderSnackBar::runAction);
    hide();
}

ReaderSnackBar::~ReaderSnackBar() = default;

void ReaderSnackBar::showMessage(const QString& text, const QString& actionLabel, QColor accent,
                                 std::function<void()> action, std::chrono::milliseconds duration)
{
    // The bar on screen goes first; the new one takes its place.
    dismiss();
    label_->setText(text);
    action_->setText(actionLabel);
    action_->setStyleSheet(
        u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 10px; }"_s.arg(
            accent.name(QColor::HexRgb)));
    action_->setVisible(!actionLabel.isEmpty());
    onAction_ = std::move(action);
    show();
    raise();
    // The spent timer is released by the next show: a timer must not be destroyed in its own
    // callback.
    hideTimer_ = clock_.startTimer(duration, [this] { hideBar(); });
}

void ReaderSnackBar::dismiss()
{
    hideTimer_.reset();
    hideBar();
}

// Leaves the timer alone, since the timer's own callback calls this.
void ReaderSnackBar::hideBar()
{
    hide();
    onAction_ = nullptr;
}

QString ReaderSnackBar::text() const
{
    return label_->text();
}

void ReaderSnackBar::placeIn(const QSize& area, int bottomGap)
{
    // An area 800 wide gives 480 at x 160; one 400 wide gives 368 at x 16.
    const int width = std::min(kSnackBarMaxWidth, area.width() - 2 * kSnackBarSideMargin);
    setGeometry((area.width() - width) / 2, area.height() - bottomGap - kSnackBarHeight, width,
                kSnackBarHeight);
}

void ReaderSnackBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // fromRgba keeps the colour's alpha of 0xF0, which the plain QRgb constructor would ignore.
    painter.setBrush(QColor::fromRgba(kSnackBarColor));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void ReaderSnackBar::runAction()
{
    // Moved out first because hideBar clears the member. Running it last lets the action show a
    // new message that stays up.
    std::function<void()> action = std::move(onAction_);
    hideBar();
    if (action)
        action();
}
