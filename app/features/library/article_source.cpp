/*
 * Maps an article's source to its stored name, its label and the parse service's name for it, and
 * finds the source again from a URL or either name. One constant table, indexed by the enum value,
 * serves all these lookups. The URL path instead compares the host with the lists in site_hosts,
 * and falls back to Generic, whereas the name lookups return none for what they do not know.
 */
#include "app/features/library/article_source.h"

#include "app/features/library/site_hosts.h"

#include <QUrl>
#include <span>

using namespace Qt::StringLiterals;

namespace {

struct SourceInfo {
    QStringView name;
    QStringView label;
    QStringView serverName; // empty: the parse service never reports it
};

// In the order of ArticleSource::Value.
constexpr std::array<SourceInfo, ArticleSource::kCount> kSources{{
    {u"wechat", u"微信公众号", u"wechat"},
    {u"jike", u"即刻", u"jike"},
    {u"weibo", u"微博", u"weibo"},
    {u"bilibili", u"B站", u"bilibili"},
    {u"twitter", u"X", u"x"},
    {u"xiaohongshu", u"小红书", u"xiaohongshu"},
    {u"wechatGallery", u"微信公众号", u"wechat-gallery"},
    {u"zhihu", u"知乎", u"zhihu"},
    {u"coolapk", u"酷安", u"coolapk"},
    {u"generic", u"网页", u""},
    {u"manual", u"手动粘贴", u""},
    {u"seed", u"内置", u""},
    {u"link", u"链接", u""},
    {u"imported", u"导入", u""},
}};

// The enum value is the row number, so a new source needs its row at the same position. A row left
// out at the end would still compile and give empty strings.
const SourceInfo& infoOf(ArticleSource source)
{
    return kSources[static_cast<size_t>(ArticleSource::Value(source))];
}

bool isOneOf(QStringView host, std::span<const QStringView> hosts)
{
    for (QStringView candidate : hosts) {
        if (host == candidate)
            return true;
    }
    return false;
}

// "news.weibo.com" is a sub-domain of "weibo.com"; "weibo.com" itself is not.
bool isSubdomainOf(QStringView host, std::span<const QStringView> domains)
{
    // The length test comes first so the index cannot go below zero. For "news.weibo.com" and
    // "weibo.com" the character at 14 - 9 - 1 = 4 is the dot, a match; for "notweibo.com" the one
    // at 2 is "t", no match.
    for (QStringView domain : domains) {
        if (host.size() > domain.size() + 1 && host.endsWith(domain) &&
            host[host.size() - domain.size() - 1] == u'.')
            return true;
    }
    return false;
}

// A bare domain matches only if it is listed among the hosts, because the sub-domain test turns it
// down.
bool matches(QStringView host, std::span<const QStringView> hosts, std::span<const QStringView> domains)
{
    return isOneOf(host, hosts) || isSubdomainOf(host, domains);
}

} // namespace

const std::array<ArticleSource, ArticleSource::kCount>& ArticleSource::values()
{
    static constexpr std::array<ArticleSource, kCount> all{
        Wechat, Jike,    Weibo,   Bilibili, Twitter, Xiaohongshu, WechatGallery,
        Zhihu,  Coolapk, Generic, Manual,   Seed,    Link,        Imported};
    return all;
}

QString ArticleSource::name() const
{
    return infoOf(*this).name.toString();
}

QString ArticleSource::label() const
{
    return infoOf(*this).label.toString();
}

std::optional<QString> ArticleSource::serverName() const
{
    const QStringView name = infoOf(*this).serverName;
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name.toString());
}

ArticleSource ArticleSource::fromUrl(const QString& url)
{
    // A link without a scheme, such as "weibo.com/123", parses as a path with no host and so ends
    // up Generic.
    const QUrl parsed(url);
    const QString host = parsed.isValid() ? parsed.host().toLower() : QString();
    if (host.isEmpty())
        return Generic;

    namespace h = site_hosts;
    // WechatGallery is never given here; it comes from its stored name or from the service's
    // "wechat-gallery".
    if (host == h::kWechatArticleHost)
        return Wechat;
    if (h::isJikeHost(host))
        return Jike;
    if (matches(host, h::kWeiboHosts, h::kWeiboDomains))
        return Weibo;
    if (matches(host, h::kBilibiliHosts, h::kBilibiliDomains))
        return Bilibili;
    if (matches(host, h::kTwitterHosts, h::kTwitterDomains))
        return Twitter;
    if (matches(host, h::kXiaohongshuHosts, h::kXiaohongshuDomains))
        return Xiaohongshu;
    if (matches(host, h::kZhihuHosts, h::kZhihuDomains))
        return Zhihu;
    if (matches(host, h::kCoolapkHosts, h::kCoolapkDomains))
        return Coolapk;
    return Generic;
}

std::optional<ArticleSource> ArticleSource::fromServer(const QString& serverName)
{
    // Without this, an empty name would equal the empty serverName of Generic and return that
    // source.
    if (serverName.isEmpty())
        return std::nullopt;
    for (ArticleSource source : values()) {
        if (infoOf(source).serverName == serverName)
            return source;
    }
    return std::nullopt;
}

std::optional<ArticleSource> ArticleSource::fromName(QStringView name)
{
    // The comparison is case-sensitive: "wechatGallery" is found, "wechatgallery" gives none.
    for (ArticleSource source : values()) {
        if (infoOf(source).name == name)
            return source;
    }
    return std::nullopt;
}
