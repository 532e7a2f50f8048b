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
std::string pictureBytes()
{
    QImage image(640, 400, QImage::Format_RGB32);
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
    const QString meta = declared == u"meta"_s ? u"<meta charset=\"%1\">"_s.arg(encoding) : QString();
    text.replace(u"<!--charset-->"_s, meta);
    QStringEncoder encoder(encoding.toLatin1().constData());
    if (!encoder.isValid())
        throw std::runtime_error("no encoder for " + encoding.toStdString());
    const QByteArray bytes = encoder.encode(text);
    const std::string contentType =
        declared == u"header"_s ? "text/html; charset=" + encoding.toStdString() : std::string("text/html");
    return [body = bytes.toStdString(), contentType](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, contentType);
    };
}

} // namespace

QString SampleArticleSite::legacy(const QString& encoding, const QString& declared)
{
    return u"/legacy/"_s + encoding + u'-' + declared;
}

QString SampleArticleSite::traditional(const QString& declared)
{
    return u"/traditional/big5-"_s + declared;
}

SampleArticleSite::SampleArticleSite()
{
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
    for (const QString& declared : {u"header"_s, u"meta"_s, u"none"_s}) {
        for (const QString& encoding : {u"GBK"_s, u"GB18030"_s})
            server_.on("GET", legacy(encoding, declared).toStdString(),
                       encodedPage(u"legacy.html"_s, encoding, declared));
        server_.on("GET", traditional(declared).toStdString(),
                   encodedPage(u"traditional.html"_s, u"Big5"_s, declared));
    }
    // Every picture of every page, the advertisements' too.
    server_.on("GET", R"(/.*\.(png|gif|jpg))",
               [bytes = pictureBytes()](const httplib::Request&, httplib::Response& response) {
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
    for (const RecordedRequest& request : server_.requests()) {
        const QString path = QString::fromStdString(request.path);
        if (path.endsWith(u".png"_s) || path.endsWith(u".gif"_s) || path.endsWith(u".jpg"_s))
            paths << path;
    }
    return paths;
}
