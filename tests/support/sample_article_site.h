#pragma once

#include "tests/support/fake_http_server.h"

#include <QString>
#include <QStringList>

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

private:
    FakeHttpServer server_;
};
