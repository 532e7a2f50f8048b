/*
 * Escapes text for HTML in a single pass over its characters, so the "&" of an entity just written
 * is never escaped again. Both public functions share the loop and differ only in the double
 * quotation mark.
 */
#include "app/features/reader/page/html_escape.h"

using namespace Qt::StringLiterals;

namespace {

QString escape(QStringView text, bool attribute)
{
    QString out;
    // Leaves an eighth extra for entities: 800 characters reserve 900.
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        case u'"':
            if (attribute) {
                out += u"&quot;"_s;
                break;
            }
            [[fallthrough]];
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString escapeHtmlText(QStringView text)
{
    return escape(text, false);
}

QString escapeHtmlAttribute(QStringView text)
{
    return escape(text, true);
}
