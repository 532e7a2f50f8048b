#pragma once

#include "account/src/cloud/transport/cloud_backend.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// One request that reached the decorator, counted from 1 over every transport of one plan.
struct CloudRequest {
    int number = 0;
    // "LIST", "GET", "PUT" or "HEAD" (a file asked for alone).
    QByteArray method;
    QString path;
};

// What the decorator does to one request.
enum class CloudFault {
    none,
    // The storage answers 500.
    serverError,
    // The storage answers 429.
    tooManyRequests,
    // A failure without status whose text reads "HTTP 503 Service Unavailable".
    unavailableText,
    // A listing that lacks every second entry.
    partialListing,
    // A listing without any entry.
    emptyListing,
    // The request is carried out, then the run is cut off before its answer arrives: `onCut` is
    // called and the answer comes only after the event loop turned once.
    cutAfter,
};

// The faults to inject, shared by every transport made with it (every device of a case).
struct CloudFaultPlan {
    int requests = 0;
    // Which fault the request gets; none when unset.
    std::function<CloudFault(const CloudRequest&)> faultOf;
    // Runs before the request reaches the storage (a local edit that lands meanwhile).
    std::function<void(const CloudRequest&)> beforeRequest;
    // Called for a cutAfter fault; the test drops the engine from a posted call.
    std::function<void()> onCut;
    // A file name every listing leaves out, as a storage that always misses one file would.
    QString hiddenName;
};

// A CloudBackend that passes every call to `inner` and injects the plan's faults into listings,
// downloads and uploads. Its calls touch nothing of the decorator after a cut, so the engine may
// be destroyed meanwhile.
class FaultyCloudBackend final : public CloudBackend {
public:
    FaultyCloudBackend(std::unique_ptr<CloudBackend> inner, std::shared_ptr<CloudFaultPlan> plan);

    QCoro::Task<> init(CloudCredential credential, QString workDir) override;
    QCoro::Task<bool> testConnection() override;
    QCoro::Task<QList<CloudFile>> listFiles(QString dir) override;
    QCoro::Task<QByteArray> downloadBytes(QString path) override;
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString path) override;
    QCoro::Task<std::optional<CloudFile>> fileInfo(QString path) override;
    QCoro::Task<> dispose() override;

private:
    // Counts the request, runs the plan's hook and throws a failure fault; the fault to apply after.
    CloudFault admit(const QByteArray& method, const QString& path);

    std::unique_ptr<CloudBackend> inner_;
    std::shared_ptr<CloudFaultPlan> plan_;
};
