#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

// The keychain refused an operation for a reason other than being absent (access denied, an entry
// that cannot be deleted, ...).
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Secrets (session, storage credential, AI key) by key, never in the clear on disk.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // Absent when nothing is stored under `key`.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    [[nodiscard]] virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a missing key is no failure.
    [[nodiscard]] virtual QCoro::Task<> remove(QString key) = 0;

    // False while secrets only live in memory for this run. A secret kept elsewhere in the clear
    // by an older version must then stay where it is, or it would be gone at the next start.
    virtual bool keepsSecretsAcrossRuns() const = 0;

    // What the user is told where a password or key is entered while secrets only live in memory.
    static inline const QString kMemoryOnlyNotice =
        QStringLiteral("没有找到系统钥匙串（Secret Service），密码和 AI Key 只保存在内存里，退出后就会丢失；"
                       "要长期保存，请启用系统钥匙串（如 GNOME Keyring）后重新填写。");
    // kMemoryOnlyNotice the first time it is asked for while secrets only live in memory; absent
    // otherwise, so a run tells it once, wherever a secret is entered first.
    std::optional<QString> takeMemoryOnlyNotice();

private:
    bool memoryOnlyNoticeTaken_ = false;
};

// Secrets held for the life of the object only: tests, and the keychain's fallback.
class InMemorySecureStore final : public SecureStore {
public:
    // `acrossRuns` says what keepsSecretsAcrossRuns() answers, so tests can stand in for a
    // keychain (true) or for the keychain's fallback (false).
    explicit InMemorySecureStore(bool acrossRuns = true)
        : acrossRuns_(acrossRuns)
    {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    bool keepsSecretsAcrossRuns() const override { return acrossRuns_; }

private:
    bool acrossRuns_;
    QHash<QString, QString> values_;
};

// The platform keychain (Secret Service on Linux). When no keychain service answers, secrets are
// kept in memory for the rest of the run and one warning is logged; they are never written to a
// file in the clear.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    bool keepsSecretsAcrossRuns() const override { return !usingFallback(); }

    // True once the keychain was found missing and secrets went to memory.
    bool usingFallback() const { return fallback_ != nullptr; }

private:
    // Switches to memory for the run; logs the reason once.
    void fallBack(const QString& reason);

    QString service_;
    std::unique_ptr<InMemorySecureStore> fallback_;
};
