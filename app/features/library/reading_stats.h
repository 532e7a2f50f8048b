#pragma once

#include <QString>
#include <QtGlobal>
#include <utility>

// The reading statistics of the Mine tab and the dashboard. Article figures count live articles.
struct ReadingStats {
    int total = 0;
    int unread = 0;
    int reading = 0;
    int read = 0;
    int highlights = 0; // live highlights of live articles, AI-query traces included
    int notes = 0;      // live article notes of live articles
    int streakDays = 0;
    double readingHours = 0.0;
    int recycleBin = 0;

    // The reading time as (number, unit): hours with one decimal and "h" from one hour on, else
    // whole minutes (halves away from zero) and "分钟".
    std::pair<QString, QString> readingDurationDisplay() const;

    bool operator==(const ReadingStats&) const = default;
};

// What happened on one local calendar day.
struct DailyActivity {
    qint64 readingMs = 0;
    int saved = 0;
    int highlights = 0;
    int notes = 0;

    bool operator==(const DailyActivity&) const = default;
};
