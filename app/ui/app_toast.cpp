#include "app/ui/app_toast.h"

#include "account/src/ui/vask_sheet_host.h"
#include "account/src/utils/clock.h"
#include "app/core/theme/app_theme.h"
#include "app/ui/line_icons.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kCapsuleColor = 0xE61E1E1E;
constexpr int kRadius = 22;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 10;
constexpr int kIconSize = 16;
constexpr int kGap = 8;
// Room around the capsule for its shadow (blur 16, 4 down).
constexpr int kShadowRoom = 20;
// Between the capsule and the window's edge it stands at.
constexpr int kEdgeClearance = 24;
// How far the capsule rises into place as it fades in.
constexpr int kRise = 12;
constexpr int kSideClearance = 24;
constexpr int kEntranceMs = 160;

QFont toastFont()
{
    QFont font = AppTheme::font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    font.setUnderline(false);
    return font;
}

void paintCheckCircle(QPainter& painter, const QRectF& box)
{
    QPen pen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.adjusted(1.3, 1.3, -1.3, -1.3));
    const double s = box.width() / 16.0;
    QPainterPath check;
    check.moveTo(box.left() + 4.8 * s, box.top() + 8.3 * s);
    check.lineTo(box.left() + 7.0 * s, box.top() + 10.5 * s);
    check.lineTo(box.left() + 11.2 * s, box.top() + 5.9 * s);
    painter.drawPath(check);
}

// The capsule: a child of the window that paints its shadow, icon and text, and lets every
// pointer event through to what lies below.
class ToastCapsule final : public QWidget {
public:
    ToastCapsule(QWidget* window, const QString& text, const ToastOptions& options)
        : QWidget(window)
        , text_(text)
        , options_(options)
    {
        setObjectName(u"appToast"_s);
        // Read out by assistive technology, which a painted text is not.
        setAccessibleName(text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setFont(toastFont());
        window->installEventFilter(this);
        place();

        auto* entrance = new QVariantAnimation(this);
        entrance->setStartValue(0.0);
        entrance->setEndValue(1.0);
        entrance->setDuration(kEntranceMs);
        entrance->setEasingCurve(QEasingCurve::OutCubic);
        connect(entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            progress_ = value.toDouble();
            update();
        });
        entrance->start(QAbstractAnimation::DeleteWhenStopped);
    }

    QString text() const { return text_; }
    // Where the capsule itself sits, in window coordinates.
    QRect capsuleGeometry() const
    {
        return geometry().adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(progress_);
        const QRectF capsule = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
        painter.translate(0, (atTop_ ? -kRise : kRise) * (1.0 - progress_));
        const double radius = std::min<double>(kRadius, capsule.height() / 2);
        paintShadow(painter, capsule, radius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kCapsuleColor));
        painter.drawRoundedRect(capsule, radius, radius);

        const QRectF content = capsule.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
        const QRectF icon(content.left(), content.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
        if (options_.icon.isNull())
            paintCheckCircle(painter, icon);
        else
            options_.icon.paint(&painter, icon.toRect());
        painter.setPen(Qt::white);
        painter.drawText(content.adjusted(kIconSize + kGap, 0, 0, 0), Qt::AlignVCenter | Qt::TextWordWrap,
                         text_);
    }

private:
    // Black at 25 % in layers that fade out over the 16 px of blur, 4 px down.
    static void paintShadow(QPainter& painter, const QRectF& capsule, double radius)
    {
        constexpr int kLayers = 8;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 9));
        const QRectF base = capsule.translated(0, 4);
        for (int layer = kLayers; layer >= 1; --layer) {
            const double spread = layer;
            painter.drawRoundedRect(base.adjusted(-spread, -spread, spread, spread), radius + spread,
                                    radius + spread);
        }
    }

    void place()
    {
        const QWidget* window = parentWidget();
        const QFontMetrics metrics(font());
        const int textRoom =
            std::max(40, window->width() - 2 * kSideClearance - 2 * kPaddingX - kIconSize - kGap);
        const QRect textBox = metrics.boundingRect(QRect(0, 0, textRoom, 10'000), Qt::TextWordWrap, text_);
        const QSize capsule(kPaddingX + kIconSize + kGap + textBox.width() + kPaddingX,
                            kPaddingY + std::max(kIconSize, textBox.height()) + kPaddingY);

        const QRect area = window->rect();
        const int x = (area.width() - capsule.width()) / 2;
        const QRect bottom(QPoint(x, area.height() - kEdgeClearance - capsule.height()), capsule);
        const QRect top(QPoint(x, kEdgeClearance), capsule);
        // A sheet open over the window is what the user is looking at: the toast keeps off its panel.
        const QRect sheet = openSheetPanel(window);
        atTop_ = sheet.intersects(bottom) && !sheet.intersects(top);
        const QRect target = atTop_ ? top : bottom;
        setGeometry(target.adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom));
    }

public:
    bool showsCheckMark() const { return options_.icon.isNull(); }

private:
    // The panel of the sheet open on top of `window`, in window coordinates; empty without one.
    static QRect openSheetPanel(const QWidget* window)
    {
        const VaskSheetHost* host = VaskSheetHost::topmost(window);
        if (host == nullptr || !host->isVisible() || host->panel() == nullptr)
            return {};
        const QWidget* panel = host->panel();
        return QRect(panel->mapTo(window, QPoint(0, 0)), panel->size());
    }

    QString text_;
    ToastOptions options_;
    double progress_ = 0.0;
    bool atTop_ = false;
};

} // namespace

std::chrono::milliseconds toastReadingTime(const QString& text)
{
    // About five characters a second, on top of the time to notice the capsule.
    const auto time = std::chrono::milliseconds(1500 + 200 * text.size());
    return std::clamp(time, std::chrono::milliseconds(4000), std::chrono::milliseconds(12000));
}

ToastOptions failureToastOptions(ToastOptions options)
{
    options.icon = lineIcon(LineIcon::Info, Qt::white, kIconSize);
    return options;
}

AppToast::AppToast(Clock& clock)
    : clock_(clock)
{}

AppToast::~AppToast()
{
    hideTimer_.reset();
    hide();
}

bool AppToast::visibleToastShowsCheckMark() const
{
    // Only capsules are ever held there.
    return visible_ && static_cast<const ToastCapsule*>(visible_.data())->showsCheckMark();
}

void AppToast::show(QWidget* context, const QString& text, ToastOptions options)
{
    hideTimer_.reset();
    hide();
    QWidget* window = context != nullptr ? context->window() : nullptr;
    if (window == nullptr)
        return;

    auto* capsule = new ToastCapsule(window, text, options);
    capsule->show();
    capsule->raise();
    visible_ = capsule;
    // The spent timer is released by the next show: a timer must not be destroyed in its own callback.
    hideTimer_ = clock_.startTimer(options.duration, [this] { hide(); });
}

void AppToast::hide()
{
    delete visible_.data();
    visible_.clear();
}
