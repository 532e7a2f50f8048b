/*
 * Builds the sign-in screen that a clip lays over its window. The constructor stacks a button row,
 * the web view it is handed and a hint box, covers the window with them and slides into place. The
 * view is moved in as it is, so the page the clip was reading is the one the user signs in on.
 * Both buttons only emit signals, and the listener decides what closing or reloading does. An
 * event filter on the window keeps the panel at full size afterwards.
 */
#include "app/features/inbox/clip/clip_login_panel.h"

#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_text.h"
#include "app/ui/line_icons.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

const QColor kClipPanelAccent = QColor::fromRgba(0xFFC33E2B);
const QColor kClipPanelInk = QColor::fromRgba(0xFF1A1A1A);

QFont clipPanelFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A round "i", 18 px.
QPixmap clipInfoGlyph(const QColor& color, qreal ratio)
{
    // Sized in device pixels, while the drawing below stays in 18 × 18 logical units thanks to the
    // ratio set next: at ratio 2 the pixmap has 36 × 36 pixels.
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the strokes go on.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6));
    painter.drawEllipse(QRectF(1.5, 1.5, 15, 15));
    // The round cap turns the single point drawn below into a dot 1.8 px wide.
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9, 8), QPointF(9, 12.5));
    painter.drawPoint(QPointF(9, 5.4));
    return pixmap;
}

} // namespace

ClipLoginPanel::ClipLoginPanel(QWidget& window, QWebEngineView& view, const QString& title,
                               const QString& hint)
    : QWidget(&window)
{
    setObjectName(u"clipLoginPanel"_s);
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout();
    top->setContentsMargins(8, 6, 8, 6);
    top->setSpacing(4);
    auto* close = new VaskCloseButton(kClipPanelInk, this);
    close->setObjectName(u"clipLoginClose"_s);
    close->setToolTip(u"关闭"_s);
    close->setAccessibleName(u"关闭"_s);
    connect(close, &QAbstractButton::clicked, this, &ClipLoginPanel::closeRequested);
    top->addWidget(close);
    auto* heading = new VaskText(title, clipPanelFont(16, QFont::DemiBold), kClipPanelInk, 1, this);
    heading->setObjectName(u"clipLoginTitle"_s);
    top->addWidget(heading, 1, Qt::AlignVCenter);
    auto* reload = new QToolButton(this);
    reload->setObjectName(u"clipLoginReload"_s);
    reload->setToolTip(u"刷新页面"_s);
    reload->setAccessibleName(u"刷新页面"_s);
    reload->setIcon(lineIcon(LineIcon::Sync, kClipPanelInk, 20));
    reload->setIconSize(QSize(20, 20));
    reload->setAutoRaise(true);
    reload->setFixedSize(40, 40);
    reload->setCursor(Qt::PointingHandCursor);
    connect(reload, &QToolButton::clicked, this, &ClipLoginPanel::reloadRequested);
    top->addWidget(reload);
    column->addLayout(top);

    // The page itself, now in sight and taking input.
    view.setParent(this);
    // Undoes the two settings ClipView made while the view was hidden; without this the user could
    // neither click nor type in the page.
    view.setAttribute(Qt::WA_TransparentForMouseEvents, false);
    view.setFocusPolicy(Qt::StrongFocus);
    // The layout replaces the off-screen geometry, and stretch 1 gives the page the height left by
    // the row and the hint.
    column->addWidget(&view, 1);
    // Changing a widget's parent hides it, so it must be shown again.
    view.show();

    auto* hintBox = new QWidget(this);
    hintBox->setObjectName(u"clipLoginHint"_s);
    // The colour is kClipPanelAccent in decimal (C3 3E 2B is 195, 62, 43); change both together.
    // The name selector keeps the style off the child widgets.
    hintBox->setStyleSheet(u"#clipLoginHint { background: rgba(195, 62, 43, 20); border-radius: 10px; }"_s);
    auto* hintRow = new QHBoxLayout(hintBox);
    hintRow->setContentsMargins(12, 10, 12, 10);
    hintRow->setSpacing(8);
    auto* info = new QLabel(hintBox);
    info->setPixmap(clipInfoGlyph(kClipPanelAccent, info->devicePixelRatioF()));
    hintRow->addWidget(info, 0, Qt::AlignTop);
    auto* hintText = new VaskText(hint, clipPanelFont(13), kClipPanelAccent, 0, hintBox);
    hintRow->addWidget(hintText, 1);
    auto* hintMargin = new QHBoxLayout();
    hintMargin->setContentsMargins(12, 10, 12, 14);
    hintMargin->addWidget(hintBox);
    column->addLayout(hintMargin);

    // A child without a layout in its parent does not follow the parent's size, so the panel
    // watches the window's resize events itself.
    window.installEventFilter(this);
    const QRect full = window.rect();
    setGeometry(full);
    raise();
    show();
    view.setFocus();
    // Rises into place.
    auto* rise = new QPropertyAnimation(this, "pos", this);
    rise->setDuration(200);
    rise->setEasingCurve(QEasingCurve::OutCubic);
    // Starts 48 px down, or an eighth of the height in a window lower than 384 px: 240 px high
    // gives 30.
    rise->setStartValue(QPoint(0, qMin(48, full.height() / 8)));
    rise->setEndValue(QPoint(0, 0));
    rise->start(QAbstractAnimation::DeleteWhenStopped);
}

bool ClipLoginPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(static_cast<QWidget*>(watched)->rect());
    return QWidget::eventFilter(watched, event);
}

void ClipLoginPanel::paintEvent(QPaintEvent*)
{
    // Automatic background filling is off, so this white is what hides the window's content behind
    // the row and the margins.
    QPainter(this).fillRect(rect(), Qt::white);
}
