#pragma once

#include "app/features/library/parse_result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// Xiaohongshu's share-link hosts, its main domain and every host under it.
bool isXhsUrl(const QString& url);
// A ready note page's data as an article of source "xiaohongshu".
ParseResult assembleXhsNote(const QJsonObject& data);
// The image URLs of a note, in order and without repeats.
QStringList pickXhsImageUrls(const QJsonArray& images);
// Local time of epoch milliseconds as "2024-03-05 09:07"; below 1 gives "".
QString formatXhsTime(qint64 ms);

extern const QString kXhsProbeScript;
