#include "account/src/log/log_url.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Names that are a credential as they stand.
constexpr std::array<QStringView, 33> kCredentialNames{
    u"token",        u"access_token", u"refresh_token",  u"id_token",
    u"auth_token",   u"oauth_token",  u"oauth_verifier", u"sid",
    u"ssid",         u"session",      u"password",       u"passwd",
    u"pwd",          u"pass",         u"passcode",       u"secret",
    u"key",          u"api_key",      u"apikey",         u"appkey",
    u"app_key",      u"auth",         u"authorization",  u"code",
    u"signature",    u"sig",          u"sign",           u"ticket",
    u"jwt",          u"otp",          u"credential",     u"credentials",
    u"private_token"};

// Parts that make any name a credential ("csrf_token", "JSESSIONID", "X-Amz-Signature").
constexpr std::array<QStringView, 10> kCredentialParts{u"token",      u"secret",    u"passw",  u"session",
                                                       u"sessid",     u"signature", u"apikey", u"api_key",
                                                       u"credential", u"access_key"};

// Compared without case, "-" read as "_" ("Access-Token" counts).
bool isCredentialParameterName(const QString& name)
{
    const QString lowered = name.trimmed().toLower().replace(u'-', u'_');
    for (QStringView exact : kCredentialNames) {
        if (lowered == exact)
            return true;
    }
    for (QStringView part : kCredentialParts) {
        if (lowered.contains(part))
            return true;
    }
    return false;
}

QString decodedName(QString name)
{
    name.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(name.toUtf8());
}

// The "&"-separated parameters without the credential ones; `dropped` tells whether any went.
QString withoutCredentialParameters(const QString& parameters, bool& dropped)
{
    QStringList kept;
    for (const QString& piece : parameters.split(u'&')) {
        const QString name = piece.left(piece.indexOf(u'='));
        if (isCredentialParameterName(decodedName(name)))
            dropped = true;
        else
            kept.append(piece);
    }
    return kept.join(u'&');
}

// A query without its credential parameters; its "?" goes too when nothing is left.
QString filteredQuery(const QString& query)
{
    bool dropped = false;
    const QString kept = withoutCredentialParameters(query, dropped);
    if (!dropped)
        return u'?' + query;
    return kept.isEmpty() ? QString() : u'?' + kept;
}

// A fragment may hold parameters itself ("#access_token=…") or behind a route ("#/cb?code=…").
// Empty when nothing is left of it.
QString filteredFragment(const QString& fragment)
{
    const qsizetype question = fragment.indexOf(u'?');
    const QString parameters = question >= 0 ? fragment.mid(question + 1) : fragment;
    if (!parameters.contains(u'='))
        return fragment;
    bool dropped = false;
    const QString kept = withoutCredentialParameters(parameters, dropped);
    if (!dropped)
        return fragment;
    if (question < 0)
        return kept;
    const QString route = fragment.left(question);
    return kept.isEmpty() ? route : route + u'?' + kept;
}

// Path segments may carry parameters of their own (";jsessionid=…").
QString withoutCredentialPathParameters(const QString& path)
{
    if (!path.contains(u';'))
        return path;
    QStringList segments = path.split(u'/');
    for (QString& segment : segments) {
        QStringList parts = segment.split(u';');
        for (qsizetype i = parts.size() - 1; i >= 1; --i) {
            if (isCredentialParameterName(decodedName(parts[i].left(parts[i].indexOf(u'=')))))
                parts.removeAt(i);
        }
        segment = parts.join(u';');
    }
    return segments.join(u'/');
}

} // namespace

QString urlWithoutCredentials(const QString& url)
{
    QString rest = url.trimmed();

    // The user info ends at the last "@" of the authority. The authority of a well-formed URL ends
    // at "/", "?" or "#"; in a malformed one a password may hold "?" or "#" unescaped, so only "/"
    // ends it there.
    static const QRegularExpression schemeAndSlashes(uR"(^[A-Za-z][A-Za-z0-9+.\-]*://)"_s);
    const QRegularExpressionMatch scheme = schemeAndSlashes.match(rest);
    const qsizetype authorityStart = scheme.hasMatch() ? scheme.capturedEnd() : -1;
    if (authorityStart >= 0) {
        static const QRegularExpression wellFormedEnd(u"[/?#]"_s);
        const qsizetype end = QUrl(rest).isValid() ? rest.indexOf(wellFormedEnd, authorityStart)
                                                   : rest.indexOf(u'/', authorityStart);
        const qsizetype at = rest.lastIndexOf(u'@', (end < 0 ? rest.size() : end) - 1);
        if (at >= authorityStart)
            rest.remove(authorityStart, at + 1 - authorityStart);
    }

    std::optional<QString> fragment;
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        fragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    std::optional<QString> query;
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        query = rest.mid(question + 1);
        rest.truncate(question);
    }

    qsizetype pathStart = authorityStart >= 0 ? rest.indexOf(u'/', authorityStart) : 0;
    if (pathStart < 0)
        pathStart = rest.size();
    QString result = rest.left(pathStart) + withoutCredentialPathParameters(rest.mid(pathStart));
    if (query)
        result += filteredQuery(*query);
    if (fragment) {
        const QString kept = filteredFragment(*fragment);
        if (!kept.isEmpty() || fragment->isEmpty())
            result += u'#' + kept;
    }
    return result;
}
