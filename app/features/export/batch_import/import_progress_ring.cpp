/*
 * Draws import progress as an arc with a percentage, and hands over to a child spinner while the
 * value is zero. setProgress stores the clamped fraction, which decides both the spinner's
 * visibility and what the next paint shows.
 */
#include "app/features/export/batch_import/import_progress_ring.h"

#include "app/core/theme/app_theme.h"
#include "app/ui/progress_spinner.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRingSize = 88;
constexpr double kRingStroke = 5.0;

} // namespace

ImportProgressRing::ImportProgressRing(QWidget* parent)
    : QWidget(parent)
    , spinner_(new ProgressSpinner(kRingSize, kRingStroke, this))
{
    setFixedSize(kRingSize, kRingSize);
    spinner_->move(0, 0);
}

void ImportProgressRing::setColors(const QColor& accent, const QColor& track, const QColor& text)
{
    accent_ = accent;
    track_ = track;
    text_ = text;
    spinner_->setColor(accent);
    update();
}

void ImportProgressRing::setProgress(int done, int total)
{
    // A total of zero or less counts as no progress and avoids a division by zero.
    value_ = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
    spinner_->setVisible(value_ <= 0.0);
    update();
}

QString ImportProgressRing::percentText() const
{
    // Rounded to the nearest whole, so 299 of 300 already reads 100%.
    return QString::number(std::lround(value_ * 100.0)) + u'%';
}

QSize ImportProgressRing::sizeHint() const
{
    return {kRingSize, kRingSize};
}

void ImportProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so insetting by half the stroke (2.5) keeps its outer edge
    // inside the widget.
    const QRectF ring =
        QRectF(rect()).adjusted(kRingStroke / 2, kRingStroke / 2, -kRingStroke / 2, -kRingStroke / 2);
    if (value_ > 0.0) {
        painter.setPen(QPen(track_, kRingStroke));
        painter.drawEllipse(ring);
        painter.setPen(QPen(accent_, kRingStroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts sixteenths of a degree, anticlockwise from three o'clock: 90 * 16 starts at
        // the top and a negative span runs clockwise. A quarter done spans -1440.
        painter.drawArc(ring, 90 * 16, -int(std::lround(value_ * 360.0 * 16.0)));
    }
    QFont font = AppTheme::font(16, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(text_);
    painter.drawText(rect(), Qt::AlignCenter, percentText());
}
