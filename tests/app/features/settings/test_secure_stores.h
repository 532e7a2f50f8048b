#pragma once

#include "account/src/services/secure_store.h"

#include <QCoro/QCoroSignal>
#include <QObject>

// A secure store whose every write and remove fails, as a keychain that refuses access; reads
// answer from what it was given.
class RefusingSecureStore final : public SecureStore {
public:
    QHash<QString, QString> values;
    bool failReads = false;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (failReads)
            throw SecureStoreError("keychain read refused");
        const auto found = values.constFind(key);
        co_return found == values.cend() ? std::nullopt : std::optional(*found);
    }
    QCoro::Task<> write(QString, QString) override
    {
        throw SecureStoreError("keychain write refused");
        co_return;
    }
    QCoro::Task<> remove(QString) override
    {
        throw SecureStoreError("keychain remove refused");
        co_return;
    }
    bool keepsSecretsAcrossRuns() const override { return true; }
};

// Opens once; awaiting it before then suspends.
class Gate : public QObject {
    Q_OBJECT

public:
    bool isOpen() const { return open_; }
    void open()
    {
        open_ = true;
        Q_EMIT opened();
    }

Q_SIGNALS:
    void opened();

private:
    bool open_ = false;
};

// An in-memory store whose reads wait for the gate, as a slow keychain.
class GatedSecureStore final : public SecureStore {
public:
    Gate gate;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (!gate.isOpen())
            co_await qCoro(&gate, &Gate::opened);
        co_return co_await inner_.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { return inner_.write(key, value); }
    QCoro::Task<> remove(QString key) override { return inner_.remove(key); }
    bool keepsSecretsAcrossRuns() const override { return true; }

private:
    InMemorySecureStore inner_;
};
