// The URL rules of ParseService.
#include "app/features/library/parse_service.h"
#include "app/features/library/site_hosts.h"

#include <QRegularExpression>
#include <QUrl>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Query keys of share and tracking links that do not change the page.
constexpr std::array<QStringView, 9> kDroppedQueryKeys{
    u"isappinstalled", u"nsukey", u"from", u"timestamp", u"scene", u"vid", u"uin", u"key", u"chksm"};

bool isDroppedKey(const QString& key)
{
    for (QStringView dropped : kDroppedQueryKeys) {
        if (key.compare(dropped, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A query component as forms encode it: "+" is a space, then percent-escapes in UTF-8.
QString decodeQueryComponent(QString component)
{
    component.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(component.toUtf8());
}

// Everything but the unreserved characters escaped, a space as "+".
QString encodeQueryComponent(const QString& component)
{
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(component, " "));
    encoded.replace(u' ', u'+');
    return encoded;
}

using QueryParameters = std::vector<std::pair<QString, QString>>;

// One value per key (the last one), in the order the keys first appear. A piece with an empty
// key is no parameter.
QueryParameters splitQuery(const QString& query)
{
    QueryParameters parameters;
    const auto set = [&parameters](const QString& key, const QString& value) {
        for (auto& entry : parameters) {
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        }
        parameters.emplace_back(key, value);
    };
    for (const QString& piece : query.split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0) {
            if (!piece.isEmpty())
                set(decodeQueryComponent(piece), QString());
        } else if (equals > 0) {
            set(decodeQueryComponent(piece.left(equals)), decodeQueryComponent(piece.mid(equals + 1)));
        }
    }
    return parameters;
}

QString joinQuery(const QueryParameters& parameters)
{
    QStringList pieces;
    for (const auto& [key, value] : parameters)
        pieces.append(encodeQueryComponent(key) + u'=' + encodeQueryComponent(value));
    return pieces.join(u'&');
}

// Without its query; a fragment behind the query stays.
QString withoutQuery(const QString& url)
{
    const qsizetype question = url.indexOf(u'?');
    if (question < 0)
        return url;
    const qsizetype hash = url.indexOf(u'#', question);
    return hash >= 0 ? url.left(question) + url.mid(hash) : url.left(question);
}

} // namespace

QString ParseService::normalizeUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    QUrl url(trimmed);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return trimmed;

    if (url.host().toLower() == site_hosts::kJikeMobileWebHost)
        url.setHost(site_hosts::kJikeDesktopWebHost.toString());

    const QueryParameters parameters =
        url.hasQuery() ? splitQuery(url.query(QUrl::FullyEncoded)) : QueryParameters();
    QueryParameters kept;
    for (const auto& parameter : parameters) {
        if (!isDroppedKey(parameter.first))
            kept.push_back(parameter);
    }
    if (kept.size() == parameters.size())
        return url.toString(QUrl::FullyEncoded);
    if (kept.empty())
        return withoutQuery(url.toString(QUrl::FullyEncoded));
    url.setQuery(joinQuery(kept), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QString> ParseService::extractUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // Stops at white space, CJK ideographs and punctuation, full-width forms and the characters
    // that never stand unescaped in a URL.
    static const QRegularExpression urlRegex(
        uR"(https?://[^\s\x{4e00}-\x{9fa5}\x{3000}-\x{303f}\x{ff00}-\x{ffef}<>"'{}|\\^`]+)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression trailingPunctuation(
        uR"([\x{3000}-\x{303f}\x{ff00}-\x{ffef}.,!?:;)\]>]+$)"_s);

    const QRegularExpressionMatch match = urlRegex.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    QString url = match.captured(0);
    url.remove(trailingPunctuation);
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

bool ParseService::looksLikeUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(u"http://"_s) || trimmed.startsWith(u"https://"_s);
}

std::optional<JikePostRef> ParseService::parseJikePath(const QString& path)
{
    QStringList segments;
    for (const QString& segment : path.split(u'/')) {
        if (!segment.trimmed().isEmpty())
            segments.append(segment);
    }

    std::optional<JikePostRef> post;
    if (segments.size() == 2) {
        const QString& kind = segments[0];
        if (kind == u"originalPosts"_s || kind == u"originalPost"_s)
            post = JikePostRef{segments[1], false};
        else if (kind == u"reposts"_s)
            post = JikePostRef{segments[1], true};
    } else if (segments.size() == 4 && segments[0] == u"u"_s) {
        if (segments[2] == u"post"_s)
            post = JikePostRef{segments[3], false};
        else if (segments[2] == u"repost"_s)
            post = JikePostRef{segments[3], true};
    }
    if (post && post->id.isEmpty())
        return std::nullopt;
    return post;
}
