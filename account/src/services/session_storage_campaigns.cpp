// The campaign bookkeeping of SessionStorage: the ledger, the exposure counters and the index.

#include "account/src/models/date_time_text.h"
#include "account/src/services/session_storage.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "account/src/utils/utf8.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// Comes to 2,592,000,000, more than a 32-bit int can hold, so the LL suffix is needed to make the
// whole product 64-bit.
constexpr qint64 kLedgerKeepMs = 30LL * 24 * 60 * 60 * 1000;

// A missing field or one that is not a boolean reads as false, so an entry without a "read" flag
// counts as unread.
bool isTrue(const Json& entry, const char* key)
{
    const Json* value = jsonField(entry, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Absent when the field is missing, is not a string or does not parse. Such an entry is never
// dropped by mergeCampaignLedger() and never counted by unreadCampaignCount().
std::optional<qint64> endTimeMs(const Json& entry)
{
    const Json* endTime = jsonField(entry, "endTime");
    if (endTime == nullptr || !endTime->is_string())
        return std::nullopt;
    const auto parsed = parseIsoDateTime(QString::fromStdString(endTime->get<std::string>()));
    return parsed ? std::optional(parsed->toMSecsSinceEpoch()) : std::nullopt;
}

Json newEntry(const CampaignConfig& campaign, qint64 nowMs)
{
    return Json{
        {"id", utf8(campaign.id)},
        {"type", utf8(campaign.type)},
        {"title", utf8(campaign.title)},
        {"subtitle", utf8(campaign.subtitle)},
        {"pillText", utf8(campaign.pillText)},
        {"actionText", utf8(campaign.actionText)},
        {"actionUrl", utf8(campaign.actionUrl)},
        {"endTime", utf8(campaign.endTime)},
        {"firstSeenAt", nowMs},
        {"interacted", false},
        {"read", false},
    };
}

} // namespace

std::vector<Json> SessionStorage::readLedger() const
{
    const std::optional<QString> text = preferences_.getString(ledgerKey());
    if (!text || text->isEmpty())
        return {};
    const QByteArray bytes = text->toUtf8();
    // The last argument turns exceptions off: broken text yields a discarded value, which then
    // reads as an empty ledger.
    const Json decoded = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (decoded.is_discarded())
        return {};
    return jsonMapList(&decoded);
}

void SessionStorage::writeLedger(const std::vector<Json>& ledger)
{
    Json list = Json::array();
    for (const Json& entry : ledger)
        list.push_back(entry);
    preferences_.setString(ledgerKey(), QString::fromStdString(list.dump()));
}

QCoro::Task<std::vector<Json>> SessionStorage::getCampaignLedger()
{
    co_return readLedger();
}

QCoro::Task<> SessionStorage::mergeCampaignLedger(QList<CampaignConfig> campaigns)
{
    std::vector<Json> ledger = readLedger();
    // Maps an id to its position rather than to a pointer, because push_back below may move the
    // entries in memory.
    QHash<QString, size_t> byId;
    for (size_t i = 0; i < ledger.size(); ++i)
        byId.insert(jsonString(jsonField(ledger[i], "id")), i);

    const qint64 nowMs = clock_.nowMs();
    for (const CampaignConfig& campaign : campaigns) {
        if (campaign.id.isEmpty())
            continue;
        if (const auto known = byId.constFind(campaign.id); known != byId.cend()) {
            // Only these three fields follow the server; "read", "interacted" and "firstSeenAt"
            // keep their stored values, so a refresh does not make a campaign unread again.
            Json& entry = ledger[*known];
            entry["title"] = utf8(campaign.title);
            entry["subtitle"] = utf8(campaign.subtitle);
            entry["endTime"] = utf8(campaign.endTime);
        } else {
            // Must come before push_back, while size() is still the index the new entry will get.
            // A second campaign with the same id in this list then updates that entry instead of
            // adding another.
            byId.insert(campaign.id, ledger.size());
            ledger.push_back(newEntry(campaign, nowMs));
        }
    }

    // Runs after the loop because erasing shifts positions and would make byId wrong. An entry
    // that ended 31 days ago goes unless "interacted" is true; one that ended 29 days ago stays.
    // The end times just refreshed are the ones tested.
    std::erase_if(ledger, [nowMs](const Json& entry) {
        const auto end = endTimeMs(entry);
        return end && *end < nowMs - kLedgerKeepMs && !isTrue(entry, "interacted");
    });
    writeLedger(ledger);
    co_return;
}

QCoro::Task<> SessionStorage::markCampaignLedgerRead()
{
    std::vector<Json> ledger = readLedger();
    bool changed = false;
    for (Json& entry : ledger) {
        if (!isTrue(entry, "read")) {
            entry["read"] = true;
            changed = true;
        }
    }
    // Spares a write to the preferences when every entry was already read.
    if (changed)
        writeLedger(ledger);
    co_return;
}

QCoro::Task<> SessionStorage::markAllCampaignsRead()
{
    std::vector<Json> ledger = readLedger();
    for (Json& entry : ledger)
        entry["read"] = true;
    writeLedger(ledger);
    co_return;
}

void SessionStorage::markEntry(const QString& id, const char* flag)
{
    std::vector<Json> ledger = readLedger();
    for (Json& entry : ledger) {
        if (jsonString(jsonField(entry, "id")) == id) {
            // Assigning also creates the flag when the entry lacks it.
            entry[flag] = true;
            break;
        }
    }
    writeLedger(ledger);
}

QCoro::Task<> SessionStorage::markCampaignRead(QString id)
{
    markEntry(id, "read");
    co_return;
}

QCoro::Task<> SessionStorage::markCampaignInteracted(QString id)
{
    markEntry(id, "interacted");
    co_return;
}

QCoro::Task<int> SessionStorage::unreadCampaignCount()
{
    const qint64 nowMs = clock_.nowMs();
    int count = 0;
    for (const Json& entry : readLedger()) {
        const auto end = endTimeMs(entry);
        // The end must lie strictly after now: a campaign ending at this very millisecond is no
        // longer counted.
        if (!isTrue(entry, "read") && end && *end > nowMs)
            ++count;
    }
    co_return count;
}

QStringList SessionStorage::readIndex() const
{
    return preferences_.getStringList(indexKey()).value_or(QStringList());
}

void SessionStorage::addToIndex(const QString& id)
{
    QStringList index = readIndex();
    // Keeps each id in the index once, however many exposures are recorded.
    if (index.contains(id))
        return;
    index.append(id);
    preferences_.setStringList(indexKey(), index);
}

QCoro::Task<> SessionStorage::markCampaignExposure(QString id)
{
    const qint64 count = preferences_.getInt(exposuresKey(id)).value_or(0);
    preferences_.setInt(exposuresKey(id), count + 1);
    // The index is how cleanExpiredCampaignDismissals() later finds this counter; a counter
    // without an index entry would never be removed.
    addToIndex(id);
    co_return;
}

QCoro::Task<qint64> SessionStorage::getCampaignExposures(QString id)
{
    co_return preferences_.getInt(exposuresKey(id)).value_or(0);
}

QCoro::Task<QSet<QString>> SessionStorage::getCampaignDismissedIds()
{
    const QStringList index = readIndex();
    co_return QSet<QString>(index.cbegin(), index.cend());
}

QCoro::Task<> SessionStorage::markCampaignDismissed(QString id)
{
    addToIndex(id);
    co_return;
}

QCoro::Task<> SessionStorage::cleanExpiredCampaignDismissals(QSet<QString> activeIds)
{
    const QStringList index = readIndex();
    // With index [a, b, c] and b alone active, kept becomes [b], the keys of a and c are removed
    // and [b] is stored. An empty activeIds clears every indexed campaign.
    QStringList kept;
    for (const QString& id : index) {
        if (activeIds.contains(id))
            kept.append(id);
    }
    // kept is a subset of the index, so equal sizes mean nothing has expired.
    if (kept.size() == index.size())
        co_return;
    for (const QString& id : index) {
        if (activeIds.contains(id))
            continue;
        preferences_.remove(dismissedKey(id));
        preferences_.remove(exposuresKey(id));
    }
    // Written last: if a removal throws, the old index still names the ids and the next call can
    // try them again.
    preferences_.setStringList(indexKey(), kept);
}
