/*
 * Turns the raw answer of a page script into a status the clip can act on, and tells whether two
 * hosts count as one site. An answer goes through decodeJsResult to become plain text, then
 * through parseClipProbe to become a status with its data or hint. Unreadable text and unknown
 * statuses come out as loading, so the caller can simply probe again.
 */
#include "app/features/inbox/clip/clip_probe.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

QString clipProbeStatusName(ClipProbeStatus status)
{
    switch (status) {
    case ClipProbeStatus::ready:
        return u"ready"_s;
    case ClipProbeStatus::unavailable:
        return u"unavailable"_s;
    case ClipProbeStatus::loginWall:
        return u"loginWall"_s;
    case ClipProbeStatus::loading:
        break;
    }
    // Stands after the switch so that a value outside the enum gets a name too.
    return u"loading"_s;
}

QString decodeJsResult(const QVariant& result)
{
    QString text;
    if (result.typeId() == QMetaType::QVariantMap || result.typeId() == QMetaType::QVariantList)
        text = QString::fromUtf8(QJsonDocument::fromVariant(result).toJson(QJsonDocument::Compact));
    else
        text = result.toString();
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        // A JSON text inside a JSON string: the page answered with a serialised value.
        const QJsonDocument wrapped = QJsonDocument::fromJson(u"[%1]"_s.arg(text).toUtf8());
        // A text such as "a","b" also starts and ends with quotes but parses as two elements; the
        // size check leaves it undecoded.
        if (wrapped.isArray() && wrapped.array().size() == 1 && wrapped.array().first().isString())
            return wrapped.array().first().toString();
    }
    return text;
}

ClipProbe parseClipProbe(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return {};
    QJsonObject object = document.object();
    const QJsonValue status = object.value(u"status"_s);
    if (status == u"ready"_s) {
        object.remove(u"status"_s);
        return {ClipProbeStatus::ready, object, {}};
    }
    if (status == u"unavailable"_s) {
        // The hint may be a number or a boolean as well: 404 becomes "404". Other types leave it
        // empty.
        const QJsonValue hint = object.value(u"hint"_s);
        QString hintText;
        if (hint.isString())
            hintText = hint.toString();
        else if (hint.isDouble())
            hintText = QString::number(hint.toDouble());
        else if (hint.isBool())
            hintText = hint.toBool() ? u"true"_s : u"false"_s;
        return {ClipProbeStatus::unavailable, {}, hintText};
    }
    if (status == u"login_wall"_s)
        return {ClipProbeStatus::loginWall, {}, {}};
    return {};
}

bool sameSiteHost(const QString& a, const QString& b, const std::optional<QStringList>& domains)
{
    if (a == b)
        return true;
    if (!domains)
        return false;
    const auto inFamily = [](const QString& host, const QString& domain) {
        return host == domain || host.endsWith(u'.' + domain);
    };
    for (const QString& domain : *domains) {
        // Both hosts must fit the same entry; one host in each of two listed domains is no match.
        if (inFamily(a, domain) && inFamily(b, domain))
            return true;
    }
    return false;
}
