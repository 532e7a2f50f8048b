/*
 * Shows an icon in a tinted circle above a title and a text, centred by equal stretches at the top
 * and bottom. The constructor makes the labels and their fonts, and applyTheme then redraws the
 * circle and recolours the texts, once at the start and again whenever the controller signals a
 * change. The view paints no background of its own, so what lies behind it stays in sight.
 */
#include "app/ui/empty_state_view.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kCircle = 72;

QFont emptyStateFont(int pixels, QFont::Weight weight)
{
    QFont font = AppTheme::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The image is 144 x 144 device pixels at ratio 2, which makes 72 x 72 logical units for the
// drawing calls. The 30-unit icon therefore starts at (72 - 30) / 2 = 21 from the left and the
// top.
QPixmap circlePixmap(LineIcon icon, const QColor& fill, const QColor& ink)
{
    QPixmap pixmap(kCircle * 2, kCircle * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, kCircle, kCircle));
    painter.drawPixmap(QPointF((kCircle - 30) / 2.0, (kCircle - 30) / 2.0), lineIconPixmap(icon, ink, 30));
    return pixmap;
}

} // namespace

EmptyStateView::EmptyStateView(PaperThemeController& theme, LineIcon icon, const QString& title,
                               const QString& text, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , icon_(icon)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->addStretch(1);
    circle_ = new QLabel(this);
    circle_->setFixedSize(kCircle, kCircle);
    column->addWidget(circle_, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    title_ = new QLabel(title, this);
    title_->setFont(emptyStateFont(16, QFont::Bold));
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_);
    column->addSpacing(8);
    text_ = new QLabel(text, this);
    text_->setFont(emptyStateFont(13, QFont::Normal));
    text_->setAlignment(Qt::AlignHCenter);
    column->addWidget(text_);
    column->addStretch(1);
    // Comes after the labels are made, since applyTheme uses them unchecked. The controller is
    // kept by reference and must outlive the view.
    applyTheme();
    connect(&theme_, &Notifier::changed, this, &EmptyStateView::applyTheme);
}

QString EmptyStateView::title() const
{
    return title_->text();
}

QString EmptyStateView::text() const
{
    return text_->text();
}

void EmptyStateView::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    QColor fill = colors.accent;
    fill.setAlphaF(0.1f);
    circle_->setPixmap(circlePixmap(icon_, fill, colors.accent));
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, colors.text);
    title_->setPalette(palette);
    // The title's palette is reused for the text with this one colour replaced, so the title must
    // have received its copy first.
    palette.setColor(QPalette::WindowText, colors.muted);
    text_->setPalette(palette);
}
