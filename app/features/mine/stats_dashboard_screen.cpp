/*
 * Shows the reading statistics as three cards and keeps them current. The constructor builds the
 * labels, bar and heatmap once, empty; after that showFigures alone fills them, from the cached
 * stats_ and days_ and the current theme. It runs after a load and on a theme change, so a new
 * theme needs no new read. Loads run as coroutines bound to the screen, started by the constructor
 * and by a downward drag that the event filter recognises on the scrolled content.
 */
#include "app/features/mine/stats_dashboard_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/notifier.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/reading_statistics.h"
#include "app/features/mine/activity_day_sheet.h"
#include "app/features/mine/activity_heatmap.h"
#include "app/ui/screen_app_bar.h"
#include "app/ui/touch_flick.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kStatsTag = u"StatsDashboard"_s;

QFont statsFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = AppTheme::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Rich text for one label: a large number and a small unit. The values are escaped because they go
// into HTML, and the four-argument arg() fills the places in one pass, so a "%1" inside a value
// would stay as it is.
QString numberWithUnit(const StatsMetric& metric, const QColor& text, const QColor& muted)
{
    return u"<span style=\"font-size:26px;font-weight:700;color:%1\">%2</span>"
           "<span style=\"font-size:12px;color:%3\"> %4</span>"_s.arg(
               text.name(), metric.number.toHtmlEscaped(), muted.name(), metric.unit.toHtmlEscaped());
}

} // namespace

StatsDashboardScreen::StatsDashboardScreen(StatsDashboardServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    // Checked before anything is built, since the theme and the clock are dereferenced below.
    // onBack may stay empty.
    if (!services_.statistics || !services_.theme || !services_.clock)
        throw std::invalid_argument("StatsDashboardScreen needs its statistics, theme and clock");
    PaperThemeController& theme = *services_.theme;
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, WidgetRole::page);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new ScreenAppBar(theme, u"阅读成长看板"_s, this);
    appBar_->setOnBack(services_.onBack);
    column->addWidget(appBar_);

    scroller_ = new QScrollArea(this);
    enableTouchFlick(scroller_);
    scroller_->setWidgetResizable(true);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    content_->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(content_, WidgetRole::page);
    auto* cards = new QVBoxLayout(content_);
    cards->setContentsMargins(20, 8, 20, 24);
    cards->setSpacing(16);

    auto* metrics = new StatsCard(theme, u"核心指标"_s, content_);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // One number and one caption label per entry of statsMetrics, in the same order: i = 2 goes to
    // row 1, column 0. showFigures indexes these lists by metric, so the count here must not fall
    // below the number of metrics.
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        auto* number = new QLabel(metrics);
        number->setTextFormat(Qt::RichText);
        number->setFont(statsFont(26, QFont::Bold));
        auto* caption = new QLabel(metrics);
        caption->setFont(statsFont(12));
        cell->addWidget(number);
        cell->addWidget(caption);
        grid->addLayout(cell, i / 2, i % 2);
        metricNumbers_.append(number);
        metricCaptions_.append(caption);
    }
    metrics->content()->addLayout(grid);
    cards->addWidget(metrics);

    auto* status = new StatsCard(theme, u"阅读状态"_s, content_);
    statusBar_ = new StatusBar(theme, status);
    status->content()->addWidget(statusBar_);
    // Three legend rows, filled in showFigures in the order read, reading, unread; the three lists
    // share one index.
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* dot = new QLabel(status);
        dot->setFixedSize(8, 8);
        auto* label = new QLabel(status);
        label->setFont(statsFont(13));
        auto* count = new QLabel(status);
        count->setFont(statsFont(13, QFont::DemiBold));
        row->addWidget(dot, 0, Qt::AlignVCenter);
        row->addWidget(label, 1);
        row->addWidget(count);
        status->content()->addLayout(row);
        legendDots_.append(dot);
        legendLabels_.append(label);
        legendCounts_.append(count);
    }
    cards->addWidget(status);

    auto* activity = new StatsCard(theme, u"最近足迹"_s, content_);
    heatmap_ = new ActivityHeatmap(*services_.clock, theme, activity);
    activity->content()->addWidget(heatmap_);
    cards->addWidget(activity);
    cards->addStretch(1);
    scroller_->setWidget(content_);
    column->addWidget(scroller_, 1);

    // Mouse events go to the widget under the pointer, so the filter sits on the viewport, the
    // content and the widgets inside it. This has to follow the building of the cards, as
    // findChildren sees only widgets that exist by now.
    scroller_->viewport()->installEventFilter(this);
    content_->installEventFilter(this);
    for (QWidget* child : content_->findChildren<QWidget*>()) {
        // The heatmap itself gets no filter from this loop; its taps arrive through dayTapped.
        if (child != heatmap_)
            child->installEventFilter(this);
    }
    connect(heatmap_, &ActivityHeatmap::dayTapped, this, &StatsDashboardScreen::openDay);
    connect(&theme, &Notifier::changed, this, &StatsDashboardScreen::showFigures);
    // Fills the labels with zeros first, so the screen is complete while the first load runs.
    showFigures();
    // Comes last because the coroutine starts running at once and ends in showFigures, which needs
    // every label, the bar and the heatmap.
    startDetached(reload(), kStatsTag);
}

QCoro::Task<> StatsDashboardScreen::reload()
{
    ++reloads_;
    // A counter, not a flag, because a drag can start a second load during the first: it goes 1,
    // 2, 1, 0, and loading() stays true until the last one ends.
    ++pending_;
    // Both reads start at once.
    QCoro::Task<ReadingStats> readingStats = services_.statistics->getReadingStats();
    // Started before the first co_await, so the two reads overlap and do not wait for each other.
    QCoro::Task<QMap<QString, DailyActivity>> readingDays = services_.statistics->getDailyActivity();
    try {
        const ReadingStats stats = co_await boundTo(this, std::move(readingStats));
        stats_ = stats;
    } catch (const OwnerGone&) {
        // Must be caught ahead of std::exception and leave the coroutine: the screen is gone, and
        // the code below writes its members.
        throw;
    } catch (const std::exception&) {
        logCaught(kStatsTag, u"reading stats failed: "_s, {.level = LogLevel::Warn});
        // A failed read clears the old figures, so zeros are shown, and the load goes on to the
        // daily activity.
        stats_.reset();
    }
    try {
        QMap<QString, DailyActivity> days = co_await boundTo(this, std::move(readingDays));
        days_ = std::move(days);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kStatsTag, u"daily activity failed: "_s, {.level = LogLevel::Warn});
        // Handled apart from the figures above: if only this read fails, the heatmap is empty but
        // the metrics stay.
        days_.clear();
    }
    --pending_;
    showFigures();
}

void StatsDashboardScreen::showFigures()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    // The pointer is null until a load succeeds and after a failed one, which gives the zero
    // figures.
    const QList<StatsMetric> metrics = statsMetrics(stats_ ? &*stats_ : nullptr);
    for (int i = 0; i < metrics.size(); ++i) {
        metricNumbers_.at(i)->setText(numberWithUnit(metrics.at(i), colors.text, colors.muted));
        // The label's text() is HTML, so the readable form, such as "12 分钟", is kept beside it for
        // metricTexts.
        metricNumbers_.at(i)->setProperty("plainText",
                                          QString(metrics.at(i).number + u" "_s + metrics.at(i).unit));
        metricCaptions_.at(i)->setText(metrics.at(i).caption);
        QPalette palette = metricCaptions_.at(i)->palette();
        palette.setColor(QPalette::WindowText, colors.muted);
        metricCaptions_.at(i)->setPalette(palette);
    }
    const ReadingStats stats = stats_.value_or(ReadingStats{});
    statusBar_->setStats(stats);
    const std::pair<QString, int> legend[] = {
        {u"已读"_s, stats.read}, {u"在读"_s, stats.reading}, {u"未读"_s, stats.unread}};
    // Runs parallel to `legend`: entry i gives the dot colour for row i, taken from the same
    // function that colours the bar.
    const StatusSegment::Kind kinds[] = {StatusSegment::Kind::Read, StatusSegment::Kind::Reading,
                                         StatusSegment::Kind::Unread};
    for (int i = 0; i < 3; ++i) {
        legendLabels_.at(i)->setText(legend[i].first);
        legendCounts_.at(i)->setText(QString::number(legend[i].second) + u" 篇"_s);
        QPalette palette = legendLabels_.at(i)->palette();
        palette.setColor(QPalette::WindowText, colors.text);
        legendLabels_.at(i)->setPalette(palette);
        legendCounts_.at(i)->setPalette(palette);
        const QColor color = StatusBar::colorOf(kinds[i], colors.accent, colors.muted);
        // HexArgb keeps the alpha, which the translucent unread colour needs: 0.35 becomes "#59"
        // before the red, green and blue digits. A radius of 4 makes the 8 by 8 label a circle.
        legendDots_.at(i)->setStyleSheet(
            u"background:%1;border-radius:4px;"_s.arg(color.name(QColor::HexArgb)));
    }
    heatmap_->setDays(days_);
}

// Reads back what the labels hold, so the texts are those of the last showFigures, not of a load
// still running.
QStringList StatsDashboardScreen::metricTexts() const
{
    QStringList texts;
    for (int i = 0; i < metricNumbers_.size(); ++i)
        texts.append(metricNumbers_.at(i)->property("plainText").toString() + u" "_s +
                     metricCaptions_.at(i)->text());
    return texts;
}

QStringList StatsDashboardScreen::legendTexts() const
{
    QStringList texts;
    for (int i = 0; i < legendLabels_.size(); ++i)
        texts.append(legendLabels_.at(i)->text() + u" "_s + legendCounts_.at(i)->text());
    return texts;
}

// A slot has no caller that could await the sheet, so its task runs detached under the screen's
// log tag.
void StatsDashboardScreen::openDay(QDate day, DailyActivity activity)
{
    startDetached(showActivityDaySheet(this, activity, day), kStatsTag);
}

bool StatsDashboardScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A drag that starts with the list at its top and goes down far enough reloads once.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press further down the list leaves pullFromY_ empty, and the moves that follow are
        // ignored even if the list reaches its top.
        if (mouse->button() == Qt::LeftButton && scroller_->verticalScrollBar()->value() == 0) {
            // Global, because press and moves may arrive through different widgets, each with its
            // own local coordinates. The same press seen again in a parent just stores the same
            // value.
            pullFromY_ = int(mouse->globalPosition().y());
            pullStarted_ = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // With a press at y = 200, a move to 263 does nothing and one to 264 reloads. pullStarted_
        // then blocks further reloads until the next press at the top.
        if (pullFromY_ && !pullStarted_ && int(mouse->globalPosition().y()) - *pullFromY_ >= kPullDistance) {
            pullStarted_ = true;
            startDetached(reload(), kStatsTag);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        pullFromY_.reset();
        break;
    default:
        break;
    }
    // The events are only watched, not consumed, so scrolling and taps work as before.
    return QWidget::eventFilter(watched, event);
}
