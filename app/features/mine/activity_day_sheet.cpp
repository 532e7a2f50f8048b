/*
 * Shows a sheet with one day's reading time and its numbers of saved articles, highlights and
 * notes. The activity is first turned into label and value pairs, which the sheet's body builder
 * then lays out as one line each with an icon. Icons are matched to rows by position alone, so the
 * two lists have to keep the same order and length.
 */
#include "app/features/mine/activity_day_sheet.h"

#include "account/src/ui/show_vask_sheet.h"
#include "app/core/theme/app_theme.h"
#include "app/ui/line_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <any>

using namespace Qt::StringLiterals;

QString activityDayTitle(QDate day)
{
    static const QStringList weekdays = {u"周一"_s, u"周二"_s, u"周三"_s, u"周四"_s,
                                         u"周五"_s, u"周六"_s, u"周日"_s};
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday, hence the minus one. The date has to
    // be valid, since an invalid one has weekday 0 and would index -1.
    return QString::number(day.month()) + u" 月 "_s + QString::number(day.day()) + u" 日 · "_s +
           weekdays.at(day.dayOfWeek() - 1);
}

QList<std::pair<QString, QString>> activityDayRows(const DailyActivity& activity)
{
    // Integer division drops the started minute: 125,000 ms is 2 minutes, and 59,999 ms is 0,
    // which shows as a dash.
    const qint64 minutes = activity.readingMs / 60'000;
    return {
        {u"阅读"_s, minutes < 1 ? u"—"_s : QString::number(minutes) + u" 分钟"_s},
        {u"收藏"_s, QString::number(activity.saved) + u" 篇"_s},
        {u"划线"_s, QString::number(activity.highlights) + u" 条"_s},
        {u"想法"_s, QString::number(activity.notes) + u" 条"_s},
    };
}

QCoro::Task<> showActivityDaySheet(QWidget* context, DailyActivity activity, QDate day)
{
    const QList<std::pair<QString, QString>> rows = activityDayRows(activity);
    // The rows are copied into the builder, so it does not depend on this coroutine's locals.
    VaskBodyBuilder body = [rows](VaskSheetScope&) -> QWidget* {
        static const LineIcon icons[] = {LineIcon::History, LineIcon::Star, LineIcon::TitleText,
                                         LineIcon::Lightbulb};
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(4, 4, 4, 8);
        column->setSpacing(14);
        const QColor ink = box->palette().color(QPalette::WindowText);
        QFont font = AppTheme::font();
        font.setPixelSize(14);
        for (int i = 0; i < rows.size(); ++i) {
            auto* line = new QHBoxLayout;
            line->setSpacing(10);
            auto* icon = new QLabel(box);
            icon->setPixmap(lineIconPixmap(icons[i], box->palette().color(QPalette::Highlight), 18));
            line->addWidget(icon);
            auto* label = new QLabel(rows.at(i).first, box);
            label->setFont(font);
            // The stretch gives the label all spare width and so pushes the value to the right
            // edge.
            line->addWidget(label, 1);
            auto* value = new QLabel(rows.at(i).second, box);
            value->setObjectName(u"activityValue"_s);
            QFont bold = font;
            bold.setWeight(QFont::DemiBold);
            value->setFont(bold);
            QPalette palette = value->palette();
            palette.setColor(QPalette::WindowText, ink);
            value->setPalette(palette);
            line->addWidget(value);
            column->addLayout(line);
        }
        return box;
    };
    VaskSheetOptions options{.title = activityDayTitle(day), .subtitle = u"当日活动"_s};
    QCoro::Task<std::any> showing = showVaskSheetValue(context, std::move(body), std::move(options));
    // The sheet only informs, so its result is dropped; awaiting it keeps the caller waiting until
    // the sheet has finished.
    co_await std::move(showing);
}
