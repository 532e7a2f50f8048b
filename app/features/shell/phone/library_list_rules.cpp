/*
 * Decides what the phone library shows, with free functions that keep no state: which articles
 * pass a filter and in what order, which cards stand above them, and the wording and numbers
 * around the list. Composing filters first, then lays out rows that point into the article lists
 * by index. The stale article is picked separately and passed in as an index, so it must come from
 * the same list that is composed.
 */
#include "app/features/shell/phone/library_list_rules.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// These names stand apart from the labels, so the wording on a chip can change without changing
// them. A value outside the enum gives an empty string.
QString libraryFilterName(LibraryFilter filter)
{
    switch (filter) {
    case LibraryFilter::all:
        return u"all"_s;
    case LibraryFilter::recent:
        return u"recent"_s;
    case LibraryFilter::unread:
        return u"unread"_s;
    case LibraryFilter::reading:
        return u"reading"_s;
    case LibraryFilter::read:
        return u"read"_s;
    case LibraryFilter::starred:
        return u"starred"_s;
    }
    return {};
}

QString libraryFilterLabel(LibraryFilter filter)
{
    switch (filter) {
    case LibraryFilter::all:
        return u"全部"_s;
    case LibraryFilter::recent:
        return u"最近"_s;
    case LibraryFilter::unread:
        return u"未读"_s;
    case LibraryFilter::reading:
        return u"在读"_s;
    case LibraryFilter::read:
        return u"已读"_s;
    case LibraryFilter::starred:
        return u"标星"_s;
    }
    return {};
}

QString libraryFilterEmptyText(LibraryFilter filter)
{
    switch (filter) {
    case LibraryFilter::all:
        return u"还没有收藏"_s;
    case LibraryFilter::recent:
        return u"还没有打开过的文章，读一篇试试"_s;
    case LibraryFilter::unread:
        return u"没有未读文章"_s;
    case LibraryFilter::reading:
        return u"没有正在读的文章，点开一篇读起来吧"_s;
    case LibraryFilter::read:
        return u"还没有读完的文章"_s;
    case LibraryFilter::starred:
        return u"还没有标星文章"_s;
    }
    return {};
}

LibraryCounts countLibrary(const QList<Article>& articles)
{
    LibraryCounts counts;
    for (const Article& article : articles) {
        switch (article.status) {
        case ArticleStatus::Unread:
            ++counts.unread;
            break;
        case ArticleStatus::Reading:
            ++counts.reading;
            break;
        case ArticleStatus::Read:
            ++counts.read;
            break;
        }
        // Starring is independent of status: a starred Read article adds one to read and one to
        // starred, so the four numbers can sum to more than the library's size.
        if (article.starred)
            ++counts.starred;
    }
    return counts;
}

std::optional<int> libraryChipCount(LibraryFilter filter, const LibraryCounts& counts)
{
    switch (filter) {
    case LibraryFilter::unread:
        return counts.unread;
    case LibraryFilter::reading:
        return counts.reading;
    case LibraryFilter::read:
        return counts.read;
    case LibraryFilter::starred:
        return counts.starred;
    // No number at all, which differs from the zero that unread gives when nothing is unread.
    case LibraryFilter::all:
    case LibraryFilter::recent:
        break;
    }
    return std::nullopt;
}

qint64 libraryRecentReadKey(const Article& article)
{
    return (article.lastReadAt ? *article.lastReadAt : article.savedAt).toMSecsSinceEpoch();
}

namespace {

QList<Article> libraryFiltered(const QList<Article>& articles, LibraryFilter filter)
{
    // The list keeps its own order here, and QList's implicit sharing spares copying the articles.
    if (filter == LibraryFilter::all)
        return articles;
    QList<Article> shown;
    for (const Article& article : articles) {
        bool keep = false;
        switch (filter) {
        case LibraryFilter::all:
            keep = true;
            break;
        case LibraryFilter::recent:
            keep = article.lastReadAt.has_value();
            break;
        case LibraryFilter::unread:
            keep = article.status == ArticleStatus::Unread;
            break;
        case LibraryFilter::reading:
            keep = article.status == ArticleStatus::Reading;
            break;
        case LibraryFilter::read:
            keep = article.status == ArticleStatus::Read;
            break;
        case LibraryFilter::starred:
            keep = article.starred;
            break;
        }
        if (keep)
            shown.append(article);
    }
    // Latest reading first. An article in progress without a last-read time is placed by its saved
    // time, and the stable sort leaves equal ones in library order.
    if (filter == LibraryFilter::recent || filter == LibraryFilter::reading) {
        std::stable_sort(shown.begin(), shown.end(), [](const Article& a, const Article& b) {
            return libraryRecentReadKey(a) > libraryRecentReadKey(b);
        });
    }
    return shown;
}

} // namespace

LibraryListContent composeLibraryList(const QList<Article>& articles, LibraryFilter filter,
                                      const QStringList& pendingUrls, std::optional<int> stale)
{
    LibraryListContent view;
    if (articles.isEmpty() && pendingUrls.isEmpty()) {
        view.empty = filter == LibraryFilter::all ? LibraryListContent::Empty::library
                                                  : LibraryListContent::Empty::filtered;
        return view;
    }
    view.visible = libraryFiltered(articles, filter);
    const bool savingShown = filter == LibraryFilter::all || filter == LibraryFilter::unread;
    // Pending saves count as content only where their cards show: with one pending URL and no
    // matching articles, unread still lists the card while starred reports itself empty.
    if (view.visible.isEmpty() && !(savingShown && !pendingUrls.isEmpty())) {
        view.empty = LibraryListContent::Empty::filtered;
        return view;
    }
    view.rows.reserve(view.visible.size() + pendingUrls.size() + 1);
    if (savingShown) {
        for (const QString& url : pendingUrls)
            view.rows.append({LibraryRow::Kind::saving, url, -1});
    }
    // With two pending URLs, stale index 5 and ten visible articles under all, rows 0 and 1 are
    // saving, row 2 is the stale card with index 5, and rows 3 to 12 carry indexes 0 to 9. The
    // stale article keeps its ordinary row as well.
    if (filter == LibraryFilter::all && stale)
        view.rows.append({LibraryRow::Kind::stale, {}, *stale});
    for (int i = 0; i < view.visible.size(); ++i)
        view.rows.append({LibraryRow::Kind::article, {}, i});
    return view;
}

std::optional<int> pickStalestArticle(const QList<Article>& articles, const QDateTime& now)
{
    // Saved 14 whole days ago or earlier. Compared as times, not as milliseconds since the epoch:
    // the conversion asks the time zone each time, which over a large library costs the UI thread
    // more than the rest of composing the list.
    constexpr qint64 kStaleMs = 14 * 86'400'000LL;
    const QDateTime cutoff = now.addMSecs(-kStaleMs);
    std::optional<int> best;
    for (int i = 0; i < articles.size(); ++i) {
        const Article& article = articles[i];
        // An article saved exactly at the cutoff still counts; one without a valid saved time
        // can't be aged and is passed over.
        if (article.status != ArticleStatus::Unread || !article.savedAt.isValid() || article.savedAt > cutoff)
            continue;
        if (!best || article.savedAt < articles[*best].savedAt)
            best = i;
    }
    return best;
}

QString duplicateToastText(const std::optional<Article>& article)
{
    QString text = u"已在库中"_s;
    // A save on 5 March local time gives 已在库中（3月5日存过），未重复收藏; without a valid saved time the
    // bracket is left out.
    if (article && article->savedAt.isValid()) {
        const QDate day = article->savedAt.toLocalTime().date();
        text += u"（"_s + QString::number(day.month()) + u"月"_s + QString::number(day.day()) + u"日存过）"_s;
    }
    return text + u"，未重复收藏"_s;
}
