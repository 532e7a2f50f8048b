/*
 * Wraps another backend and spoils chosen requests as a shared plan dictates. Listings, downloads,
 * uploads and file queries first pass admit(), which counts them, runs the test's hooks and throws
 * for the error faults, so the inner backend never sees those requests. The other faults act on
 * the answer after the inner backend has done its work. A cut may destroy this object while an
 * answer is pending, so the methods copy what they need from the plan before they first wait.
 */
#include "tests/account/cloud/faulty_cloud_backend.h"

#include "account/src/cloud/transport/transport_failure.h"

#include <QTimer>
#include <coroutine>

using namespace Qt::StringLiterals;

namespace {

HttpFailure injectedFailure(const QByteArray& method, const QString& path, CloudFault fault)
{
    const QUrl url(u"https://storage.invalid/"_s + path);
    // The status appears in the text alone, with no response attached: for a PUT of "x/a" it reads
    // "PUT /x/a: HTTP 503 Service Unavailable". Code that looks only at a status field would miss
    // it.
    if (fault == CloudFault::unavailableText)
        return HttpFailure(HttpFailure::Kind::Unknown, QString::fromLatin1(method) + u" /"_s + path +
                                                           u": HTTP 503 Service Unavailable"_s);
    const int status = fault == CloudFault::tooManyRequests ? 429 : 500;
    return transportFailure(
        method, url,
        HttpFailure(HttpFailure::Kind::BadResponse, u"injected"_s, HttpResponse{status, {}, {}, QString()}));
}

// Resumes the awaiting coroutine from a posted call: after everything posted before it.
struct NextEventLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The timer has no receiver object, so destroying the engine does not cancel it and the
        // coroutine is still resumed.
        QTimer::singleShot(std::chrono::milliseconds(0), [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

// The cut: the answer is held back for one turn of the event loop, in which the test drops the
// engine. Only locals are used after the wait.
template <typename T>
QCoro::Task<T> answerAfterCut(T answer, std::function<void()> onCut)
{
    // Runs before the wait, so whatever it posts to the event loop comes ahead of the answer. Both
    // parameters are taken by value and live in the coroutine's own frame.
    if (onCut)
        onCut();
    co_await NextEventLoopTurn{};
    co_return answer;
}

} // namespace

FaultyCloudBackend::FaultyCloudBackend(std::unique_ptr<CloudBackend> inner,
                                       std::shared_ptr<CloudFaultPlan> plan)
    : inner_(std::move(inner))
    , plan_(std::move(plan))
{}

CloudFault FaultyCloudBackend::admit(const QByteArray& method, const QString& path)
{
    // Numbers start at 1. beforeRequest runs before the fault is chosen, so it also sees requests
    // that are about to fail.
    const CloudRequest request{++plan_->requests, method, path};
    if (plan_->beforeRequest)
        plan_->beforeRequest(request);
    const CloudFault fault = plan_->faultOf ? plan_->faultOf(request) : CloudFault::none;
    if (fault == CloudFault::serverError || fault == CloudFault::tooManyRequests ||
        fault == CloudFault::unavailableText)
        throw injectedFailure(method, path, fault);
    return fault;
}

QCoro::Task<> FaultyCloudBackend::init(CloudCredential credential, QString workDir)
{
    // Passed straight on: it is not counted and no fault applies, as with testConnection() and
    // dispose().
    return inner_->init(std::move(credential), std::move(workDir));
}

QCoro::Task<bool> FaultyCloudBackend::testConnection()
{
    return inner_->testConnection();
}

QCoro::Task<QList<CloudFile>> FaultyCloudBackend::listFiles(QString dir)
{
    const CloudFault fault = admit("LIST", dir);
    // Copied now, because after the wait below neither this object nor its plan_ may be used.
    std::function<void()> onCut = plan_->onCut;
    const QString hidden = plan_->hiddenName;
    QCoro::Task<QList<CloudFile>> listing = inner_->listFiles(dir);
    QList<CloudFile> files = co_await std::move(listing);
    // Applies whatever the fault is, and before the listing is thinned out: with b hidden, a, b,
    // c, d becomes a, c, d, and a partial listing then keeps a and d.
    if (!hidden.isEmpty())
        files.removeIf([&hidden](const CloudFile& file) { return file.name == hidden; });
    if (fault == CloudFault::emptyListing)
        files.clear();
    if (fault == CloudFault::partialListing) {
        QList<CloudFile> kept;
        // Keeps the entries at 0, 2, 4 and so on: five files leave three, and a single file stays.
        for (qsizetype i = 0; i < files.size(); i += 2)
            kept.append(files[i]);
        files = kept;
    }
    if (fault == CloudFault::cutAfter) {
        QCoro::Task<QList<CloudFile>> cut = answerAfterCut(std::move(files), std::move(onCut));
        QList<CloudFile> answer = co_await std::move(cut);
        co_return answer;
    }
    co_return files;
}

QCoro::Task<QByteArray> FaultyCloudBackend::downloadBytes(QString path)
{
    const CloudFault fault = admit("GET", path);
    std::function<void()> onCut = plan_->onCut;
    QCoro::Task<QByteArray> download = inner_->downloadBytes(path);
    QByteArray bytes = co_await std::move(download);
    // Faults that concern listings have no effect here; the bytes come back whole.
    if (fault == CloudFault::cutAfter) {
        QCoro::Task<QByteArray> cut = answerAfterCut(std::move(bytes), std::move(onCut));
        QByteArray answer = co_await std::move(cut);
        co_return answer;
    }
    co_return bytes;
}

QCoro::Task<std::optional<QString>> FaultyCloudBackend::uploadBytes(QByteArray bytes, QString path)
{
    const CloudFault fault = admit("PUT", path);
    std::function<void()> onCut = plan_->onCut;
    QCoro::Task<std::optional<QString>> upload = inner_->uploadBytes(bytes, path);
    std::optional<QString> etag = co_await std::move(upload);
    // By now the inner backend has finished the upload, but the caller is cut off before it learns
    // the etag. With an error fault, by contrast, nothing was passed on to be stored.
    if (fault == CloudFault::cutAfter) {
        QCoro::Task<std::optional<QString>> cut = answerAfterCut(std::move(etag), std::move(onCut));
        std::optional<QString> answer = co_await std::move(cut);
        co_return answer;
    }
    co_return etag;
}

QCoro::Task<std::optional<CloudFile>> FaultyCloudBackend::fileInfo(QString path)
{
    // This is a plain function, not a coroutine, so an error fault is thrown by the call itself
    // rather than when the task is awaited. The returned fault is not used: a cut or a listing
    // fault changes nothing here.
    admit("HEAD", path);
    return inner_->fileInfo(std::move(path));
}

QCoro::Task<> FaultyCloudBackend::dispose()
{
    return inner_->dispose();
}
