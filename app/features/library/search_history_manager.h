#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

class Preferences;

// The last keywords of the library search, newest first, kept in the preferences store.
class SearchHistoryManager {
public:
    static constexpr int kMaxEntries = 20;

    explicit SearchHistoryManager(Preferences& preferences);

    // The stored keywords without blank entries.
    [[nodiscard]] QCoro::Task<QStringList> getHistory();
    // The keyword, trimmed, moves to the front, replacing entries that differ only in letter case.
    [[nodiscard]] QCoro::Task<QStringList> add(QString keyword);
    [[nodiscard]] QCoro::Task<QStringList> remove(QString keyword);
    [[nodiscard]] QCoro::Task<> clear();

private:
    QStringList storedWithoutBlanks() const;

    Preferences& preferences_;
};
