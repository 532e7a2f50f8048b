/*
 * Turns lists of form fields into URL-encoded text and back, and appends request paths to a base
 * URL. Names and values are escaped one by one before "&" and "=" join them, and unescaped only
 * after the splitting, so a separator inside a value survives the round trip.
 */
#include "account/src/network/form_encoding.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QByteArray encodeComponent(const QString& text)
{
    // Unreserved characters stay; everything else is percent-encoded, a blank as "+".
    QByteArray encoded = QUrl::toPercentEncoding(text, " ");
    // A literal plus is already "%2B" here, so only blanks change: "a b+c" becomes "a+b%2Bc".
    encoded.replace(' ', '+');
    return encoded;
}

QString decodeComponent(QByteArray part)
{
    // This must come before the percent-decoding, or a decoded "%2B" would turn into a blank.
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

} // namespace

QByteArray encodeForm(const FormFields& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += encodeComponent(name);
        if (value) {
            body += '=';
            body += encodeComponent(*value);
        }
    }
    return body;
}

FormFields decodeForm(const QByteArray& encoded)
{
    FormFields fields;
    if (encoded.isEmpty())
        return fields;
    for (const QByteArray& part : encoded.split('&')) {
        // Only the first "=" splits: "a=b=c" gives the value "b=c", "a=" an empty value and "a"
        // none.
        const qsizetype equals = part.indexOf('=');
        if (equals < 0)
            fields.emplace_back(decodeComponent(part), std::nullopt);
        else
            fields.emplace_back(decodeComponent(part.left(equals)), decodeComponent(part.mid(equals + 1)));
    }
    return fields;
}

QUrl joinUrl(const QString& base, const QString& path)
{
    QString joined = base + path;
    const QString separator = u":/"_s;
    const qsizetype scheme = joined.indexOf(separator);
    if (scheme >= 0 && joined.indexOf(separator, scheme + 1) < 0) {
        static const QRegularExpression slashes(u"/{2,}"_s);
        const qsizetype rest = scheme + separator.size();
        joined = joined.left(rest) + joined.mid(rest).replace(slashes, u"/"_s);
    }
    return QUrl(joined);
}
