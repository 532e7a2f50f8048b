#pragma once

#include <QString>
#include <QStringView>

// The ids of the reader's font families, as stored and as the page receives them.
struct ReaderFontFamily {
    // The platform's font.
    static inline const QString system = QStringLiteral("system");
    // The serif reader font among the application's assets.
    static inline const QString serif = QStringLiteral("serif");
    // The kai-style reader font among the application's assets.
    static inline const QString kai = QStringLiteral("kai");
    // The user's imported font named by ReaderOptions::customFontFile.
    static inline const QString custom = QStringLiteral("custom");

    // True for exactly the four ids, compared case-sensitively.
    static bool isValid(QStringView text);
};
