#pragma once

#include "app/features/library/article.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The chips of the phone library, in the order they are shown.
enum class LibraryFilter { all, recent, unread, reading, read, starred };
inline constexpr std::array<LibraryFilter, 6> kLibraryFilters = {
    LibraryFilter::all,     LibraryFilter::recent, LibraryFilter::unread,
    LibraryFilter::reading, LibraryFilter::read,   LibraryFilter::starred};

// "all", "recent", … as the behaviour log names them.
QString libraryFilterName(LibraryFilter filter);
QString libraryFilterLabel(LibraryFilter filter);
// What the list says when the filter shows nothing.
QString libraryFilterEmptyText(LibraryFilter filter);

// The chips' numbers, over the whole library whatever filter is chosen.
struct LibraryCounts {
    int unread = 0;
    int reading = 0;
    int read = 0;
    int starred = 0;
    bool operator==(const LibraryCounts&) const = default;
};
LibraryCounts countLibrary(const QList<Article>& articles);
// The count a chip shows after its label; none for "全部" and "最近".
std::optional<int> libraryChipCount(LibraryFilter filter, const LibraryCounts& counts);

// One row of the library list.
struct LibraryRow {
    enum class Kind { saving, stale, article };
    Kind kind = Kind::article;
    // The URL of a saving row.
    QString url;
    // The index into LibraryListContent::visible of an article row; the stale article's index into
    // the loaded articles.
    int index = -1;
};

// What the list area shows for the loaded articles under a filter.
struct LibraryListContent {
    enum class Empty { none, library, filtered };
    Empty empty = Empty::none;
    // The articles the chosen filter shows, in their order; select-all works on them.
    QList<Article> visible;
    QList<LibraryRow> rows;
};

// Composes the rows: saving cards first (under all and unread), then, under all, the stale card
// when `stale` names an article, then one row per visible article. `pendingUrls` in the order
// they were added; `stale` is an index into `articles`.
LibraryListContent composeLibraryList(const QList<Article>& articles, LibraryFilter filter,
                                      const QStringList& pendingUrls, std::optional<int> stale);

// The last-read time, else the saved time, in epoch milliseconds.
qint64 libraryRecentReadKey(const Article& article);

// The unread article saved longest ago, at least 14 whole days before `now`; of two saved at the
// same time the first in the list. An index into `articles`.
std::optional<int> pickStalestArticle(const QList<Article>& articles, const QDateTime& now);

// The toast for a link already in the library: with the day it was first saved when known.
QString duplicateToastText(const std::optional<Article>& article);
