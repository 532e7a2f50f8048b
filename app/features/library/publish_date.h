#pragma once

#include <QString>

// An article's publish time as the reader sees it: a date written the Chinese way ("2024年3月5日"),
// read from the text as the page or the parse road delivered it (an ISO date or date-time, a date
// with a time, "2024/3/5", "2024年03月05日", an RFC 2822 date). The day is the one the text names,
// whatever its time zone. A text in no known form is shown as it stands; an empty one gives "".
QString publishDateText(const QString& published);
