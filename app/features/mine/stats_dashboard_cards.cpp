/*
 * Turns reading statistics into what the dashboard draws: four labelled figures, and the shares of
 * a coloured status bar. The two functions that compute these know nothing of widgets. The card
 * and the bar keep a reference to the theme controller and read its current colours at each paint,
 * so a theme change needs little more than a repaint. Callers fill a card through its content
 * layout and feed the bar through setStats.
 */
#include "app/features/mine/stats_dashboard_cards.h"

#include "account/src/providers/notifier.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StatsCard::StatsCard(PaperThemeController& theme, const QString& title, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(14);
    title_ = new QLabel(title, this);
    QFont font = AppTheme::font();
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    title_->setFont(font);
    column->addWidget(title_);
    content_ = new QVBoxLayout;
    content_->setSpacing(10);
    column->addLayout(content_);
    // Needs title_ to exist already; later theme changes come through the connection below.
    applyTheme();
    connect(&theme_, &Notifier::changed, this, &StatsCard::applyTheme);
}

void StatsCard::applyTheme()
{
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, paperThemeData(theme_.current()).accent);
    title_->setPalette(palette);
    // The palette covers only the title label; the box takes its colours in paintEvent, so it has
    // to be repainted as well.
    update();
}

void StatsCard::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surface);
    // The half pixel inset centres the 1 wide outline on pixels and keeps it inside the widget,
    // where it is not cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

QList<StatsMetric> statsMetrics(const ReadingStats* stats)
{
    // Declared at function level because `shown` may refer to it until the return.
    const ReadingStats zero;
    const ReadingStats& shown = stats ? *stats : zero;
    const auto [duration, durationUnit] =
        stats ? shown.readingDurationDisplay() : std::pair<QString, QString>{u"0"_s, u"分钟"_s};
    // The order is the layout: the dashboard places entry i at row i / 2, column i % 2, and has
    // labels for exactly four.
    return {
        {duration, durationUnit, u"阅读时长"_s},
        {QString::number(shown.streakDays), u"天"_s, u"连续精读"_s},
        {QString::number(shown.read), u"篇"_s, u"已读完"_s},
        {QString::number(shown.highlights + shown.notes), u"条"_s, u"产出思考"_s},
    };
}

QList<StatusSegment> statusSegments(const ReadingStats& stats)
{
    if (stats.total == 0)
        return {{StatusSegment::Kind::Unread, 1.0}};
    // A double, so that the division below keeps fractions: 3 read, 1 reading and 4 unread give
    // 0.375, 0.125 and 0.5. The shares are of this sum, not of `total`.
    const double sum = stats.read + stats.reading + stats.unread;
    QList<StatusSegment> segments;
    if (sum <= 0)
        return {{StatusSegment::Kind::Unread, 1.0}};
    const std::pair<StatusSegment::Kind, int> parts[] = {{StatusSegment::Kind::Read, stats.read},
                                                         {StatusSegment::Kind::Reading, stats.reading},
                                                         {StatusSegment::Kind::Unread, stats.unread}};
    for (const auto& [kind, count] : parts) {
        if (count > 0)
            segments.append({kind, count / sum});
    }
    return segments;
}

StatusBar::StatusBar(PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , segments_(statusSegments({}))
{
    setFixedHeight(10);
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
}

void StatusBar::setStats(const ReadingStats& stats)
{
    segments_ = statusSegments(stats);
    update();
}

QColor StatusBar::colorOf(StatusSegment::Kind kind, const QColor& accent, const QColor& muted)
{
    switch (kind) {
    case StatusSegment::Kind::Read:
        return accent;
    case StatusSegment::Kind::Reading:
        return QColor::fromRgba(0xFFF0A53A); // amber
    case StatusSegment::Kind::Unread:
        break;
    }
    // Unread is the muted colour with its alpha replaced by 0.35, so the card shows through it.
    QColor unread = muted;
    unread.setAlphaF(0.35f);
    return unread;
}

void StatusBar::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(rect()), 5, 5);
    // The segments are plain rectangles; the clip rounds just the outer ends of the bar.
    painter.setClipPath(bar);
    painter.setPen(Qt::NoPen);
    double x = 0;
    for (const StatusSegment& segment : segments_) {
        // Widths stay fractional and x adds them up, so the pieces join without gaps: at width
        // 200, shares 0.375, 0.125 and 0.5 start at 0, 75 and 100.
        const double w = segment.share * width();
        painter.setBrush(colorOf(segment.kind, colors.accent, colors.muted));
        painter.drawRect(QRectF(x, 0, w, height()));
        x += w;
    }
}
