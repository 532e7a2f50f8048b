#pragma once

#include "account/src/models/account_session.h"
#include "account/src/models/campaign_config.h"
#include "account/src/network/json_kit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

class Clock;
class Preferences;
class SecureStore;

// What the account library keeps on this machine: the session (in the secure store), the
// installation's device id, boolean flags, and the bookkeeping of the campaigns the server
// announces (a ledger of those seen, exposure counters and the index of ids owning such keys).
// Failures of the stores pass to the caller; records that do not decode read as absent.
class SessionStorage {
public:
    SessionStorage(Preferences& preferences, SecureStore& secureStore, QString appId, Clock& clock);

    static const QString kSessionKey;
    static const QString kDeviceIdKey;

    [[nodiscard]] QCoro::Task<> saveSession(AccountSession session);
    // A session an earlier version left in the preferences moves to the secure store first.
    [[nodiscard]] QCoro::Task<std::optional<AccountSession>> getSession();
    [[nodiscard]] QCoro::Task<> clearSession();
    // 32 lower-case hex digits of a random UUID, made and stored on first use.
    [[nodiscard]] QCoro::Task<QString> getDeviceId();
    [[nodiscard]] QCoro::Task<> setFlag(QString key);
    [[nodiscard]] QCoro::Task<bool> getFlag(QString key);

    // The ledger's object entries in stored order.
    [[nodiscard]] QCoro::Task<std::vector<Json>> getCampaignLedger();
    // Adds campaigns not seen yet, refreshes the title, subtitle and end time of known ones and
    // drops entries that ended more than 30 days ago and were never opened.
    [[nodiscard]] QCoro::Task<> mergeCampaignLedger(QList<CampaignConfig> campaigns);
    [[nodiscard]] QCoro::Task<> markCampaignLedgerRead();
    [[nodiscard]] QCoro::Task<> markAllCampaignsRead();
    [[nodiscard]] QCoro::Task<> markCampaignRead(QString id);
    [[nodiscard]] QCoro::Task<> markCampaignInteracted(QString id);
    // Unread entries of campaigns still running.
    [[nodiscard]] QCoro::Task<int> unreadCampaignCount();
    [[nodiscard]] QCoro::Task<> markCampaignExposure(QString id);
    [[nodiscard]] QCoro::Task<qint64> getCampaignExposures(QString id);
    [[nodiscard]] QCoro::Task<QSet<QString>> getCampaignDismissedIds();
    [[nodiscard]] QCoro::Task<> markCampaignDismissed(QString id);
    // Drops the per-campaign keys of indexed ids that are not active any more.
    [[nodiscard]] QCoro::Task<> cleanExpiredCampaignDismissals(QSet<QString> activeIds);

    QString ledgerKey() const;
    QString indexKey() const;
    QString exposuresKey(const QString& id) const;
    QString dismissedKey(const QString& id) const;

private:
    std::vector<Json> readLedger() const;
    void writeLedger(const std::vector<Json>& ledger);
    // Sets `flag` on the first entry with `id` and stores the ledger, found or not.
    void markEntry(const QString& id, const char* flag);
    QStringList readIndex() const;
    void addToIndex(const QString& id);

    Preferences& preferences_;
    SecureStore& secureStore_;
    QString appId_;
    Clock& clock_;
};
