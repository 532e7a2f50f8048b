// Saving a link with no parse server set: the page is read in a hidden web page and extracted with
// the capture's page scripts. Pages written for the tests come from a local site; each is saved
// through the add sheet, and the stored article is compared with what the page holds.

#include "account/src/ui/vask_buttons.h"
#include "app/features/library/article_folder.h"
#include "app/features/library/image_localizer.h"
#include "app/features/library/publish_date.h"
#include "app/features/library/widgets/add_article_sheet.h"
#include "app/features/reader/original/capture_extractor.h"
#include "app/features/reader/original/hidden_page_reader.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/event_loop_gaps.h"
#include "tests/support/sample_article_site.h"
#include "tests/support/wait_for.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <httplib.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Wires up the whole path of a save: the add sheet hands the link to repository_, whose parse
// service is given reader_ as its page reader, and reader_ works with extractor_ and profile_. The
// tests judge the outcome by the article that comes back, by the files under dataDir_ and by the
// log, where the reasons for failed reads are found.
class PageReadingTest : public DatabaseTest, public LoggedTest {
protected:
    static void SetUpTestSuite()
    {
        // Flags set from outside win, and these only fill the gap. Both variables must be set
        // before the web engine starts, as it reads them then, so this runs ahead of the first
        // fixture.
        if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    PageReadingTest()
    {
        startLog(clock_);
        window_.resize(900, 700);
        window_.show();
    }

    ~PageReadingTest() override
    {
        // The hidden pages go on the event loop, before their profile.
        waitForPostedEvents();
        delete profile_;
    }

    // Pastes the link into the add sheet and saves it, as a user does; the article the save ended
    // with (complete or bare link).
    Article saveThroughSheet(const QString& url)
    {
        // Filled by the callback below; until then it is empty, which is what the wait watches.
        std::optional<Article> saved;
        QCoro::Task<> showing = AddArticleSheet::show(&window_, {&repository_, &toast_},
                                                      {.onLinkSaved = [&saved](const Article& a) {
                                                          saved = a;
                                                      }});
        // Relies on show() having created the sheet as a descendant of window_ by the time it
        // hands back its task.
        auto* sheet = window_.findChild<AddArticleSheet*>();
        EXPECT_NE(sheet, nullptr);
        // This function returns a value, so an ASSERT macro can't be used, and the EXPECT above
        // doesn't stop it; without this check the next line would use a null pointer.
        if (sheet == nullptr)
            return Article{};
        sheet->linkField()->setText(url);
        sheet->saveButton()->click();
        // Longer than the reader's 40 s readTimeout, so a read that runs out of time can still end
        // as a bare link before the test gives up.
        EXPECT_TRUE(waitFor([&] { return saved.has_value(); }, 60s, "the link's save"));
        // After a timeout this is an empty article with no contentPath, so the callers' own checks
        // fail too.
        return saved.value_or(Article{});
    }

    // An article without contentPath is a bare link and gives an empty text.
    QString body(const Article& article) const
    {
        if (!article.contentPath)
            return QString();
        return QString::fromUtf8(ArticleFolder(dataDir_, article.id).readContent());
    }

    // The Chinese reason of the last save that ended as a bare link.
    static QString lastDegradeReason()
    {
        // The log grows through a test that saves several pages, so the loop runs to its end and
        // keeps the latest match. The result is the whole log line, which is why callers look for
        // their reason inside it; it is empty when no save was degraded.
        QString reason;
        for (const std::string& message : messages("ArticleRepository", "warn")) {
            if (message.find("degrade to link row") != std::string::npos)
                reason = QString::fromStdString(message);
        }
        return reason;
    }

    // The renderer named in the reader's line about the last page it dropped.
    static qint64 droppedRenderer()
    {
        // For "dropping the page (renderer 4211)" the captured number is 4211.
        static const QRegularExpression renderer(uR"(dropping the page \(renderer (\d+)\))"_s);
        // Stays 0 when no page was dropped, so callers must check for that before using it as a
        // process id.
        qint64 pid = 0;
        for (const std::string& message : messages("HiddenPageReader", "warn")) {
            const QRegularExpressionMatch match = renderer.match(QString::fromStdString(message));
            if (match.hasMatch())
                pid = match.captured(1).toLongLong();
        }
        return pid;
    }

    // The stored pictures of a body, in the order the body shows them.
    QStringList storedPictures(const Article& article, const QString& text) const
    {
        // Matches only pictures with an empty alt text and a path under images/. From
        // ![](images/1.jpg) it takes images/1.jpg, which becomes articles/<id>/images/1.jpg below
        // the data folder.
        static const QRegularExpression localImage(uR"(!\[\]\((images/[^)]+)\))"_s);
        QStringList paths;
        for (const QRegularExpressionMatch& match : localImage.globalMatch(text))
            paths << dataDir_ + u"/articles/"_s + article.id + u'/' + match.captured(1);
        return paths;
    }

    // The order of these members matters, as they are built from top to bottom: readerOptions_
    // copies the pointer profile_, reader_ takes extractor_ and readerOptions_, and repository_
    // takes the database, the network, the reader and the services above it.
    SampleArticleSite site_;
    std::unique_ptr<AppDatabase> database_ = makeDatabase();
    QNetworkAccessManager network_;
    UniqueMillis millis_;
    SaveBus bus_;
    Preferences preferences_{home_.path() + u"/config/lumora.conf"_s};
    QString dataDir_ = home_.makeFolder(u"data"_s);
    // Off the record: no cookie of one test reaches another.
    QWebEngineProfile* profile_ = new QWebEngineProfile();
    CaptureExtractor extractor_;
    // Each page script gets a few seconds, so a page that spins fails a save quickly.
    HiddenPageReaderOptions readerOptions_{.profile = profile_, .scriptTimeout = 6s, .readTimeout = 40s};
    HiddenPageReader reader_{extractor_, readerOptions_};
    // The parse service's options name a page reader and nothing else, so the links saved in these
    // tests are read through reader_. The resolver captures this and reads dataDir_ when it is
    // called, so the fixture has to outlive the repository's work.
    ArticleRepository repository_{
        *database_, std::make_unique<ParseService>(network_, ParseServiceOptions{.pageReader = &reader_}),
        ArticleRepositoryServices{preferences_, bus_, millis_, network_},
        ArticleRepositoryOptions{.dataDirResolver = [this]() -> QCoro::Task<QString> {
            co_return QString(dataDir_);
        }}};
    QWidget window_;
    AppToast toast_{clock_};
};

// What a sample page should turn into. Title, author and date must match exactly, while paragraphs
// and captions are pieces that have to occur somewhere in the body.
struct ReadablePage {
    const char* name;
    QString path;
    QString title;
    QString author;
    QString date; // as shown
    QStringList paragraphs;
    QStringList captions;
    // Counts the local pictures expected in the stored body.
    int images = 0;
    // Texts of the page around the article that must not reach the body.
    QStringList boilerplate;
};

// Stands apart from the table because the redirect row repeats its values and other tests compare
// titles with it.
const ReadablePage kNews{
    "news",
    QString::fromLatin1(SampleArticleSite::news),
    u"城西老河道改造完工 两岸步道下月开放"_s,
    u"周明"_s,
    u"2024年3月5日"_s,
    {u"经过十四个月的施工，城西老河道综合改造工程日前全部完工。"_s,
     u"工程负责人介绍，这次改造没有简单地把河道砌成水泥渠"_s,
     u"下一步，城东的两条支流也将按照同样的思路进行改造。"_s},
    {u"改造后的老河道，两岸种上了垂柳和芦苇"_s, u"三座人行桥之一，桥面用的是回收的旧木料"_s},
    2,
    {u"首页"_s, u"财经"_s, u"广告"_s, u"春季家电大促"_s, u"分享到"_s, u"相关阅读"_s, u"城南湿地公园"_s,
     u"网友评论"_s, u"终于等到了"_s, u"版权所有"_s, u"联系我们"_s, u"ad-banner"_s}};

// Rows copy from kNews when the program starts. Objects in one file are initialized from top to
// bottom, so kNews has to stay above this table.
const ReadablePage kPages[] = {
    kNews,
    {"blog with lazy images",
     QString::fromLatin1(SampleArticleSite::blog),
     u"慢慢读完一本书的三个小办法"_s,
     u"阿澄"_s,
     u"2023年11月20日"_s,
     {u"去年我给自己定了一个很小的目标：每个月认真读完一本书。"_s, u"时间不用长，但要固定。"_s,
      u"合上书以后，用三句话写下这本书讲了什么"_s},
     {u"在书页边上写下的笔记"_s},
     3,
     {u"订阅"_s, u"分享给朋友"_s, u"冬天的散步路线"_s, u"条评论"_s, u"第三个办法很好用"_s,
      u"静态博客生成器"_s, u"placeholder"_s, u"data:image"_s}},
    {"JSON-LD",
     QString::fromLatin1(SampleArticleSite::jsonLd),
     u"一座小城的夜市经济"_s,
     u"许静"_s,
     u"2023年7月14日"_s,
     {u"傍晚七点，河堤路上的灯一盏盏亮起来"_s, u"如今，夜市已经成了小城的一张名片"_s},
     {u"河堤路夜市，摊位一直排到桥头"_s},
     1,
     {u"专题"_s, u"订阅"_s, u"标签"_s, u"猜你喜欢"_s, u"老街上的修表铺"_s, u"ICP"_s}},
    // Read at the address the redirect ends on: the pictures' relative addresses hold only there.
    {"redirect", QString::fromLatin1(SampleArticleSite::newsRedirect), kNews.title, kNews.author, kNews.date,
     kNews.paragraphs, kNews.captions, kNews.images, kNews.boilerplate},
};

} // namespace

TEST_F(PageReadingTest, EachPageSavesAsItsArticleWithItsPicturesStoredHere)
{
    // All pages go through the same repository one after the other, so each save must also hold
    // its own beside the articles stored before it.
    for (const ReadablePage& page : kPages) {
        SCOPED_TRACE(page.name);
        const Article article = saveThroughSheet(site_.url(page.path));
        // Leaves the test at the first bare link, with the logged reason, since the checks below
        // need a body.
        ASSERT_TRUE(article.contentPath.has_value()) << lastDegradeReason().toStdString();
        const QString text = body(article);

        EXPECT_EQ(article.title, page.title);
        EXPECT_EQ(article.author, page.author);
        // Compares the date in the form a reader sees, such as 2024年3月5日, so the stored form may
        // differ. A missing date becomes an empty text.
        EXPECT_EQ(publishDateText(article.publishedAt.value_or(QString())), page.date);
        EXPECT_FALSE(text.contains(page.title)) << "the title shows once, above the body";
        for (const QString& paragraph : page.paragraphs)
            EXPECT_TRUE(text.contains(paragraph)) << paragraph.toStdString();
        for (const QString& caption : page.captions)
            EXPECT_TRUE(text.contains(caption)) << caption.toStdString();
        for (const QString& around : page.boilerplate)
            EXPECT_FALSE(text.contains(around)) << around.toStdString() << "\n" << text.toStdString();

        // Every picture in place, stored in the article's folder.
        EXPECT_FALSE(ImageLocalizer::hasRemoteImages(text)) << text.toStdString();
        // Set to Local only counts together with the checks around it: no remote address left in
        // the text, and a real file behind each local one.
        EXPECT_EQ(article.imageStatus, ImageStatus::Local);
        static const QRegularExpression localImage(uR"(!\[\]\((images/[^)]+)\))"_s);
        int images = 0;
        for (const QRegularExpressionMatch& match : localImage.globalMatch(text)) {
            ++images;
            EXPECT_TRUE(
                QFileInfo(dataDir_ + u"/articles/"_s + article.id + u'/' + match.captured(1)).isFile());
        }
        // The loop above passes when it finds no picture at all, so the count is what catches a
        // lost or doubled one.
        EXPECT_EQ(images, page.images) << text.toStdString();
    }
}

TEST_F(PageReadingTest, ChineseEncodingsDecodeWhereverTheyAreDeclaredOrWhenNot)
{
    // The same article is served with its encoding named in the HTTP header, in the page's meta
    // tag or nowhere. The expected texts are the same for each variant, so a wrong guess shows up
    // as a garbled title, author or paragraph. The rows marked none leave the reader only the
    // bytes to go by.
    const struct {
        QString path;
        QString title;
        QString author;
        QString date;
        QString paragraph;
    } cases[] = {
        {SampleArticleSite::legacy(u"GBK"_s, u"header"_s), u"县志办整理出一批清末地契文书"_s, u"陈书文"_s,
         u"2019年6月18日"_s, u"这些文书大多写在棉纸上，字迹清晰"_s},
        {SampleArticleSite::legacy(u"GBK"_s, u"meta"_s), u"县志办整理出一批清末地契文书"_s, u"陈书文"_s,
         u"2019年6月18日"_s, u"这些文书大多写在棉纸上，字迹清晰"_s},
        {SampleArticleSite::legacy(u"GB18030"_s, u"meta"_s), u"县志办整理出一批清末地契文书"_s, u"陈书文"_s,
         u"2019年6月18日"_s, u"这些文书大多写在棉纸上，字迹清晰"_s},
        {SampleArticleSite::legacy(u"GBK"_s, u"none"_s), u"县志办整理出一批清末地契文书"_s, u"陈书文"_s,
         u"2019年6月18日"_s, u"这些文书大多写在棉纸上，字迹清晰"_s},
        {SampleArticleSite::traditional(u"header"_s), u"老街書店的最後一個冬天"_s, u"林育安"_s,
         u"2021年12月8日"_s, u"不少老客人專程回來，有人帶走一整箱舊雜誌"_s},
        {SampleArticleSite::traditional(u"none"_s), u"老街書店的最後一個冬天"_s, u"林育安"_s,
         u"2021年12月8日"_s, u"不少老客人專程回來，有人帶走一整箱舊雜誌"_s},
    };
    for (const auto& page : cases) {
        SCOPED_TRACE(page.path.toStdString());
        const Article article = saveThroughSheet(site_.url(page.path));
        ASSERT_TRUE(article.contentPath.has_value()) << lastDegradeReason().toStdString();
        const QString text = body(article);
        EXPECT_EQ(article.title, page.title);
        EXPECT_EQ(article.author, page.author);
        EXPECT_EQ(publishDateText(article.publishedAt.value_or(QString())), page.date);
        EXPECT_TRUE(text.contains(page.paragraph)) << text.toStdString();
        EXPECT_FALSE(text.contains(page.title));
        EXPECT_FALSE(text.contains(u"版权所有"_s) || text.contains(u"版權所有"_s));
    }
}

TEST_F(PageReadingTest, PagesWithoutAReadableArticleEndAsABareLinkWithTheirReason)
{
    // Each page fails in its own way, and the reasons differ, so a row can't pass on the message
    // that an earlier row left in the log.
    const struct {
        const char* path;
        QString reason;
    } cases[] = {
        {SampleArticleSite::portal, u"网页里没有找到可读的正文"_s},
        {SampleArticleSite::signIn, u"这个网页要登录后才能阅读"_s},
        {SampleArticleSite::cookieWall, u"这个网页要先同意 Cookie 才能阅读"_s},
        {"/no/such/page", u"网页打不开（HTTP 404）"_s},
    };
    for (const auto& page : cases) {
        SCOPED_TRACE(page.path);
        const Article article = saveThroughSheet(site_.url(QString::fromLatin1(page.path)));
        EXPECT_FALSE(article.contentPath.has_value());
        // With no article read, the title falls back to the link's host, here the local site's
        // address without its port.
        EXPECT_EQ(article.title, u"127.0.0.1"_s);
        // The article shows the same text whatever went wrong; the particular reason is checked in
        // the log below.
        EXPECT_EQ(article.excerpt, u"正文抓取失败，点开手动补"_s);
        EXPECT_TRUE(lastDegradeReason().contains(page.reason)) << lastDegradeReason().toStdString();
    }
}

TEST_F(PageReadingTest, ReadsWaitOnTheEventLoopAndAPageThatNeverLoadsTimesOut)
{
    // Has to exist before the read starts, so that the gaps it measures include the start.
    EventLoopGaps gaps;
    // Calls the reader directly, without the sheet or the repository, so the gaps come from
    // reading alone and not from storing.
    QCoro::Task<ParseResult> reading = reader_.read(site_.url(QString::fromLatin1(SampleArticleSite::news)));
    const ParseResult news = runTask(std::move(reading), 60s);
    EXPECT_EQ(news.title, kNews.title);
    EXPECT_FALSE(news.source.has_value()) << "the saving code names the source from the URL";
    EXPECT_LT(gaps.longestMs(), 200) << "loading and extracting run beside the UI thread";

    // A server that takes the request and answers only once the test is over.
    std::atomic<bool> release{false};
    FakeHttpServer silent;
    silent.on("GET", "/slow", [&release](const httplib::Request&, httplib::Response& response) {
        while (!release)
            std::this_thread::sleep_for(10ms);
        response.set_content("<p>too late</p>", "text/html");
    });
    // Only the load timeout is shortened. The 30 s given to runTask below is a wide margin, so the
    // reader's own limit of 1.5 s is what ends the wait.
    HiddenPageReader quick(extractor_, {.profile = profile_, .loadTimeout = 1500ms});
    QCoro::Task<ParseResult> waiting = quick.read(silent.url(u"/slow"_s).toString());
    // Caught by hand rather than with EXPECT_THROW, because the message has to be compared as
    // well.
    try {
        runTask(std::move(waiting), 30s);
        ADD_FAILURE() << "a page that never loads gives no article";
    } catch (const ParseException& e) {
        EXPECT_EQ(e.msg(), u"读取网页超时，请稍后再试"_s);
    }
    // Lets the waiting handler finish; otherwise it would go on looping while the server is being
    // taken down.
    release = true;
}

TEST_F(PageReadingTest, LazyPicturesInEveryFormAreStoredUnderTheirCaptionsAndTheSubscriptionBoxIsLeftOut)
{
    // The width each form's pictures 2 and 3 are stored at: the widest candidate where the page
    // offers several, never the one-pixel placeholder.
    const struct {
        QString form;
        int width;
    } cases[] = {
        {u"data-src"_s, 640},     {u"data-lazy-src"_s, 640},     {u"data-original"_s, 640},
        {u"data-srcset"_s, 1200}, {u"data-lazy-srcset"_s, 1200}, {u"picture"_s, 1200},
        {u"srcset"_s, 1200},      {u"noscript"_s, 640},
    };
    QStringList tested;
    for (const auto& c : cases)
        tested << c.form;
    // Ties the table to the site's own list, order included, so a form added there without a row
    // here fails the test.
    EXPECT_EQ(tested, SampleArticleSite::lazyPictureForms());
    const QStringList captions{u"Frost on the kale, early in the morning."_s,
                               u"The cold frame after the first snow."_s,
                               u"Seed packets sorted for the spring."_s};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.form.toStdString());
        const Article article = saveThroughSheet(site_.url(SampleArticleSite::lazyPictures(c.form)));
        ASSERT_TRUE(article.contentPath.has_value()) << lastDegradeReason().toStdString();
        const QString text = body(article);
        EXPECT_EQ(article.title, u"Notes from a Winter Garden"_s);
        EXPECT_EQ(article.imageStatus, ImageStatus::Local);
        // The log holds an entry for each article saved so far in this test, so the last one
        // belongs to the current form.
        const std::vector<nlohmann::ordered_json> localized = behaviors("images_localized");
        ASSERT_FALSE(localized.empty());
        EXPECT_EQ(localized.back()["output"], (nlohmann::ordered_json{{"total", 3}, {"ok", 3}, {"fail", 0}}));

        const QStringList pictures = storedPictures(article, text);
        // Must stop the test on a mismatch, because the loop below reads entries 0 to 2 without
        // checking.
        ASSERT_EQ(pictures.size(), 3) << text.toStdString();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i + 1);
            // The first picture is 640 wide for each form; only the second and third depend on it.
            // For data-srcset the widths must be 640, 1200 and 1200. A file that can't be decoded
            // gives an empty image of width 0, so it fails here as well.
            EXPECT_EQ(QImage(pictures[i]).width(), i == 0 ? 640 : c.width);
            // Both searches give -1 when nothing is found. A missing picture fails the first half
            // of the check, and a missing caption the second, as -1 can't be greater than a valid
            // position.
            const qsizetype picture = text.indexOf(QFileInfo(pictures[i]).fileName());
            const qsizetype caption = text.indexOf(captions[i]);
            EXPECT_TRUE(picture >= 0 && caption > picture) << "each caption under its picture\n"
                                                           << text.toStdString();
        }
        // A sentence of the article itself, which shows that leaving out the subscription box did
        // not take the text with it.
        EXPECT_TRUE(text.contains(u"the planning is part of how a garden gets through the winter"_s));
        for (const QString& box : {u"Enjoyed this"_s, u"in your inbox"_s, u"Send me the next one"_s})
            EXPECT_FALSE(text.contains(box)) << box.toStdString() << "\n" << text.toStdString();
    }
}

namespace {

// Whether the process runs (a process that ended but was not yet collected does not).
bool processRuns(qint64 pid)
{
    QFile stat(u"/proc/"_s + QString::number(pid) + u"/stat"_s);
    // Linux removes the process's folder under /proc once it has ended and been collected, so a
    // file that won't open counts as not running.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    // The line looks like "4211 (name) S 1", and the name may itself hold spaces or brackets, so
    // only the last closing bracket marks its end. Two places further on is the state letter,
    // where Z means ended but not yet collected.
    const qsizetype afterName = fields.lastIndexOf(')');
    return afterName > 0 && fields.mid(afterName + 2, 1) != "Z";
}

} // namespace

TEST_F(PageReadingTest, APageWhoseScriptNeverReturnsFailsInTimeLetsItsRendererGoAndAReAddReadsAfresh)
{
    const QString url = site_.url(QString::fromLatin1(SampleArticleSite::spinning));
    QElapsedTimer watch;
    watch.start();
    const Article stuck = saveThroughSheet(url);
    // The script limit of 6 s has to end this, well before the 40 s limit for the whole read; both
    // sides of the comparison are in milliseconds.
    EXPECT_LT(watch.elapsed(), std::chrono::milliseconds(readerOptions_.readTimeout).count());
    EXPECT_FALSE(stuck.contentPath.has_value());
    EXPECT_TRUE(lastDegradeReason().contains(u"网页的脚本一直在运行、没有响应，已停止读取"_s))
        << lastDegradeReason().toStdString();

    const qint64 renderer = droppedRenderer();
    // Without this, a missing log line would give 0, for which /proc has no folder, and the wait
    // below would succeed at once without having looked at any renderer.
    ASSERT_GT(renderer, 0);
    // The process ends in its own time after the page is dropped, so this polls instead of
    // checking once.
    EXPECT_TRUE(waitFor([renderer] { return !processRuns(renderer); }, 20s, "the spinning renderer's end"));

    // Added again once the page behaves: a read of its own, completing the same article.
    site_.stopSpinning();
    const Article again = saveThroughSheet(url);
    // The same id shows that the second save filled in the bare link rather than adding another
    // article beside it.
    EXPECT_EQ(again.id, stuck.id);
    ASSERT_TRUE(again.contentPath.has_value()) << lastDegradeReason().toStdString();
    EXPECT_EQ(again.title, kNews.title);
    // Counts only requests for the page itself, since the site also records the others it gets,
    // such as those for pictures. One request per save makes two: a silent retry would give more,
    // and a reused first read would give fewer.
    int pageRequests = 0;
    for (const RecordedRequest& request : site_.requests())
        pageRequests += request.path == SampleArticleSite::spinning ? 1 : 0;
    EXPECT_EQ(pageRequests, 2);
}

TEST_F(PageReadingTest, APageOrABodyBeyondTheLimitsIsRefusedWithItsReason)
{
    const QString news = site_.url(QString::fromLatin1(SampleArticleSite::news));
    // Each row sets one limit and leaves the other at its default, so each has to refuse the page
    // by itself.
    const struct {
        const char* name;
        CaptureLimits limits;
    } cases[] = {
        {"page", {.maxPageBytes = 2000}},
        {"body", {.maxBodyCharacters = 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reader of its own for each row, because limits are given at construction; extractor
        // and profile are shared with the fixture.
        HiddenPageReader limited(extractor_, {.profile = profile_, .limits = c.limits});
        QCoro::Task<ParseResult> reading = limited.read(news);
        try {
            runTask(std::move(reading), 60s);
            ADD_FAILURE() << "a page beyond the limits gives no article";
        } catch (const ParseException& e) {
            // Both limits give the same message, so the trace name is what tells the rows apart
            // when one fails.
            EXPECT_EQ(e.msg(), u"这个网页太大，超出了能存为正文的上限，请点开原文阅读"_s);
        }
    }
}
