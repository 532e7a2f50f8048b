// The first-run guide: its articles, and the highlights, thoughts and notes that show the reader
// at work. Seeded once per installation.
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/annotation_sync_marker.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/article_search_index.h"
#include "app/features/library/excerpt.h"
#include "app/features/library/seed_highlight_planner.h"

#include <QFile>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Loads guide JSON from the application's resources and turns it into database rows, driven by
// seedIfNeeded, which decides once per pass whether the library is empty. seedGuide then handles
// one asset: it parses the file, writes the content and builds the article row when importing,
// plans the annotations in memory, and commits the rows in one transaction. On a library that
// already has articles it only adds annotations to a matching article. Its result feeds the done
// flag in the preferences, which stops later passes.
const QString kTag = u"ArticleRepository"_s;
const QString kSeedDoneKey = u"content.seed_done_v2"_s;
const QStringList kGuideAssets{u":/assets/seed/guide.json"_s};

nlohmann::json loadAsset(const QString& path)
{
    // An unopenable file and malformed JSON both leave here as exceptions derived from
    // std::exception, so seedGuide needs a single handler.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return nlohmann::json::parse(file.readAll().toStdString());
}

QString textOf(const nlohmann::json& value)
{
    // dump() would wrap a string in quotes, so strings are taken raw and only other values are
    // serialized: 7 becomes "7" and true becomes "true".
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

std::optional<QString> textAt(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    // A missing key and an explicit null look the same to callers; an empty string still counts as
    // a present value.
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return textOf(*it);
}

// What the guide adds to its article: highlights with their thoughts and the note on the whole
// article. Worked out before anything is written, so a bad entry costs the annotations it
// spoils and never leaves a half-written guide.
struct GuideAnnotations {
    QList<Highlight> highlights;
    // Quotes the planner could not place; seedGuide logs them as warnings once the rows are
    // written.
    QStringList skippedQuotes;
    std::optional<ArticleNote> note;
    // Why the entries were not read whole; what was read before stays planned.
    std::optional<LogError> failure;
};

// Reads highlights first and the note second, within one try block. A bad articleNoteHoursAgo
// therefore costs only the note, while an exception from the highlights part leaves both out.
// Nothing is thrown for such errors; they come back in failure.
GuideAnnotations planGuideAnnotations(const nlohmann::json& guide, const QString& articleId,
                                      const QDateTime& now)
{
    GuideAnnotations planned;
    try {
        QList<SeedHighlightEntry> entries;
        if (const auto it = guide.find("highlights"); it != guide.end() && !it->is_null()) {
            if (!it->is_array())
                throw std::invalid_argument("highlights is not a list");
            // Elements that are not objects are passed over without an error, unlike a
            // "highlights" value that is not a list.
            for (const nlohmann::json& element : *it) {
                if (element.is_object())
                    entries.append(SeedHighlightEntry::fromJson(element));
            }
        }
        if (!entries.isEmpty()) {
            // The planner gets the same content text that seedGuide passes to writeContent, and an
            // id prefix built from the article: for the id "guide" it is "hl-guide".
            SeedHighlightPlan plan = planSeedHighlights(
                articleId, u"hl-"_s + articleId, textAt(guide, "content").value_or(QString()), now, entries);
            planned.highlights = std::move(plan.highlights);
            planned.skippedQuotes = std::move(plan.skippedQuotes);
        }
        // Trimming makes a note of blanks only count as no note.
        const QString note = textAt(guide, "articleNote").value_or(QString()).trimmed();
        if (!note.isEmpty()) {
            int hoursAgo = 24;
            // An absent key keeps the default of 24, but a null fails the number check and throws.
            if (const auto it = guide.find("articleNoteHoursAgo"); it != guide.end()) {
                if (!it->is_number())
                    throw std::invalid_argument("articleNoteHoursAgo is not a number");
                // The fraction is cut off: 1.5 becomes 1 hour.
                hoursAgo = static_cast<int>(it->get<double>());
            }
            // The creation time is set back from now: 24 hours give 24 * 3600 = 86,400 seconds.
            // Widening to qint64 before the multiplication keeps a large hour count from
            // overflowing int.
            planned.note = ArticleNote{.id = u"anote-"_s + articleId + u"-1"_s,
                                       .articleId = articleId,
                                       .content = note,
                                       .createdAt = now.addSecs(-qint64(hoursAgo) * 3600),
                                       .updatedAt = std::nullopt};
        }
    } catch (const std::exception&) {
        // Captured inside the handler, while the exception is still the current one; seedGuide
        // logs it after the write.
        planned.failure = LogError::current();
    }
    return planned;
}

// Decides both whether the article is marked for sync and whether a data change is announced, so
// the two stay in step.
bool hasAnnotations(const GuideAnnotations& planned)
{
    return !planned.highlights.isEmpty() || planned.note.has_value();
}

} // namespace

QCoro::Task<> ArticleRepository::seedIfNeeded(Preferences* preferences)
{
    Preferences& store = preferences ? *preferences : preferences_;
    if (store.getBool(kSeedDoneKey).value_or(false))
        co_return;

    // Counts rows in the recycle bin too, since there is no is_removed filter: a library whose
    // articles were all removed is not empty and gets no fresh import.
    QCoro::Task<std::vector<SqlRow>> counting = database_.run(
        [](DbSession& session) { return session.query(u"SELECT COUNT(*) AS n FROM articles"_s); });
    const std::vector<SqlRow> counted = co_await std::move(counting);
    // Fixed before the loop, so the row inserted for one guide does not switch the next one out of
    // import mode.
    const bool importing = (counted.empty() ? 0 : counted.front().integer(u"n")) == 0;

    bool complete = true;
    int imported = 0;
    for (const QString& asset : kGuideAssets) {
        QCoro::Task<bool> seeding = seedGuide(asset, importing, &imported);
        // The await stands left of &&, so a guide is still processed after an earlier one failed;
        // the other order would skip it.
        complete = co_await std::move(seeding) && complete;
    }
    if (imported > 0)
        UnifiedLog::behavior(u"seed_imported"_s, {.output = Json{{"count", imported}}});
    // Set only once every guide's rows are in (or were refused for their content): a pass that a
    // failed write or a killed process cut short runs whole again at the next start.
    if (complete)
        store.setBool(kSeedDoneKey, true);
}

// Returns false only when the transaction throws, which keeps the done flag unset. Guides that
// were unreadable, unsuitable or already annotated return true, as another pass would not be asked
// to retry them. The asset is taken by value so that it lives in the coroutine frame across
// suspensions.
QCoro::Task<bool> ArticleRepository::seedGuide(QString asset, bool importing, int* imported)
{
    const QString failedImport = u"seed import failed: "_s + asset;
    const QString failedHighlights = u"seed highlights failed: "_s + asset;
    nlohmann::json guide;
    try {
        guide = loadAsset(asset);
    } catch (const std::exception&) {
        logCaught(kTag, importing ? failedImport : failedHighlights);
        co_return true;
    }
    if (!guide.is_object())
        co_return true;

    const std::optional<QString> givenId = textAt(guide, "id");
    // Without an import the id is the only link to an existing article, so a guide lacking one has
    // nothing to look up.
    if (!importing && (!givenId || givenId->isEmpty()))
        co_return true;
    const QString id = givenId ? *givenId : u"seed-"_s + QString::number(store_.uniqueMs());
    const QString content = textAt(guide, "content").value_or(QString());

    // Filled only when importing; the transaction uses its presence to choose between inserting
    // the article and checking the existing one.
    std::optional<ArticlesCompanion> articleValues;
    QByteArray searchWords;
    if (importing) {
        // The file goes first: a row never points at a content file that is not there.
        try {
            QCoro::Task<QString> writing = writeContent(id, content);
            const QString contentPath = co_await std::move(writing);
            Article article;
            article.id = id;
            // The fallback title replaces only a missing or null one; an empty title is kept.
            article.title = textAt(guide, "title").value_or(u"未命名"_s);
            article.author = textAt(guide, "author").value_or(QString());
            article.source = ArticleSource::Seed;
            article.contentPath = contentPath;
            article.excerpt = excerptOf(content);
            article.savedAt = clock_.now();
            articleValues = newArticleValues(article);
            // The index words are worked out before the transaction, whose body then only has to
            // store them.
            QCoro::Task<QByteArray> gramming =
                ArticleSearchIndex::wordsInBackground(article.title, article.excerpt, content);
            searchWords = co_await std::move(gramming);
        } catch (const std::exception&) {
            logCaught(kTag, failedImport);
            co_return true;
        }
    }

    // A guide without its own id has nothing to anchor annotations to.
    const GuideAnnotations planned =
        givenId && !givenId->isEmpty() ? planGuideAnnotations(guide, id, clock_.now()) : GuideAnnotations{};
    const qint64 now = clock_.nowMs();
    const QString nowUtc = isoUtcText(clock_.now());
    // The article, its highlights, their thoughts, the article note and the sync mark commit
    // together or not at all.
    bool written = false;
    try {
        // The values are captured by copy, so the body does not depend on this coroutine's locals.
        QCoro::Task<bool> writing =
            database_.transaction([id, articleValues, searchWords, planned, now, nowUtc](DbSession& session) {
                if (articleValues) {
                    session.insert(articlesTable(), *articleValues);
                    ArticleSearchIndex::write(session, id, searchWords);
                } else {
                    // The existing article must still be there, be out of the recycle bin and have
                    // no live highlight. Otherwise the body returns false before writing anything,
                    // so the guide's highlights are not added on top of the reader's own.
                    const std::optional<ArticleRow> row =
                        session.selectFirst(articlesTable(), {.where = Where::eq(u"id"_s, id)});
                    // One row is enough to prove existence, hence the limit; highlights flagged as
                    // removed do not count.
                    const bool annotated =
                        !session
                             .select(highlightsTable(), {.where = Where::eq(u"article_id"_s, id) &&
                                                                  Where::eq(u"is_removed"_s, qint64(0)),
                                                         .limit = 1})
                             .empty();
                    if (!row || row->isRemoved || annotated)
                        return false;
                }
                for (const Highlight& highlight : planned.highlights)
                    AnnotationStore::storeHighlight(session, id, highlight, now);
                if (planned.note)
                    AnnotationStore::storeArticleNote(session, *planned.note);
                if (hasAnnotations(planned))
                    markArticleAnnotationsDirty(session, id, nowUtc);
                return true;
            });
        written = co_await std::move(writing);
    } catch (const std::exception&) {
        logCaught(kTag, importing ? failedImport : failedHighlights);
        // The next start counts the articles afresh, so an import that was rolled back on an empty
        // library is tried as an import again.
        co_return false;
    }
    if (!written)
        co_return true;

    if (importing)
        ++*imported;
    // Announced only after the commit, so listeners that reload find the new rows.
    if (hasAnnotations(planned))
        store_.notifyDataChanged();
    // Events are logged after the commit as well; a rolled-back pass leaves none for highlights
    // that do not exist.
    for (const Highlight& highlight : planned.highlights)
        UnifiedLog::behavior(u"highlight_added"_s, {.input = Json{{"articleId", id.toStdString()},
                                                                  {"id", highlight.id.toStdString()}}});
    for (const QString& quote : planned.skippedQuotes)
        UnifiedLog::warn(kTag, u"seed highlight not located, skipped ("_s + id + u"): "_s + quote);
    if (planned.note)
        UnifiedLog::behavior(u"article_note_added"_s,
                             {.input = Json{{"articleId", id.toStdString()}},
                              .output = Json{{"id", planned.note->id.toStdString()}}});
    // Three highlights and a note give 4; thoughts are not counted separately.
    const int count = int(planned.highlights.size()) + (planned.note ? 1 : 0);
    if (count > 0)
        UnifiedLog::behavior(u"seed_highlights_imported"_s,
                             {.output = Json{{"articleId", id.toStdString()}, {"count", count}}});
    // A planning error is reported even though the part read before it was stored, and the guide
    // still counts as done.
    if (planned.failure)
        UnifiedLog::error(kTag, failedHighlights, planned.failure);
    co_return true;
}
