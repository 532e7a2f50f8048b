#pragma once

#include <QString>

// The plain-text preview of an article's Markdown: images dropped, links reduced to their text,
// heading marks and emphasis characters removed, white space collapsed; at most 120 UTF-16 code
// units, a longer text cut there and followed by "…".
QString excerptOf(const QString& markdown);
