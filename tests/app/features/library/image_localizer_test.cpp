/*
 * Exercises the step that downloads the remote images of a Markdown text, stores them under the
 * article's images folder and points the references at the local files. The first tests check the
 * static rules for extensions, request headers and reference matching without a network. The
 * fixture then runs whole passes against a fake host and a temporary data folder, comparing the
 * rewritten text, the files on disk, the log and the recorded requests. File numbers follow
 * document order and are fixed before any result is known, which is why failures leave gaps. The
 * status is 0 with nothing to fetch, 1 when every download succeeded and 2 otherwise.
 */
#include "app/features/library/image_localizer.h"
#include "tests/app/features/library/save_test_support.h"
#include "tests/support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

TEST(ImageLocalizerRulesTest, ExtensionFromTheContentTypeElseThePathElseJpg)
{
    struct Case {
        std::optional<QString> contentType;
        QString url;
        QString extension;
    };
    // The content type is matched without its parameters, surrounding blanks or case. An
    // unsupported type such as avif counts as none, so the path decides. Only the path is looked
    // at: in photo.jpeg?x=1.png the query is ignored and jpeg becomes jpg.
    const std::vector<Case> cases{
        {u"image/jpeg; charset=binary"_s, u"https://a.example/x.png"_s, u"jpg"_s},
        {u" IMAGE/PNG "_s, u"https://a.example/x"_s, u"png"_s},
        {u"image/gif"_s, u"https://a.example/x.jpg"_s, u"gif"_s},
        {u"image/webp"_s, u"https://a.example/x"_s, u"webp"_s},
        {u"image/avif"_s, u"https://a.example/photo.PNG"_s, u"png"_s},
        {std::nullopt, u"https://a.example/photo.jpeg?x=1.png"_s, u"jpg"_s},
        {std::nullopt, u"https://a.example/anim.gif#frame.png"_s, u"gif"_s},
        {u"application/octet-stream"_s, u"https://a.example/a.WebP"_s, u"webp"_s},
        {std::nullopt, u"https://a.example/download?id=7"_s, u"jpg"_s},
        {std::nullopt, u"not a url"_s, u"jpg"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageLocalizer::extensionOf(c.contentType, c.url), c.extension) << c.url.toStdString();
}

TEST(ImageLocalizerRulesTest, WeiboImagesCarryTheWeiboReferer)
{
    // Compared in full, so a change to the browser identification the localizer sends has to be
    // made here too.
    const QByteArray userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 "
                                 "(KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36";
    const HttpHeaders plain{{"User-Agent", userAgent}};
    const HttpHeaders weibo{{"User-Agent", userAgent}, {"Referer", "https://weibo.com/"}};
    EXPECT_EQ(ImageLocalizer::headersFor(u"https://wx1.sinaimg.cn/large/a.jpg"_s), weibo);
    // The host is matched without regard to case, either as the domain itself or below a dot. The
    // fourth address only ends in the same letters and therefore gets no Referer.
    EXPECT_EQ(ImageLocalizer::headersFor(u"https://WX2.SinaImg.CN/a.jpg"_s), weibo);
    EXPECT_EQ(ImageLocalizer::headersFor(u"https://sinaimg.cn/a.jpg"_s), weibo);
    EXPECT_EQ(ImageLocalizer::headersFor(u"https://notsinaimg.cn/a.jpg"_s), plain);
    EXPECT_EQ(ImageLocalizer::headersFor(u"https://mmbiz.qpic.cn/a.jpg"_s), plain);
}

// The matching is narrow on purpose of the rewriting: only Markdown images count, not HTML tags or
// plain links. A blank before the address and a title after it are allowed, the scheme must be in
// lower case, and a local path has to begin with images/ directly.
TEST(ImageLocalizerRulesTest, RemoteAndLocalReferences)
{
    EXPECT_TRUE(ImageLocalizer::hasRemoteImages(u"a ![x]( https://a.example/1.png \"t\" ) b"_s));
    EXPECT_TRUE(ImageLocalizer::hasRemoteImages(u"![](http://a.example/1.png)"_s));
    EXPECT_FALSE(ImageLocalizer::hasRemoteImages(u"![](HTTPS://a.example/1.png)"_s));
    EXPECT_FALSE(
        ImageLocalizer::hasRemoteImages(u"![](images/01.jpg) <img src=\"https://a.example/1.png\">"_s));
    EXPECT_FALSE(ImageLocalizer::hasRemoteImages(u"[link](https://a.example/)"_s));
    EXPECT_TRUE(ImageLocalizer::hasLocalImages(u"![](images/01.jpg)"_s));
    EXPECT_TRUE(ImageLocalizer::hasLocalImages(u"![alt]( images/x.png)"_s));
    EXPECT_FALSE(
        ImageLocalizer::hasLocalImages(u"![](./images/01.jpg) ![](https://a.example/images/1.png)"_s));
}

class ImageLocalizerTest : public testing::Test, public LoggedTest {
protected:
    // Logging starts in the body because clock_ is a member and exists only once the members have
    // been built.
    ImageLocalizerTest() { startLog(clock_); }

    LocalizedMarkdown localize(const QString& markdown, QSet<QString> reserved = {},
                               ImageDownloadLimits limits = {})
    {
        // Each call gets its own localizer, so no state carries over between two calls in one test
        // except the files on disk. runTask completes the task while this local object is still
        // alive.
        ImageLocalizer localizer(
            network_, [this]() -> QCoro::Task<QString> { co_return QString(dataDir_); }, limits);
        return runTask(localizer.localize(kId, markdown, std::move(reserved)));
    }
    QString imagesDir() const { return dataDir_ + u"/articles/"_s + kId + u"/images"_s; }
    QStringList imageFiles() const { return QDir(imagesDir()).entryList(QDir::Files, QDir::Name); }
    // A missing file reads as empty bytes, so a comparison with real image bytes fails cleanly.
    QByteArray imageBytes(const QString& name) const
    {
        QFile file(imagesDir() + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString ref(const std::string& name) const { return u"![](%1)"_s.arg(host_.url(name)); }

    static inline const QString kId = u"1700000000000"_s;
    TempHome home_;
    FakeClock clock_;
    FakeImageHost host_;
    QNetworkAccessManager network_;
    // Has to stay below home_: members are initialized in declaration order and this initializer
    // uses it.
    QString dataDir_ = home_.makeFolder(u"data"_s);
};

TEST_F(ImageLocalizerTest, WithoutRemoteImagesNothingIsTouched)
{
    const QString markdown =
        u"![](images/01.jpg) ![](HTTPS://a.example/b.png) <img src=\"http://a.example/c.png\"> ![](data:image/png;base64,AA)"_s;
    EXPECT_EQ(localize(markdown), (LocalizedMarkdown{markdown, 0}));
    // Not even an empty images folder may be left behind, and no event is logged for a pass
    // without work.
    EXPECT_FALSE(QFileInfo::exists(imagesDir()));
    EXPECT_TRUE(behaviors("images_localized").empty());
}

TEST_F(ImageLocalizerTest, DownloadsNumberedFilesAndRewritesTheReferences)
{
    // Each image takes another route to its extension: the first has a content type and no suffix,
    // the other two have an empty content type and use the path. The third holds PNG bytes but is
    // named .gif and stays gif, so the body is not inspected.
    host_.put("photo", {200, jpegBytes(), "image/jpeg", 0ms});
    host_.put("chart.png", {200, pngBytes(), "", 0ms});
    host_.put("图表二.gif", {200, pngBytes(), "", 0ms});
    const QString markdown =
        u"前言\n![第一张](%1 \"说明文字\")\n中段 ![](  %2  ) 结尾![](%3)"_s.arg(host_.url("photo"))
            .arg(host_.url("chart.png"))
            .arg(host_.url("图表二.gif"));

    const LocalizedMarkdown result = localize(markdown);

    // The whole reference is replaced, so alt text, title and inner blanks are lost while the text
    // around it stays as it was.
    EXPECT_EQ(result.markdown, u"前言\n![](images/01.jpg)\n中段 ![](images/02.png) 结尾![](images/03.gif)"_s);
    EXPECT_EQ(result.imageStatus, 1);
    EXPECT_EQ(imageFiles(), (QStringList{u"01.jpg"_s, u"02.png"_s, u"03.gif"_s}));
    EXPECT_EQ(imageBytes(u"01.jpg"_s), jpegBytes());
    EXPECT_EQ(imageBytes(u"02.png"_s), pngBytes());
    for (const RecordedRequest& request : host_.requests())
        EXPECT_THAT(request.header("User-Agent"), HasSubstr("Chrome/126.0.0.0"));
    const auto events = behaviors("images_localized");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["input"], (Json{{"articleId", kId.toStdString()}}));
    EXPECT_EQ(events[0]["output"], (Json{{"total", 3}, {"ok", 3}, {"fail", 0}}));
}

TEST_F(ImageLocalizerTest, ReservedNumbersAreSkippedAndNumbersAreNotPaddedBeyondTwoDigits)
{
    host_.put("a", {200, jpegBytes(), "image/jpeg", 0ms});
    host_.put("b", {200, pngBytes(), "image/png", 0ms});

    // Names without a numeric stem reserve nothing.
    EXPECT_EQ(
        localize(ref("a") + ref("b"), {u"01.jpg"_s, u"02.png"_s, u"cover.png"_s, u".hidden"_s}).markdown,
        u"![](images/03.jpg)![](images/04.png)"_s);

    QSet<QString> nine;
    for (int i = 1; i <= 9; ++i)
        nine.insert(u"%1.jpg"_s.arg(i, 2, 10, QChar(u'0')));
    EXPECT_EQ(localize(ref("a"), nine).markdown, u"![](images/10.jpg)"_s);

    QSet<QString> ninetyNine;
    // These names are not padded, so the first is 1.gif. It still blocks 01, because the stem is
    // read as a number and not compared as text.
    for (int i = 1; i <= 99; ++i)
        ninetyNine.insert(u"%1.gif"_s.arg(i));
    EXPECT_EQ(localize(ref("b"), ninetyNine).markdown, u"![](images/100.png)"_s);
}

TEST_F(ImageLocalizerTest, AFailedDownloadKeepsItsReferenceAndItsNumber)
{
    host_.put("a", {200, jpegBytes(), "image/jpeg", 0ms});
    // A successful answer without a body counts as a failure, just like the missing address, which
    // the host was never given.
    host_.put("empty", {200, QByteArray(), "image/png", 0ms});
    host_.put("c", {200, pngBytes(), "image/png", 0ms});
    const QString missing = u"![缺失](%1 \"标题\")"_s.arg(host_.url("missing"));
    const QString empty = ref("empty");

    const LocalizedMarkdown result = localize(ref("a") + missing + empty + ref("c"));

    // The failed references come back character for character, title included. They used up 02 and
    // 03, so the last image is 04.
    EXPECT_EQ(result.markdown, u"![](images/01.jpg)"_s + missing + empty + u"![](images/04.png)"_s);
    EXPECT_EQ(result.imageStatus, 2);
    EXPECT_EQ(imageFiles(), (QStringList{u"01.jpg"_s, u"04.png"_s}));
    const auto warnings = messages("ImageLocalizer", "warn");
    // Downloads overlap, so the order of the warnings is not fixed; the position in brackets ties
    // each one to its reference.
    EXPECT_THAT(warnings, testing::UnorderedElementsAre(
                              "download failed (2/4) " + host_.url("missing").toStdString() + ": HTTP 404",
                              "download failed (3/4) " + host_.url("empty").toStdString() + ": empty body"));
    EXPECT_EQ(behaviors("images_localized").back()["output"], (Json{{"total", 4}, {"ok", 2}, {"fail", 2}}));
}

TEST_F(ImageLocalizerTest, EveryDownloadFailingStillGivesPartial)
{
    const LocalizedMarkdown result = localize(ref("gone") + ref("also-gone"));
    // No success at all is still 2, not 0, which keeps it apart from a text without remote images.
    EXPECT_EQ(result.imageStatus, 2);
    EXPECT_EQ(result.markdown, ref("gone") + ref("also-gone"));
    EXPECT_EQ(behaviors("images_localized").back()["output"], (Json{{"total", 2}, {"ok", 0}, {"fail", 2}}));
}

TEST_F(ImageLocalizerTest, ThreeDownloadsAtATimeNumberedInDocumentOrder)
{
    QString markdown;
    for (int i = 1; i <= 7; ++i) {
        const std::string name = "slow" + std::to_string(i);
        // The first ones take longest, so later ones finish first.
        host_.put(name, {200, i % 2 ? jpegBytes() : pngBytes(), i % 2 ? "image/jpeg" : "image/png",
                         std::chrono::milliseconds(40 * (8 - i))});
        markdown += ref(name);
    }

    const LocalizedMarkdown result = localize(markdown);

    // An exact count: more would break the limit, and fewer would mean that the downloads do not
    // overlap as intended.
    EXPECT_EQ(host_.mostInFlight(), 3);
    EXPECT_EQ(result.markdown, u"![](images/01.jpg)![](images/02.png)![](images/03.jpg)![](images/04.png)"
                               u"![](images/05.jpg)![](images/06.png)![](images/07.jpg)"_s);
}

TEST_F(ImageLocalizerTest, ASlowOrOversizedImageStaysRemote)
{
    host_.put("slow", {200, jpegBytes(), "image/jpeg", 1500ms});
    host_.put("huge", {200, QByteArray(4096, 'x'), "image/jpeg", 0ms});
    // Without a length to go by, the download stops once the body outgrows the limit.
    host_.put("streamed", {200, QByteArray(64 * 1024, 'y'), "image/jpeg", 0ms, true});
    // Also sent without a length, to show that a missing length alone is no reason to refuse an
    // image.
    host_.put("small", {200, pngBytes(), "image/png", 0ms, true});

    // The limits are far below the defaults to keep the test quick: 1500 ms of delay against 300
    // ms, and 4096 and 65536 bytes against 2048.
    const LocalizedMarkdown result = localize(ref("slow") + ref("huge") + ref("streamed") + ref("small"), {},
                                              {.timeout = 300ms, .maxBytes = 2048});

    EXPECT_EQ(result.markdown, ref("slow") + ref("huge") + ref("streamed") + u"![](images/04.png)"_s);
    EXPECT_EQ(result.imageStatus, 2);
    EXPECT_EQ(imageBytes(u"04.png"_s), pngBytes());
    EXPECT_THAT(messages("ImageLocalizer", "warn"),
                testing::UnorderedElementsAre(
                    testing::AllOf(HasSubstr("(1/4)"), HasSubstr("timed out")),
                    testing::AllOf(HasSubstr("(2/4)"), HasSubstr("larger than 2048 bytes")),
                    testing::AllOf(HasSubstr("(3/4)"), HasSubstr("larger than 2048 bytes"))));
}

TEST_F(ImageLocalizerTest, AnIdThatCannotNameAFolderFailsBeforeAnyDownload)
{
    host_.put("a", {200, jpegBytes(), "image/jpeg", 0ms});
    ImageLocalizer localizer(network_, [this]() -> QCoro::Task<QString> { co_return QString(dataDir_); });
    // Joined below the articles folder, this id would lead back up into the data folder itself,
    // which is where the last check looks. The id has to be refused before the first request,
    // hence the empty request list.
    EXPECT_THROW(runTask(localizer.localize(u"../outside"_s, ref("a"))), std::invalid_argument);
    EXPECT_TRUE(host_.requests().empty());
    EXPECT_FALSE(QFileInfo::exists(dataDir_ + u"/outside"_s));
}

} // namespace
