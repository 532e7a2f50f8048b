// The URL rules of ParseService.
#include "account/src/log/log_url.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/site_hosts.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <array>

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

// A query key as forms encode it: "+" is a space, then percent-escapes in UTF-8.
QString decodedKey(QString key)
{
    key.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(key.toUtf8());
}

// The URL text without the query pieces whose keys are dropped. The kept pieces stay byte for byte
// (duplicates and order too): rebuilding them from decoded values would spell one page two ways.
// Unchanged when no key is dropped; the "?" goes when nothing is left; a fragment stays.
QString withoutDroppedParameters(const QString& url)
{
    // In the encoded text the first "#" opens the fragment, which may hold a "?" of its own.
    qsizetype hash = url.indexOf(u'#');
    if (hash < 0)
        hash = url.size();
    const qsizetype question = url.left(hash).indexOf(u'?');
    if (question < 0)
        return url;
    const QString query = url.mid(question + 1, hash - question - 1);

    QStringList kept;
    bool dropped = false;
    bool anyKeptText = false;
    for (const QString& piece : query.split(u'&')) {
        if (isDroppedKey(decodedKey(piece.left(piece.indexOf(u'='))))) {
            dropped = true;
        } else {
            kept.append(piece);
            anyKeptText = anyKeptText || !piece.isEmpty();
        }
    }
    if (!dropped)
        return url;
    const QString rest = url.left(question) + (anyKeptText ? u'?' + kept.join(u'&') : QString());
    return rest + url.mid(hash);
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

    return withoutDroppedParameters(url.toString(QUrl::FullyEncoded));
}

QString ParseService::urlForLog(const QString& text)
{
    return urlWithoutCredentials(normalizeUrl(text));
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
