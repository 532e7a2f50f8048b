/*
 * Picks the articles that a section and a search text show, in display order, reusing earlier
 * answers while the user types. The constructor lowers the searched fields and works out the
 * saved-time order; the recent order waits for its first use. Rows are positions in articles_, and
 * lowered_, the order vectors and the remembered answers all refer to them, so a changed article
 * has to go through replace(), which keeps them in step. rowToReplace() finds the row for that
 * call. visible() narrows a fitting earlier answer, or else filters the section's whole order, and
 * remembers the result.
 */
#include "app/features/desktop/desktop_article_filter.h"

#include <QHash>
#include <algorithm>
#include <numeric>

bool desktopSectionHolds(const Article& article, DesktopNavKind kind,
                         const QSet<QString>& collectionArticleIds)
{
    switch (kind) {
    case DesktopNavKind::All:
        return true;
    case DesktopNavKind::Unread:
        return article.status == ArticleStatus::Unread;
    case DesktopNavKind::Starred:
        return article.starred;
    case DesktopNavKind::Recent:
        // Either sign is enough: an unread article with progress 0.2 belongs here, and so does a
        // read one with progress 0.
        return article.readProgress > 0.0 || article.status != ArticleStatus::Unread;
    case DesktopNavKind::Collection:
        return collectionArticleIds.contains(article.id);
    case DesktopNavKind::Thoughts:
    case DesktopNavKind::Stats:
    case DesktopNavKind::RecycleBin:
        break;
    }
    return false;
}

namespace {

bool savedLater(const Article& a, const Article& b)
{
    // Strict, so articles saved at the same time compare as equal and the stable sort leaves them
    // in library order.
    return a.savedAt > b.savedAt;
}

// Updated time as text, latest first, then saved time; ties in library order, as the list's stable
// sort keeps them.
bool updatedBefore(const QList<Article>& articles, qsizetype a, qsizetype b)
{
    const Article& x = articles[a];
    const Article& y = articles[b];
    if (x.updatedAt != y.updatedAt)
        return x.updatedAt > y.updatedAt;
    if (x.savedAt != y.savedAt)
        return x.savedAt > y.savedAt;
    // The row number breaks the last tie, so no two rows are equal: a plain sort gives a fixed
    // result and a binary search finds one exact place.
    return a < b;
}

} // namespace

DesktopArticleFilter::DesktopArticleFilter(QList<Article> articles)
    : articles_(std::move(articles))
{
    const qsizetype count = articles_.size();
    lowered_.reserve(size_t(count));
    // Few labels, many articles: one lowered copy of each label, shared.
    QHash<int, QString> labels;
    for (const Article& article : std::as_const(articles_)) {
        auto label = labels.constFind(int(article.source));
        if (label == labels.cend())
            label = labels.insert(int(article.source), article.source.label().toLower());
        // Appended in article order, so lowered_[row] belongs to articles_[row].
        lowered_.push_back(lowered(article, *label));
    }
    allRows_.resize(size_t(count));
    std::iota(allRows_.begin(), allRows_.end(), qsizetype(0));
    sortRows();
}

DesktopArticleFilter::Lowered DesktopArticleFilter::lowered(const Article& article,
                                                            const QString& sourceLabel)
{
    return {article.title.toLower(), article.author.toLower(), sourceLabel, article.url.toLower()};
}

void DesktopArticleFilter::sortRows()
{
    // Left empty when the library is already in saved order; orderFor() and visible() read
    // emptiness as that case.
    savedOrder_.clear();
    if (!std::is_sorted(articles_.cbegin(), articles_.cend(), savedLater)) {
        savedOrder_ = allRows_;
        std::stable_sort(savedOrder_.begin(), savedOrder_.end(),
                         [this](qsizetype a, qsizetype b) { return savedLater(articles_[a], articles_[b]); });
    }
    // Sorted when the recent section is first listed: most reloads never show it.
    recentOrder_.clear();
}

const std::vector<qsizetype>& DesktopArticleFilter::recentOrder()
{
    // A size mismatch means not built yet, since sortRows() empties the vector. With no articles
    // both sizes are 0 and the empty order is right.
    if (recentOrder_.size() != allRows_.size()) {
        recentOrder_ = allRows_;
        std::sort(recentOrder_.begin(), recentOrder_.end(),
                  [this](qsizetype a, qsizetype b) { return updatedBefore(articles_, a, b); });
    }
    return recentOrder_;
}

std::optional<qsizetype> DesktopArticleFilter::rowToReplace(const Article& article) const
{
    const auto held = std::find_if(articles_.cbegin(), articles_.cend(),
                                   [&article](const Article& a) { return a.id == article.id; });
    // An equal or older revision is refused, so a late copy cannot overwrite newer data; an
    // unknown id gives none too.
    if (held == articles_.cend() || held->revision >= article.revision)
        return std::nullopt;
    return qsizetype(held - articles_.cbegin());
}

void DesktopArticleFilter::replace(qsizetype row, const Article& article)
{
    // A copy, because the old times are compared after the row has been overwritten.
    const Article before = articles_[row];
    articles_[row] = article;
    lowered_[size_t(row)] = lowered(article, article.source.label().toLower());
    // Answers hold copies of articles and were filtered by the old fields, so none can be kept.
    answers_.clear();
    if (before.savedAt != article.savedAt) {
        sortRows();
    } else if (before.updatedAt != article.updatedAt && !recentOrder_.empty()) {
        // One row moves: out of its place, into the one its new time gives it.
        recentOrder_.erase(std::find(recentOrder_.begin(), recentOrder_.end(), row));
        const auto place =
            std::lower_bound(recentOrder_.begin(), recentOrder_.end(), row,
                             [this](qsizetype a, qsizetype b) { return updatedBefore(articles_, a, b); });
        recentOrder_.insert(place, row);
    }
}

void DesktopArticleFilter::remember(Answer answer)
{
    // An answer with the same key is dropped first, so a key is held once and its new answer goes
    // last.
    answers_.erase(std::remove_if(answers_.begin(), answers_.end(),
                                  [&answer](const Answer& known) {
                                      return known.section == answer.section &&
                                             known.needle == answer.needle &&
                                             known.collectionArticleIds == answer.collectionArticleIds;
                                  }),
                   answers_.end());
    answers_.push_back(std::move(answer));
    // The front is the oldest stored answer; being returned again by visible() does not move it
    // back.
    if (answers_.size() > kRememberedAnswers)
        answers_.erase(answers_.begin());
}

const std::vector<qsizetype>& DesktopArticleFilter::orderFor(DesktopNavKind kind)
{
    if (kind == DesktopNavKind::Recent)
        return recentOrder();
    return savedOrder_.empty() ? allRows_ : savedOrder_;
}

bool DesktopArticleFilter::matches(qsizetype row, const QString& needle) const
{
    // The needle must already be lowered. Each field is tested alone, so a match cannot run from
    // the title into the author.
    const Lowered& fields = lowered_[size_t(row)];
    return fields.title.contains(needle) || fields.author.contains(needle) ||
           fields.sourceLabel.contains(needle) || fields.url.contains(needle);
}

QList<Article> DesktopArticleFilter::visible(const DesktopNavSection& section,
                                             const QSet<QString>& collectionArticleIds, const QString& query)
{
    if (!section.isLibraryView())
        return {};
    const QString needle = query.trimmed().toLower();
    const DesktopNavKind kind = section.kind();
    // The whole library in its own order: the list itself, shared.
    if (kind == DesktopNavKind::All && needle.isEmpty() && savedOrder_.empty())
        return articles_;

    // A longer query keeps a subset of what a query it contains kept, in the same order: start from
    // the narrowest such answer (the same query typed again, after a deletion, is one of them).
    const Answer* base = nullptr;
    // With answers for "q" and "qt", the query "qt 6" starts from "qt", the longer needle it
    // contains. Collection answers also need the same set of ids, since membership may have
    // changed.
    for (const Answer& answer : answers_) {
        const bool sameRows =
            answer.section == section &&
            (kind != DesktopNavKind::Collection || answer.collectionArticleIds == collectionArticleIds);
        if (sameRows && needle.contains(answer.needle) &&
            (!base || answer.needle.size() > base->needle.size()))
            base = &answer;
    }
    if (base && base->needle == needle)
        return base->articles;
    std::vector<qsizetype> rows;
    for (const qsizetype row : base ? base->rows : orderFor(kind)) {
        // Rows from a base have already passed the section test and are in order, so only the
        // needle is left to check.
        if (!base && !desktopSectionHolds(articles_[row], kind, collectionArticleIds))
            continue;
        if (!needle.isEmpty() && !matches(row, needle))
            continue;
        rows.push_back(row);
    }

    QList<Article> result;
    result.reserve(qsizetype(rows.size()));
    for (const qsizetype row : rows)
        result.append(articles_[row]);
    // This comes after the loop because base points into answers_, which remember() changes. Ids
    // are stored for collections only, so that other sections' keys compare equal whatever set was
    // passed in.
    remember(Answer{section, kind == DesktopNavKind::Collection ? collectionArticleIds : QSet<QString>(),
                    needle, std::move(rows), result});
    return result;
}
