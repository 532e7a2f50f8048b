#pragma once

#include <QString>
#include <QStringView>

// White space of the translation's text rules: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF. Unlike QChar::isSpace it
// includes the byte-order mark.
bool isMarkdownWhiteSpace(char16_t unit);
// The same set as the body of a regular expression character class.
QString markdownWhiteSpaceClass();
QStringView trimMarkdownWhiteSpace(QStringView text);
QStringView trimLeadingMarkdownWhiteSpace(QStringView text);
