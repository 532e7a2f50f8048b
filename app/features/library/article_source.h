#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// Where an article came from. Stored in articles.source by its value name ("wechat",
// "wechatGallery", …); the screens show its Chinese label.
class ArticleSource {
public:
    enum Value {
        Wechat,
        Jike,
        Weibo,
        Bilibili,
        Twitter,
        Xiaohongshu,
        WechatGallery,
        Zhihu,
        Coolapk,
        Generic, // any web page
        Manual,  // written or pasted by hand
        Seed,    // a first-run guide article
        Link,    // a bare link whose body could not be fetched
        Imported // from a batch import whose file gives no URL
    };
    static constexpr int kCount = Imported + 1;

    constexpr ArticleSource(Value value)
        : value_(value)
    {}
    constexpr operator Value() const { return value_; }

    // Every value, in declaration order.
    static const std::array<ArticleSource, kCount>& values();

    // The value name as stored ("wechatGallery").
    QString name() const;
    QString label() const;
    // The parse service's name for the site; none for the sources it never reports.
    std::optional<QString> serverName() const;

    // The source that the URL's host implies; `Generic` for a text without a host.
    static ArticleSource fromUrl(const QString& url);
    // Exact, case-sensitive match with the parse service's names; none for any other name.
    static std::optional<ArticleSource> fromServer(const QString& serverName);
    // Exact match with the value names.
    static std::optional<ArticleSource> fromName(QStringView name);

private:
    Value value_;
};
