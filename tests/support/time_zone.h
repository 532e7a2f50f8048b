#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

// Puts the process into a time zone while it lives (POSIX zone text such as "CST-8" or
// "EST5EDT,M3.2.0,M11.1.0", so no zone database is needed); `set` moves it to another meanwhile.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
        : saved_(qgetenv("TZ"))
        , wasSet_(qEnvironmentVariableIsSet("TZ"))
    {
        set(zone);
    }
    ~TimeZone()
    {
        if (wasSet_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

    static void set(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray saved_;
    bool wasSet_;
};
