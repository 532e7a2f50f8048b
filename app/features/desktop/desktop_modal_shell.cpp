#include "app/features/desktop/desktop_modal_shell.h"

#include "account/src/ui/vask_sheet_host.h"
#include "account/src/ui/vask_style.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/ui/line_icons.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

constexpr int kModalMinSide = 360;
constexpr int kModalMaxWidth = 960;
constexpr int kModalMaxHeight = 860;
constexpr int kModalWindowMargin = 48;
constexpr double kModalHeightShare = 0.86;
constexpr int kModalTransitionMs = 180;
constexpr qreal kModalStartScale = 0.97;
const QColor kModalLightFill = QColor::fromRgba(0xFFF7F7F8);
constexpr int kModalShadowBlur = 32;
constexpr int kModalShadowOffset = 12;
constexpr int kModalShadowLayers = 16;

bool modalThemeIsDark(const PaperThemeController& theme)
{
    return AppTheme::forPaperTheme(theme.current()).roles().dark;
}

// The widget an event for `receiver` concerns: the receiver, or the widget owning a shortcut.
QWidget* modalEventWidget(QObject* receiver)
{
    for (QObject* at = receiver; at != nullptr; at = at->parent())
        if (auto* widget = qobject_cast<QWidget*>(at))
            return widget;
    return nullptr;
}

} // namespace

QSize desktopModalFrameSize(QSize window, QSize preferred)
{
    const int maxWidth = std::clamp(window.width() - kModalWindowMargin, kModalMinSide, kModalMaxWidth);
    const int maxHeight =
        std::clamp(int(window.height() * kModalHeightShare), kModalMinSide, kModalMaxHeight);
    return {std::clamp(preferred.width(), kModalMinSide, maxWidth),
            std::clamp(preferred.height(), kModalMinSide, maxHeight)};
}

DesktopModalShell::DesktopModalShell(QWidget* window, QWidget* child, const QString& title, QSize preferred,
                                     PaperThemeController& theme)
    : QWidget(window)
    , window_(window)
    , theme_(theme)
    , preferred_(preferred)
    , answer_(this)
{
    setObjectName(u"desktopModalShell"_s);
    setAccessibleName(u"关闭弹窗"_s);
    setFocusPolicy(Qt::StrongFocus);

    frame_ = new QWidget(this);
    frame_->setObjectName(u"desktopModalFrame"_s);
    auto* column = new QVBoxLayout(frame_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setObjectName(u"desktopModalHeader"_s);
    header->setFixedHeight(kHeaderHeight - 1);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(8);
    title_ = new QLabel(title);
    title_->setObjectName(u"desktopModalTitle"_s);
    QFont titleFont = AppTheme::font();
    titleFont.setPixelSize(13); // 12.5 rounded: pixel sizes are whole
    titleFont.setWeight(QFont::Medium);
    title_->setFont(titleFont);
    row->addWidget(title_, 1);
    auto* close = new QToolButton;
    close->setObjectName(u"desktopModalClose"_s);
    close->setAutoRaise(true);
    close->setToolTip(u"关闭 (Esc)"_s);
    close->setAccessibleName(u"关闭 (Esc)"_s);
    close->setIconSize({17, 17});
    close->setMinimumSize(28, 28);
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &DesktopModalShell::closeFrame);
    closeButton_ = close;
    row->addWidget(close);
    column->addWidget(header);

    hairline_ = new QWidget;
    hairline_->setFixedHeight(1);
    hairline_->setAutoFillBackground(true);
    column->addWidget(hairline_);

    pages_ = new DesktopPageStack(child);
    column->addWidget(pages_, 1);

    applyTheme();
    connect(&theme_, &Notifier::changed, this, &DesktopModalShell::applyTheme);
    window->installEventFilter(this);
    qApp->installEventFilter(this);

    // Escape also while a field of the page has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &DesktopModalShell::goBack);

    place();
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
    animateTo(1);
}

DesktopModalShell::~DesktopModalShell()
{
    qApp->removeEventFilter(this);
}

QString DesktopModalShell::title() const
{
    return title_->text();
}

void DesktopModalShell::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, colors.muted);
    title_->setPalette(titlePalette);
    static_cast<QToolButton*>(closeButton_)->setIcon(lineIcon(LineIcon::Clear, colors.muted, 17));
    QPalette line = hairline_->palette();
    line.setColor(QPalette::Window, vaskFaded(colors.border, 0.65));
    hairline_->setPalette(line);
    update();
}

QRect DesktopModalShell::frameBox() const
{
    const QSize full = desktopModalFrameSize(size(), preferred_);
    const qreal scale = kModalStartScale + (1 - kModalStartScale) * shown_;
    const QSize scaled(qRound(full.width() * scale), qRound(full.height() * scale));
    return QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

void DesktopModalShell::place()
{
    if (window_)
        setGeometry(window_->rect());
    // The frame's content sits inside the 1 px border, clipped to its corners.
    const QRect inner = frameBox().adjusted(1, 1, -1, -1);
    frame_->setGeometry(inner);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(inner.size())), kRadius - 1, kRadius - 1);
    frame_->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    update();
}

void DesktopModalShell::animateTo(qreal end)
{
    if (animation_ == nullptr) {
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(kModalTransitionMs);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            shown_ = value.toReal();
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(frame_->graphicsEffect()))
                effect->setOpacity(shown_);
            place();
        });
        connect(animation_, &QVariantAnimation::finished, this, [this] {
            if (closing_) {
                answer_.give(true);
                deleteLater();
                return;
            }
            frame_->setGraphicsEffect(nullptr);
        });
    }
    auto* effect = new QGraphicsOpacityEffect(frame_);
    effect->setOpacity(shown_);
    frame_->setGraphicsEffect(effect);
    animation_->stop();
    animation_->setStartValue(shown_);
    animation_->setEndValue(end);
    animation_->setEasingCurve(end > shown_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    animation_->start();
}

void DesktopModalShell::closeFrame()
{
    if (closing_)
        return;
    closing_ = true;
    animateTo(0);
}

void DesktopModalShell::goBack()
{
    if (closing_)
        return;
    if (!pages_->pop())
        closeFrame();
}

bool DesktopModalShell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize) {
        place();
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::Shortcut && type != QEvent::ShortcutOverride && type != QEvent::FocusIn)
        return false;
    if (closing_)
        return false;
    QWidget* target = modalEventWidget(watched);
    if (target == nullptr || target->window() != window() || target == this || isAncestorOf(target))
        return false;
    // Another frame over the same window keeps its own input.
    for (QWidget* at = target; at != nullptr; at = at->parentWidget())
        if (qobject_cast<DesktopModalShell*>(at) != nullptr)
            return false;
    // A sheet opened over the frame keeps its own input.
    if (VaskSheetHost::topmost(window()) != nullptr)
        return false;
    if (type == QEvent::FocusIn) {
        setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void DesktopModalShell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = modalThemeIsDark(theme_);
    const PaperThemeData& colors = paperThemeData(theme_.current());
    painter.fillRect(rect(), QColor(0, 0, 0, qRound((dark ? 0.52 : 0.32) * 255 * shown_)));

    const QRectF box = QRectF(frameBox()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shadow: layers growing out to the blur's reach, together about the shadow's opacity.
    const double shadowOpacity = (dark ? 0.45 : 0.16) * shown_;
    const double layerAlpha = 1 - std::pow(1 - shadowOpacity, 1.0 / kModalShadowLayers);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(layerAlpha * 255)));
    for (int layer = kModalShadowLayers; layer >= 1; --layer) {
        const qreal spread = kModalShadowBlur / 2.0 * layer / kModalShadowLayers;
        const QRectF shade = box.translated(0, kModalShadowOffset).adjusted(-spread, -spread, spread, spread);
        painter.drawRoundedRect(shade, kRadius + spread, kRadius + spread);
    }

    QColor fill = dark ? colors.surface : kModalLightFill;
    QColor border = vaskFaded(colors.border, 0.9);
    fill.setAlphaF(float(shown_));
    border.setAlphaF(float(border.alphaF() * shown_));
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, kRadius, kRadius);
}

void DesktopModalShell::mousePressEvent(QMouseEvent* event)
{
    if (!frameBox().contains(event->position().toPoint()))
        closeFrame();
    event->accept();
}

void DesktopModalShell::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        goBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> showDesktopModal(QWidget* context, QWidget* child, QString title, QSize preferred,
                               PaperThemeController& theme)
{
    QWidget* window = context != nullptr ? context->window() : nullptr;
    if (window == nullptr) {
        delete child;
        co_return;
    }
    auto* shell = new DesktopModalShell(window, child, title, preferred, theme);
    QCoro::Task<std::optional<bool>> closing = shell->answer().wait();
    co_await std::move(closing);
}
