#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;
class DbSession;
class Clock;

// One article folded into another of the same link.
struct ArticleLinkMerge {
    QString mergedId;
    QString keptId;

    bool operator==(const ArticleLinkMerge&) const = default;
};

// One link saved on two devices before either synced gives two live articles of one normalised
// URL once the records meet. They become one: the article saved first (the smaller id on a tie)
// is kept, on every device alike. Every highlight (with its thoughts and AI threads) and article
// note of the other is copied to it under an id made from its own and the kept article's, so two
// devices that fold the same pair make the same copies; the originals are marked removed, which
// the annotation sync carries. Its collection memberships move to the kept article and the
// collections are marked changed. The other article goes to the recycle bin, pending for the record
// sync: nothing the user made is deleted. All in one transaction; answers the folds made.
[[nodiscard]] QCoro::Task<QList<ArticleLinkMerge>> mergeArticlesOfOneLink(AppDatabase& database,
                                                                          const Clock& clock);

// The same fold for two given articles inside the caller's transaction (`nowMs` and `nowText` stamp
// it); none when either is not live or their links differ.
std::optional<ArticleLinkMerge> mergeArticlePairOfOneLink(DbSession& session, const QString& firstId,
                                                          const QString& secondId, qint64 nowMs,
                                                          const QString& nowText);
