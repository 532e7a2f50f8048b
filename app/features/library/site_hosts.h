#pragma once

#include <QStringView>
#include <array>

// The public hosts of the sites the library tells apart. Values of the build, kept in this one
// place: the source rules and the URL normalisation read them from here.
namespace site_hosts {

// WeChat's official-account articles.
inline constexpr QStringView kWechatArticleHost = u"mp.weixin.qq.com";

// Jike's web domain in its two forms. Any host whose text ends with one of them is Jike's.
inline constexpr std::array<QStringView, 2> kJikeWebDomains{u"okjike.com", u"okjike.cn"};
// Links to the mobile pages become links to the desktop pages.
inline constexpr QStringView kJikeMobileWebHost = u"m.okjike.com";
inline constexpr QStringView kJikeDesktopWebHost = u"web.okjike.com";

inline constexpr std::array<QStringView, 5> kWeiboHosts{u"weibo.com", u"www.weibo.com", u"weibo.cn",
                                                        u"m.weibo.cn", u"t.cn"};
inline constexpr std::array<QStringView, 2> kWeiboDomains{u"weibo.com", u"weibo.cn"};
// Weibo's image CDN serves its images only to requests that name Weibo's site as the referer.
inline constexpr QStringView kWeiboImageCdnDomain = u"sinaimg.cn";
inline constexpr QStringView kWeiboReferer = u"https://weibo.com/";

inline constexpr std::array<QStringView, 3> kBilibiliHosts{u"bilibili.com", u"www.bilibili.com", u"b23.tv"};
inline constexpr std::array<QStringView, 1> kBilibiliDomains{u"bilibili.com"};

inline constexpr std::array<QStringView, 4> kTwitterHosts{u"x.com", u"twitter.com", u"mobile.twitter.com",
                                                          u"t.co"};
inline constexpr std::array<QStringView, 2> kTwitterDomains{u"x.com", u"twitter.com"};

inline constexpr std::array<QStringView, 4> kXiaohongshuHosts{u"xiaohongshu.com", u"www.xiaohongshu.com",
                                                              u"xhslink.com", u"xhslink.cn"};
inline constexpr std::array<QStringView, 1> kXiaohongshuDomains{u"xiaohongshu.com"};

inline constexpr std::array<QStringView, 3> kZhihuHosts{u"zhihu.com", u"www.zhihu.com",
                                                        u"zhuanlan.zhihu.com"};
inline constexpr std::array<QStringView, 1> kZhihuDomains{u"zhihu.com"};

inline constexpr std::array<QStringView, 3> kCoolapkHosts{u"coolapk.com", u"www.coolapk.com",
                                                          u"m.coolapk.com"};
inline constexpr std::array<QStringView, 1> kCoolapkDomains{u"coolapk.com"};

} // namespace site_hosts

namespace site_hosts {

// `host` in lower case. A plain suffix test: the bare domain, every sub-domain and any host that
// merely ends with the same letters count.
inline bool isJikeHost(QStringView host)
{
    for (QStringView domain : kJikeWebDomains) {
        if (host.endsWith(domain))
            return true;
    }
    return false;
}

} // namespace site_hosts

namespace site_hosts {

// The pages the web clipper opens first, so that the site sets its cookies before the article.
inline constexpr QStringView kXiaohongshuHomeUrl = u"https://www.xiaohongshu.com/";
inline constexpr QStringView kZhihuHomeUrl = u"https://www.zhihu.com/";
// Xiaohongshu's image CDN, for an image known only by its trace id.
inline constexpr QStringView kXiaohongshuImageCdnHost = u"sns-img-qc.xhscdn.com";

} // namespace site_hosts
