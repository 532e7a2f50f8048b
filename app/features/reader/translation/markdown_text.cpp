/*
 * Defines one set of white space twice, as a test on a code unit and as regular expression text,
 * and trims with the test.
 */
#include "app/features/reader/translation/markdown_text.h"

using namespace Qt::StringLiterals;

bool isMarkdownWhiteSpace(char16_t unit)
{
    // A change to this set must be made in markdownWhiteSpaceClass too, or trimming and matching
    // would disagree.
    return (unit >= 0x0009 && unit <= 0x000D) || unit == 0x0020 || unit == 0x0085 || unit == 0x00A0 ||
           unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 ||
           unit == 0x202F || unit == 0x205F || unit == 0x3000 || unit == 0xFEFF;
}

QString markdownWhiteSpaceClass()
{
    return uR"(\x{0009}-\x{000D}\x{0020}\x{0085}\x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029})"
           uR"(\x{202F}\x{205F}\x{3000}\x{FEFF})"_s;
}

// The result is a view into the caller's text, which must outlive it.
QStringView trimLeadingMarkdownWhiteSpace(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isMarkdownWhiteSpace(text[begin].unicode()))
        ++begin;
    return text.mid(begin);
}

QStringView trimMarkdownWhiteSpace(QStringView text)
{
    QStringView rest = trimLeadingMarkdownWhiteSpace(text);
    qsizetype end = rest.size();
    while (end > 0 && isMarkdownWhiteSpace(rest[end - 1].unicode()))
        --end;
    return rest.first(end);
}
