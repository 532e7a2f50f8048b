#pragma once

#include "tests/support/fake_http_server.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// A small site on 127.0.0.1 serving article pages written for the tests (tests/support/sample_pages,
// none copied from a real site) with their pictures, as pages come from the web: in UTF-8, GBK,
// GB18030 or Big5 (declared in the header, in a meta tag or not at all), behind a redirect, behind
// a sign-in or a cookie wall, and a page that is all menu.
class SampleArticleSite {
public:
    SampleArticleSite();

    // "http://127.0.0.1:<port>" joined with `path`.
    QString url(const QString& path) const;
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    // The paths of the pictures that were asked for.
    QStringList imagePathsRequested() const;

    // Paths of the pages.
    static constexpr const char* news = "/news/2024/0305/river.html";
    static constexpr const char* newsRedirect = "/go/42"; // answers 302 to the news page
    static constexpr const char* blog = "/blog/slow-reading/";
    static constexpr const char* jsonLd = "/jsonld/night-market";
    static constexpr const char* portal = "/portal";
    static constexpr const char* signIn = "/members/report";
    static constexpr const char* cookieWall = "/cookie/travel";
    // The county-archive page in simplified Chinese, "/legacy/<encoding>-<header|meta|none>", and
    // the bookshop page in traditional Chinese, "/traditional/big5-<header|meta|none>".
    static QString legacy(const QString& encoding, const QString& declared);
    static QString traditional(const QString& declared);

    // The winter-garden post, "/lazy/<form>": its first picture is plain, the other two load lazily
    // in `form` (one of lazyPictureForms()) over a placeholder, without width and height. A picture
    // "/img/lazy/<n>-<width>.png" is that wide, any other 640; placeholders are a single pixel.
    static QString lazyPictures(const QString& form);
    static QStringList lazyPictureForms();

    // A page whose script never returns while the site spins; the news page once it stopped.
    static constexpr const char* spinning = "/spin/article";
    void stopSpinning() { *spinning_ = false; }

private:
    std::shared_ptr<std::atomic<bool>> spinning_ = std::make_shared<std::atomic<bool>>(true);
    FakeHttpServer server_;
};
