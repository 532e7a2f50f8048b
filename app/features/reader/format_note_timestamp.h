#pragma once

#include <QDateTime>
#include <QString>

// The relative time of a thought, an article note or an AI thread, as the note panel and the page
// show it: "刚刚" under 45 s (and for a time in the future), then "N分钟前" under an hour, "今天 HH:mm"
// within 24 hours on the same day of the month, "M月D日 HH:mm" within the year, else "Y年M月D日".
// Fields are read in `time`'s own zone; `now` is the current time.
QString formatNoteTimestamp(const QDateTime& time, const QDateTime& now);
