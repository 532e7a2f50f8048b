#pragma once

#include "app/features/library/parse_result.h"

#include <QJsonObject>

// Zhihu's domain, its www and column hosts and every host under it.
bool isZhihuUrl(const QString& url);
// A ready answer or column article as an article of source "zhihu".
ParseResult assembleZhihuNote(const QJsonObject& data);
// Zhihu's answer HTML as Markdown; the HTML itself when it cannot be parsed.
QString zhihuHtmlToMarkdown(const QString& html);
// Local time of epoch seconds as "2024-03-05 09:07"; below 1 gives "".
QString formatZhihuTime(qint64 seconds);

extern const QString kZhihuProbeScript;
