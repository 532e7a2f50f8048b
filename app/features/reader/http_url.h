#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The URL when the trimmed text parses as one whose scheme is http or https (letter case
// ignored); nothing otherwise. The reader offers the source page only for such URLs.
std::optional<QUrl> tryParseHttpUrl(const QString& text);
