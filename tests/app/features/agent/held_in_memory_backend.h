/*
 * Wraps an in-memory cloud backend and passes calls through except where a test needs to step in.
 * The credential can be swapped at init, and an upload can wait for a timer before it reaches the
 * storage. A test waits for the static counter to rise, acts while the upload is held, then starts
 * the timer.
 */
#pragma once

#include "tests/account/cloud/in_memory_cloud_backend.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

// A transport over an in-memory storage that can stand in for a storage without an http address of
// its own (Baidu Pan) and can hold its uploads until `gate` times out.
class HeldInMemoryBackend final : public CloudBackend {
public:
    HeldInMemoryBackend(std::shared_ptr<InMemoryCloudStorage> storage, bool anyAddress,
                        QTimer* gate = nullptr)
        : inner_(std::move(storage))
        , anyAddress_(anyAddress)
        , gate_(gate)
    {}

    QCoro::Task<> init(CloudCredential credential, QString workDir) override
    {
        // The inner backend gets this WebDAV credential in place of the caller's, whose fields are
        // dropped.
        if (anyAddress_)
            credential =
                CloudCredential(QStringLiteral("webdav"), Json{{"serverUrl", "https://pan.example.com/"}});
        return inner_.init(std::move(credential), std::move(workDir));
    }
    QCoro::Task<bool> testConnection() override { return inner_.testConnection(); }
    QCoro::Task<QList<CloudFile>> listFiles(QString dir) override { return inner_.listFiles(std::move(dir)); }
    QCoro::Task<QByteArray> downloadBytes(QString path) override
    {
        return inner_.downloadBytes(std::move(path));
    }
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString path) override
    {
        if (gate_ != nullptr) {
            ++waiting;
            // A timeout that came before this wait is not remembered, so the gate must be started
            // after the counter has risen.
            co_await qCoro(gate_, &QTimer::timeout);
        }
        QCoro::Task<std::optional<QString>> uploading = inner_.uploadBytes(std::move(bytes), std::move(path));
        co_return co_await std::move(uploading);
    }
    QCoro::Task<> dispose() override { return inner_.dispose(); }

    static inline int waiting = 0;

private:
    InMemoryCloudBackend inner_;
    bool anyAddress_;
    // Not owned; it must outlive a held upload.
    QTimer* gate_;
};
