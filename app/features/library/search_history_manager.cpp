/*
 * Keeps the search keywords as one string list under a single preferences key, with no copy held
 * between calls. Each change reads the whole list, edits that local list and writes it back, so
 * the store is the only state. The coroutines await nothing, so no other work on the same thread
 * comes between a read and its write.
 */
#include "app/features/library/search_history_manager.h"

#include "account/src/utils/preferences.h"

using namespace Qt::StringLiterals;

namespace {

const QString kHistoryKey = u"article_search_history"_s;

// Lower-cases both sides, so dropping "qt" takes out "Qt" and "QT" too.
void dropMatching(QStringList& list, const QString& keyword)
{
    const QString lowered = keyword.toLower();
    list.removeIf([&](const QString& entry) { return entry.toLower() == lowered; });
}

} // namespace

SearchHistoryManager::SearchHistoryManager(Preferences& preferences)
    : preferences_(preferences)
{}

QStringList SearchHistoryManager::storedWithoutBlanks() const
{
    QStringList list = preferences_.getStringList(kHistoryKey).value_or(QStringList());
    list.removeIf([](const QString& entry) { return entry.trimmed().isEmpty(); });
    return list;
}

QCoro::Task<QStringList> SearchHistoryManager::getHistory()
{
    QStringList list = storedWithoutBlanks();
    co_return list;
}

QCoro::Task<QStringList> SearchHistoryManager::add(QString keyword)
{
    const QString trimmed = keyword.trimmed();
    QStringList list = storedWithoutBlanks();
    if (trimmed.isEmpty())
        co_return list;
    // Dropping comes before the size check, so repeating a keyword in a full list pushes out no
    // other entry.
    dropMatching(list, trimmed);
    list.prepend(trimmed);
    if (list.size() > kMaxEntries)
        list.resize(kMaxEntries);
    preferences_.setStringList(kHistoryKey, list);
    co_return list;
}

QCoro::Task<QStringList> SearchHistoryManager::remove(QString keyword)
{
    QStringList list = storedWithoutBlanks();
    dropMatching(list, keyword.trimmed());
    preferences_.setStringList(kHistoryKey, list);
    co_return list;
}

QCoro::Task<> SearchHistoryManager::clear()
{
    preferences_.remove(kHistoryKey);
    co_return;
}
