#pragma once

#include "app/features/library/recycle_bin_item.h"

#include <QList>
#include <QString>

// The texts of the recycle bin screen.

// "" below 1 byte, "2.5 MB" from 1 048 576 bytes, else whole "KB".
QString recycleBinSizeText(qint64 bytes);
// "移入回收站的文章保留 30 天（共 3 篇 · 占用 2.5 MB），到期自动清理".
QString recycleBinBanner(const QList<RecycleBinItem>& items);
// "2 划线", "1 想法", "2 划线 · 1 想法", or "" without either.
QString recycleBinBadge(int highlights, int notes);
// "· 30 天后清理".
QString recycleBinDaysLeft(int daysLeft);
// The text of the purge sheet of one item, and of the sheet that empties the bin.
QString recycleBinPurgeMessage(const RecycleBinItem& item);
QString recycleBinEmptyMessage(int count);
