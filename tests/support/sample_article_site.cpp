/*
 * Serves a fixed set of article pages and their pictures from the fake HTTP server. The
 * constructor registers all the routes; page texts are read from disk and encoded at that point,
 * so a missing page or encoder throws there and not during a request. The static path functions
 * build the same strings for the constructor and for tests, which keeps routes and requests in
 * step. Pictures are generated, and the paths asked for can be read back from the server's record.
 */
#include "tests/support/sample_article_site.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStringEncoder>
#include <httplib.h>
#include <stdexcept>

#ifndef LUMORA_SAMPLE_PAGES_DIR
#error "LUMORA_SAMPLE_PAGES_DIR is set by the build"
#endif

using namespace Qt::StringLiterals;

namespace {

// Sample files are read as UTF-8, including those that are later served in another encoding.
QString pageText(const QString& name)
{
    QFile file(QStringLiteral(LUMORA_SAMPLE_PAGES_DIR) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("sample page missing: " + name.toStdString());
    return QString::fromUtf8(file.readAll());
}

std::string utf8Page(const QString& name)
{
    return pageText(name).toStdString();
}

// A picture large enough that no extractor takes it for an icon.
std::string pictureBytes(int width = 640)
{
    // The height is five eighths of the width, so the default of 640 gives 640 by 400.
    QImage image(width, width * 5 / 8, QImage::Format_RGB32);
    image.fill(QColor(0x6a, 0x8c, 0x7d));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// `name` in `encoding`, its charset in the header, in a meta tag, or nowhere.
httplib::Server::Handler encodedPage(const QString& name, const QString& encoding, const QString& declared)
{
    QString text = pageText(name);
    // For any value but "meta" the placeholder is replaced by nothing, so the markup itself does
    // not name the encoding.
    const QString meta = declared == u"meta"_s ? u"<meta charset=\"%1\">"_s.arg(encoding) : QString();
    text.replace(u"<!--charset-->"_s, meta);
    QStringEncoder encoder(encoding.toLatin1().constData());
    // Which encodings Qt knows beyond the Unicode ones and Latin-1 depends on how it was built, so
    // GBK, GB18030 or Big5 may be absent.
    if (!encoder.isValid())
        throw std::runtime_error("no encoder for " + encoding.toStdString());
    const QByteArray bytes = encoder.encode(text);
    // Both "meta" and "none" send a bare text/html; they differ only in the markup.
    const std::string contentType =
        declared == u"header"_s ? "text/html; charset=" + encoding.toStdString() : std::string("text/html");
    return [body = bytes.toStdString(), contentType](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, contentType);
    };
}

// A transparent GIF of one pixel, the placeholder lazy pictures show until their loader runs.
const char* const kPixelGif = "R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==";

// The markup of pictures 2 and 3 of the winter-garden post in each lazy form; %1 is the number,
// %2 the placeholder pixel.
struct LazyPictureForm {
    // Also the last part of the page's path, and what lazyPictureForms() returns, so a new row
    // gets its route without further changes.
    const char* name;
    // A name with a width, such as "%1-480.png", is answered with a picture of that width; a plain
    // "%1.png" gets the default one.
    const char* markup;
};
const LazyPictureForm kLazyPictureForms[] = {
    {"data-src",
     R"(<img class="lazyload" src="data:image/gif;base64,%2" data-src="/img/lazy/%1.png" alt="">)"},
    {"data-lazy-src",
     R"(<img loading="lazy" src="data:image/gif;base64,%2" data-lazy-src="/img/lazy/%1.png" alt="">)"},
    {"data-original", R"(<img class="lazy" src="/img/placeholder.gif" data-original="/img/lazy/%1.png">)"},
    {"data-srcset",
     R"(<img class="lazyload" src="/img/placeholder.gif" data-sizes="auto" )"
     R"(data-srcset="/img/lazy/%1-480.png 480w, /img/lazy/%1-1200.png 1200w, /img/lazy/%1-800.png 800w">)"},
    {"data-lazy-srcset",
     R"(<img src="data:image/gif;base64,%2" data-lazy-srcset="/img/lazy/%1-600.png 1x, /img/lazy/%1-1200.png 2x">)"},
    {"picture",
     R"(<picture><source type="image/png" data-srcset="/img/lazy/%1-480.png 480w, /img/lazy/%1-1200.png 1200w">)"
     R"(<img class="lazyload" src="/img/placeholder.gif" data-src="/img/lazy/%1-480.png" alt=""></picture>)"},
    {"srcset",
     R"(<img src="data:image/gif;base64,%2" srcset="/img/lazy/%1-480.png 480w, /img/lazy/%1-1200.png 1200w">)"},
    {"noscript",
     R"(<img class="lazy" src="/img/placeholder.gif" alt=""><noscript><img src="/img/lazy/%1.png" alt=""></noscript>)"},
};

httplib::Server::Handler lazyPicturesPage(const QString& markup)
{
    QString text = pageText(u"lazy_pictures.html"_s);
    // Plain replacement is used because some forms have no %2, which QString::arg() would warn
    // about. For "data-src" and number 2 the result holds data-src="/img/lazy/2.png" with the
    // pixel inlined in src.
    for (const QString& number : {u"2"_s, u"3"_s})
        text.replace(
            u"<!--picture "_s + number + u"-->"_s,
            QString(markup).replace(u"%1"_s, number).replace(u"%2"_s, QString::fromLatin1(kPixelGif)));
    return [body = text.toStdString()](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "text/html; charset=utf-8");
    };
}

// The script never returns, so a browser engine that runs it does not finish loading the page.
const char* const kSpinningPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>一直在算的网页</title>"
    "</head><body><p>正在加载……</p><script>for (;;) {}</script></body></html>";

} // namespace

QString SampleArticleSite::lazyPictures(const QString& form)
{
    return u"/lazy/"_s + form;
}

QStringList SampleArticleSite::lazyPictureForms()
{
    QStringList forms;
    for (const LazyPictureForm& form : kLazyPictureForms)
        forms << QString::fromLatin1(form.name);
    return forms;
}

QString SampleArticleSite::legacy(const QString& encoding, const QString& declared)
{
    // "GBK" and "meta" give "/legacy/GBK-meta".
    return u"/legacy/"_s + encoding + u'-' + declared;
}

QString SampleArticleSite::traditional(const QString& declared)
{
    return u"/traditional/big5-"_s + declared;
}

SampleArticleSite::SampleArticleSite()
{
    // Makes a handler that owns its page text, since handlers run long after the constructor's
    // locals are gone.
    const auto html = [](std::string body) {
        return [body = std::move(body)](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "text/html; charset=utf-8");
        };
    };
    server_.on("GET", news, html(utf8Page(u"news.html"_s)));
    server_.on("GET", newsRedirect,
               [](const httplib::Request&, httplib::Response& response) { response.set_redirect(news); });
    server_.on("GET", blog, html(utf8Page(u"blog.html"_s)));
    server_.on("GET", jsonLd, html(utf8Page(u"jsonld.html"_s)));
    server_.on("GET", portal, html(utf8Page(u"portal.html"_s)));
    server_.on("GET", signIn, html(utf8Page(u"members.html"_s)));
    server_.on("GET", cookieWall, html(utf8Page(u"cookie.html"_s)));
    // Three ways to declare the charset times three encodings, nine pages in all.
    for (const QString& declared : {u"header"_s, u"meta"_s, u"none"_s}) {
        for (const QString& encoding : {u"GBK"_s, u"GB18030"_s})
            server_.on("GET", legacy(encoding, declared).toStdString(),
                       encodedPage(u"legacy.html"_s, encoding, declared));
        server_.on("GET", traditional(declared).toStdString(),
                   encodedPage(u"traditional.html"_s, u"Big5"_s, declared));
    }
    for (const LazyPictureForm& form : kLazyPictureForms)
        server_.on("GET", lazyPictures(QString::fromLatin1(form.name)).toStdString(),
                   lazyPicturesPage(QString::fromLatin1(form.markup)));
    // The flag is read at each request, so the same address can spin at one load and give the news
    // article at the next.
    server_.on("GET", spinning,
               [spinning = spinning_, news = utf8Page(u"news.html"_s)](const httplib::Request&,
                                                                       httplib::Response& response) {
                   response.set_content(*spinning ? std::string(kSpinningPage) : news,
                                        "text/html; charset=utf-8");
               });
    // cpp-httplib takes the first registered pattern that matches the path. The placeholder and
    // sized pictures must therefore come before the general picture route, which would match them
    // too.
    server_.on("GET", R"(/.*placeholder\.gif)",
               [bytes = QByteArray::fromBase64(kPixelGif).toStdString()](const httplib::Request&,
                                                                         httplib::Response& response) {
                   response.set_content(bytes, "image/gif");
               });
    // The number after the dash becomes the width: "/img/lazy/2-480.png" is 480 by 300, so the
    // size of a fetched picture tells which candidate was chosen. "/img/lazy/2.png" has no dash
    // and falls through to the general route.
    server_.on("GET", R"(/img/lazy/\d+-(\d+)\.png)",
               [](const httplib::Request& request, httplib::Response& response) {
                   response.set_content(pictureBytes(std::stoi(request.matches[1].str())), "image/png");
               });
    // Every picture of every page, the advertisements' too.
    server_.on("GET", R"(/.*\.(png|gif|jpg))",
               [bytes = pictureBytes()](const httplib::Request&, httplib::Response& response) {
                   // The bytes are PNG whatever the extension in the path.
                   response.set_content(bytes, "image/png");
               });
}

QString SampleArticleSite::url(const QString& path) const
{
    return server_.url(path).toString();
}

QStringList SampleArticleSite::imagePathsRequested() const
{
    QStringList paths;
    // Goes through a copy of the record in the order it was kept. Placeholders count as pictures
    // here, and a path fetched twice is listed twice.
    for (const RecordedRequest& request : server_.requests()) {
        const QString path = QString::fromStdString(request.path);
        if (path.endsWith(u".png"_s) || path.endsWith(u".gif"_s) || path.endsWith(u".jpg"_s))
            paths << path;
    }
    return paths;
}
