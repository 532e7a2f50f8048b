/*
 * Supplies what a save test runs against: encoded images, a loopback host that serves them, a
 * recorder of save events and a fixture that builds the repository. The host answers on the
 * server's threads while the test adds images, so its map is behind a mutex and its counters are
 * atomic. Save events arrive through the event loop, so they have to be delivered before they can
 * be checked.
 */
#include "tests/app/features/library/save_test_support.h"

#include "tests/support/wait_for.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <httplib.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

QByteArray encoded(const char* format)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Fails loudly when Qt has no writer for the format, instead of handing out empty bytes as an
    // image.
    if (!image.save(&buffer, format))
        throw std::runtime_error(std::string("cannot encode a test image as ") + format);
    return bytes;
}

} // namespace

QByteArray jpegBytes()
{
    // Encoded on the first call and reused by later ones.
    static const QByteArray bytes = encoded("JPG");
    return bytes;
}

QByteArray pngBytes()
{
    static const QByteArray bytes = encoded("PNG");
    return bytes;
}

FakeImageHost::FakeImageHost()
{
    // The pattern matches every path, so requests for unknown names are counted too before they
    // get their 404.
    server_.on("GET", "/.*", [this](const httplib::Request& request, httplib::Response& response) {
        const int now = ++inFlight_;
        int most = mostInFlight_.load();
        // Raises the peak without losing a higher one from another thread. With now 3 and most 2,
        // if another request stores 4 first, the exchange fails and loads 4 into most; 3 > 4 is
        // false, so the loop ends and 4 stays.
        while (now > most && !mostInFlight_.compare_exchange_weak(most, now)) {
        }
        FakeImage image;
        bool known = false;
        {
            // The image is copied out so that the lock is released before the delay; sleeping
            // under it would make requests wait for each other and hide their overlap.
            std::lock_guard lock(mutex_);
            // Drops the leading slash: "/a.jpg" is looked up as "a.jpg".
            const auto found = images_.find(request.path.substr(1));
            if (found != images_.end()) {
                image = found->second;
                known = true;
            }
        }
        if (image.delay.count() > 0)
            std::this_thread::sleep_for(image.delay);
        if (!known) {
            response.status = 404;
        } else {
            response.status = image.status;
            if (image.chunked) {
                // The provider captures its own copy, because httplib calls it after this handler
                // has returned and `image` is gone.
                const std::string body = image.body.toStdString();
                response.set_chunked_content_provider(
                    image.contentType, [body](size_t offset, httplib::DataSink& sink) {
                        // A body of 2500 bytes goes out as 1024, 1024 and 452, and the last piece
                        // ends the stream. An empty body ends it on the first call.
                        const size_t piece = std::min<size_t>(1024, body.size() - offset);
                        sink.write(body.data() + offset, piece);
                        if (offset + piece == body.size())
                            sink.done();
                        return true;
                    });
            } else if (image.contentType.empty())
                response.body = image.body.toStdString();
            else
                response.set_content(image.body.toStdString(), image.contentType);
        }
        // A request counts as in flight through its delay, but not while its body is being sent.
        --inFlight_;
    });
}

void FakeImageHost::put(const std::string& name, FakeImage image)
{
    std::lock_guard lock(mutex_);
    // A second put under the same name replaces the first answer.
    images_[name] = std::move(image);
}

QString FakeImageHost::url(const std::string& name) const
{
    return server_.url(u"/"_s + QString::fromStdString(name)).toString();
}

SaveEventRecorder::SaveEventRecorder(SaveBus& bus)
{
    bus.listen(this, [this](const SaveEvent& event) { events_.push_back(event); });
}

std::vector<SavePhase> SaveEventRecorder::phases() const
{
    // Drains the queue first, so callers need not; events() does not do this.
    receivePushed();
    std::vector<SavePhase> phases;
    for (const SaveEvent& event : events_)
        phases.push_back(event.phase);
    return phases;
}

void SaveEventRecorder::receivePushed() const
{
    waitForPostedEvents();
}

SaveTest::SaveTest()
{
    startLog(clock_);
    makeRepository();
}

void SaveTest::makeRepository()
{
    // Takes parserBaseUrl_ and clipper_ as they are now, so a test that changes either must call
    // this again. The new repository is built before the old one is destroyed.
    repository_ = std::make_unique<ArticleRepository>(
        *database_,
        std::make_unique<ParseService>(
            network_, ParseServiceOptions{parserBaseUrl_.isEmpty() ? parser_.baseUrl() : parserBaseUrl_, {}}),
        ArticleRepositoryServices{preferences_, bus_, millis_, network_},
        ArticleRepositoryOptions{
            .dataDirResolver = [this]() -> QCoro::Task<QString> { co_return QString(dataDir_); },
            .clipper = clipper_,
        });
}

std::optional<ArticleRow> SaveTest::stored(const QString& id)
{
    return await(database_->selectFirst(database_->articles(), {.where = Where::eq(u"id"_s, id)}));
}

std::optional<QString> SaveTest::fileText(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives none, while an empty file gives an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

QString SaveTest::articleFolder(const QString& id) const
{
    return dataDir_ + u"/articles/"_s + id;
}

QString SaveTest::markdownWithImages(const std::vector<std::string>& names) const
{
    QString markdown = u"# 标题\n\n正文第一段。\n"_s;
    int n = 0;
    // Numbers start at 1. The URL is filled in last, so a percent sign in it is never taken for a
    // placeholder.
    for (const std::string& name : names)
        markdown += u"\n![图 %1](%2)\n"_s.arg(++n).arg(images_.url(name));
    return markdown;
}
