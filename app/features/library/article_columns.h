#pragma once

#include "app/features/library/article.h"

#include <QString>
#include <QStringView>

class EpochLocalTimes;
class Statement;

// The columns an Article is made of, for selects that want articles and nothing else: the sync
// bookkeeping of the row is left in the table.
namespace article_columns {

// Where saved_at stands in selectList, for ordering by the stored value.
inline constexpr int kSavedAtColumn = 12;

// The column list of such a select, each column prefixed with `alias` when one is given.
QString selectList(QStringView alias = {});
// The article of the current result row, whose columns from `firstColumn` on are selectList's.
Article read(const Statement& statement, int firstColumn, const EpochLocalTimes& times);

} // namespace article_columns
