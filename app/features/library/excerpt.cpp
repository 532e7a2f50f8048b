/*
 * Strips Markdown with a fixed sequence of regular expressions, in which each step works on the
 * result of the one before.
 */
#include "app/features/library/excerpt.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxLength = 120;
// White space in the Unicode sense, as in the ideographic space of Chinese text.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

} // namespace

QString excerptOf(const QString& markdown)
{
    static const QRegularExpression image(u"!\\[[^\\]]*\\]\\([^)]*\\)"_s);
    static const QRegularExpression link(u"\\[([^\\]]*)\\]\\([^)]*\\)"_s);
    static const QRegularExpression heading(u"^#{1,6}\\s*"_s, QRegularExpression::MultilineOption | kUnicode);
    static const QRegularExpression marks(u"[*_`~>]"_s);
    static const QRegularExpression space(u"\\s+"_s, kUnicode);

    QString text = markdown;
    // Images go before links, because the link pattern also matches inside an image and would
    // leave "!" and its alternative text. "## See [docs](x) *now*" ends as "See docs now".
    text.remove(image);
    text.replace(link, u"\\1"_s);
    text.remove(heading);
    text.remove(marks);
    text = text.replace(space, u" "_s).trimmed();
    if (text.size() <= kMaxLength)
        return text;
    return text.left(kMaxLength) + u"…"_s;
}
