#include "app/features/library/publish_date.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(PublishDateText, ShowsTheDayTheTextNamesTheChineseWay)
{
    const struct {
        QString published;
        QString shown;
    } cases[] = {
        {u"2024-03-05"_s, u"2024年3月5日"_s},
        {u" 2024-03-05T09:30:00+08:00 "_s, u"2024年3月5日"_s},
        // The page's own day, not the day the offset comes to here.
        {u"2024-03-05T23:30:00-05:00"_s, u"2024年3月5日"_s},
        {u"2024-12-31T20:00:00.000Z"_s, u"2024年12月31日"_s},
        {u"2024-03-05 09:07"_s, u"2024年3月5日"_s},
        {u"2024/3/5"_s, u"2024年3月5日"_s},
        {u"2024年03月05日 09:30"_s, u"2024年3月5日"_s},
        {u"2024-03"_s, u"2024年3月"_s},
        {u"Tue, 05 Mar 2024 09:30:00 +0800"_s, u"2024年3月5日"_s},
        // No day of a calendar: shown as it stands.
        {u"2024-02-30"_s, u"2024-02-30"_s},
        {u"三天前"_s, u"三天前"_s},
        {u"   "_s, u""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(publishDateText(c.published), c.shown) << c.published.toStdString();
}
