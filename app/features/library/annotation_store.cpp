// The stored annotations: highlights with their thoughts and AI threads, and notes on whole
// articles. Deletes are soft (is_removed and updated_at set) and reads see live rows only. Each write
// runs its statements and the mark that makes the article's annotations pending for the sync in one
// transaction (a failure stores neither), then announces the change and logs its event.
#include "app/features/library/annotation_store.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/core/database/annotation_sync_marker.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/features/library/library_annotations.h"
#include "app/features/library/repository_columns.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

using namespace repository_columns;

namespace {

const QString kCreatedAt = u"created_at"_s;
// The most ids one statement carries.
constexpr qsizetype kIdSlice = 500;

// Shared by the highlight, thought, thread and article note queries, which works because these
// tables all carry the is_removed column.
Where isLive()
{
    return Where::eq(kIsRemoved, qint64(0));
}

std::vector<SqlValue> sqlValues(const QStringList& texts)
{
    return {texts.begin(), texts.end()};
}

QDateTime timeOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// A null time stays none; it must not turn into the epoch, since readers take none as "never
// updated".
std::optional<QDateTime> timeOf(const std::optional<qint64>& ms)
{
    return ms ? std::optional(timeOf(*ms)) : std::nullopt;
}

// toStdString gives UTF-8, the encoding the JSON library expects of its strings.
Json textJson(const QString& text)
{
    return text.toStdString();
}

// ---- Reading

AiThread aiThreadToDomain(const HighlightAiThreadRow& row, const Clock& clock)
{
    // The status and messages columns are read tolerantly: an unknown status becomes complete, and
    // a messages text that cannot be read gives a thread without messages, so one bad row does not
    // make the whole read fail. The clock supplies the time of messages that carry none.
    return {.id = row.id,
            .createdAt = timeOf(row.createdAt),
            .updatedAt = timeOf(row.updatedAt),
            .model = row.model,
            .status = aiThreadStatusFromString(row.status),
            .messages = aiMessagesFromJson(row.messagesJson, clock)};
}

// Builds the record from rows already chosen: it neither filters nor sorts, so the callers must
// pass live children of this very highlight in the order they are to be shown.
Highlight toHighlight(const HighlightRow& row, const QList<HighlightNoteRow>& noteRows,
                      const QList<HighlightAiThreadRow>& threadRows, const Clock& clock)
{
    Highlight highlight{.id = row.id,
                        .articleId = row.articleId,
                        .quote = row.quote,
                        .prefix = row.prefix,
                        .suffix = row.suffix,
                        .startPos = {.block = row.startBlock, .offset = row.startOffset},
                        .endPos = {.block = row.endBlock, .offset = row.endOffset},
                        .type = highlightTypeFromString(row.type),
                        .color = highlightColorFromString(row.color),
                        .percentage = row.percentage,
                        .createdAt = timeOf(row.createdAt),
                        .updatedAt = timeOf(row.updatedAt),
                        .notes = {},
                        .origin = highlightOriginFromString(row.origin),
                        .anchorLang = highlightAnchorLangFromString(row.anchorLang),
                        .aiThreads = {}};
    for (const HighlightNoteRow& note : noteRows)
        highlight.notes.append({.id = note.id,
                                .content = note.content,
                                .createdAt = timeOf(note.createdAt),
                                .updatedAt = timeOf(note.updatedAt)});
    for (const HighlightAiThreadRow& thread : threadRows)
        highlight.aiThreads.append(aiThreadToDomain(thread, clock));
    return highlight;
}

// The live thoughts of the highlights, grouped by highlight in the order their rows were first
// inserted (an upsert keeps a row in place, so a revived thought keeps its place too).
QHash<QString, QList<HighlightNoteRow>> liveNotesByHighlight(DbSession& session, const QStringList& ids)
{
    QHash<QString, QList<HighlightNoteRow>> grouped;
    if (ids.isEmpty())
        return grouped;
    const HighlightNotesTable& table = highlightNotesTable();
    // The statement's text and its arguments both come from this Where, which keeps placeholders
    // and bound values matched. A condition added to the text by hand would break that.
    const Where where = Where::in(kHighlightId, sqlValues(ids)) && isLive();
    where.checkAgainst(table);
    const QString sql = u"SELECT "_s + table.selectList() + u" FROM "_s + table.quotedName() + u" WHERE "_s +
                        where.sql() + u" ORDER BY rowid"_s;
    for (const SqlRow& result : session.query(sql, where.arguments())) {
        HighlightNoteRow row = table.read(result);
        // The key is looked up before append takes over the row, so moving the row does not
        // disturb its highlightId.
        grouped[row.highlightId].append(std::move(row));
    }
    return grouped;
}

// The live AI threads of the highlights, oldest first within each; no statement for no ids.
QHash<QString, QList<HighlightAiThreadRow>> aiThreadsByHighlight(DbSession& session, const QStringList& ids)
{
    QHash<QString, QList<HighlightAiThreadRow>> grouped;
    if (ids.isEmpty())
        return grouped;
    // Threads created in the same millisecond have no fixed order among themselves, since
    // created_at is the only sort key.
    for (HighlightAiThreadRow& row : session.select(
             highlightAiThreadsTable(), {.where = Where::in(kHighlightId, sqlValues(ids)) && isLive(),
                                        .orderBy = {OrderTerm::asc(kCreatedAt)}}))
        grouped[row.highlightId].append(std::move(row));
    return grouped;
}

// The highlights of the rows with their children: two more statements at most, whatever the count.
QList<Highlight> withChildren(DbSession& session, const std::vector<HighlightRow>& rows, const Clock& clock)
{
    QList<Highlight> highlights;
    if (rows.empty())
        return highlights;
    QStringList ids;
    for (const HighlightRow& row : rows)
        ids.append(row.id);
    // Reading the children by id list keeps the number of statements fixed: 500 highlights take
    // two statements here, where reading them one highlight at a time would take 1000.
    const auto notes = liveNotesByHighlight(session, ids);
    const auto threads = aiThreadsByHighlight(session, ids);
    // Gives exactly one highlight per row, in the order of the rows. value() answers an empty list
    // for a highlight without children.
    for (const HighlightRow& row : rows)
        highlights.append(toHighlight(row, notes.value(row.id), threads.value(row.id), clock));
    return highlights;
}

std::optional<Highlight> liveHighlight(DbSession& session, const QString& id, const Clock& clock)
{
    std::optional<HighlightRow> row =
        session.selectFirst(highlightsTable(), {.where = Where::eq(kId, id) && isLive()});
    if (!row)
        return std::nullopt;
    // front() has an element to return, because withChildren gives one highlight for the one row
    // passed in.
    return withChildren(session, {*row}, clock).front();
}

// ---- Writing

// What both the upsert and the update write from the record.
HighlightsCompanion recordValues(const Highlight& highlight)
{
    // The id, the article, the creation time, updated_at and is_removed are left out on purpose of
    // this set: storeHighlight and updateHighlight add what each needs. An update through these
    // values thus cannot move a highlight to another article or change when it was created.
    return {.quote = highlight.quote,
            .prefix = highlight.prefix,
            .suffix = highlight.suffix,
            .startBlock = highlight.startPos.block,
            .startOffset = highlight.startPos.offset,
            .endBlock = highlight.endPos.block,
            .endOffset = highlight.endPos.offset,
            .type = highlightTypeName(highlight.type),
            .color = highlightColorName(highlight.color),
            .percentage = highlight.percentage,
            .origin = highlightOriginName(highlight.origin),
            .anchorLang = highlightAnchorLangName(highlight.anchorLang)};
}

// Ids of the highlight's live children in `table`, in row order.
template <typename Row, typename Changes>
QStringList liveChildIds(DbSession& session, const Table<Row, Changes>& table, const QString& highlightId)
{
    QStringList ids;
    for (const Row& row : session.select(table, {.where = Where::eq(kHighlightId, highlightId) && isLive()}))
        ids.append(row.id);
    return ids;
}

// Removes, in one statement, the highlight's live children whose ids are not among `keep`.
template <typename Row, typename Changes>
void removeChildrenNotIn(DbSession& session, const Table<Row, Changes>& table, const QString& highlightId,
                         const QStringList& stored, const QSet<QString>& keep, qint64 now)
{
    // With a, b and c stored and b and d to keep, a and c are dropped; d is not stored yet and is
    // left to the caller to insert.
    QStringList dropped;
    for (const QString& id : stored) {
        if (!keep.contains(id))
            dropped.append(id);
    }
    if (dropped.isEmpty())
        return;
    // Only the time and the flag are set, so the removed rows keep their content and can be made
    // live again by a later upsert.
    Changes removal;
    removal.updatedAt = std::optional<qint64>(now);
    removal.isRemoved = true;
    session.update(table, removal,
                   Where::eq(kHighlightId, highlightId) && Where::in(kId, sqlValues(dropped)));
}

template <typename Child>
QSet<QString> idsOf(const QList<Child>& children)
{
    // Works for thoughts and threads alike, as both have an `id`. Children with equal ids fall
    // together here, one reason why giveIdsToNewChildren must run before the sync.
    QSet<QString> ids;
    for (const Child& child : children)
        ids.insert(child.id);
    return ids;
}

// Brings the highlight's thoughts in line with `notes`. Every thought that stays or arrives is
// stamped now; the given order is not stored.
void syncNotes(DbSession& session, const QString& highlightId, const QList<HighlightNote>& notes, qint64 now)
{
    const HighlightNotesTable& table = highlightNotesTable();
    // The ids are read before the removal and used again below. Dropped ids remain in the list,
    // but none of them occurs in `notes`, so the choice between insert and update is still right.
    const QStringList stored = liveChildIds(session, table, highlightId);
    removeChildrenNotIn(session, table, highlightId, stored, idsOf(notes), now);
    for (const HighlightNote& note : notes) {
        if (!stored.contains(note.id)) {
            // A removed row, or one of another highlight, is taken over and made live here.
            session.insertOrUpdate(table,
                                   HighlightNotesCompanion::insert(
                                       note.id, highlightId, note.content, note.createdAt.toMSecsSinceEpoch(),
                                       {.updatedAt = std::optional<qint64>(now), .isRemoved = false}));
        } else {
            // A thought already live under this highlight gets only new content and a new time.
            // Its creation time stays as stored, whatever the given record says.
            session.update(
                table, {.content = note.content, .updatedAt = std::optional<qint64>(now), .isRemoved = false},
                Where::eq(kId, note.id));
        }
    }
}

// Brings the highlight's AI threads in line with `threads`: every given one is written again.
void syncAiThreads(DbSession& session, const QString& highlightId, const QList<AiThread>& threads, qint64 now)
{
    const HighlightAiThreadsTable& table = highlightAiThreadsTable();
    const QStringList stored = liveChildIds(session, table, highlightId);
    removeChildrenNotIn(session, table, highlightId, stored, idsOf(threads), now);
    for (const AiThread& thread : threads) {
        // Unlike a thought, a thread keeps the time it brings: one updated at 5000 is stored with
        // 5000 even when `now` is 9000. Only a thread without a time is stamped now.
        const qint64 updatedAt = thread.updatedAt ? thread.updatedAt->toMSecsSinceEpoch() : now;
        session.insertOrUpdate(table, HighlightAiThreadsCompanion::insert(
                                          thread.id, highlightId, thread.createdAt.toMSecsSinceEpoch(),
                                          aiMessagesToJson(thread.messages),
                                          {.updatedAt = std::optional<qint64>(updatedAt),
                                           .model = thread.model,
                                           .status = aiThreadStatusName(thread.status),
                                           .isRemoved = false}));
    }
}

// Ids for the children handed over without one, so every child is a row of its own. The assistant
// names its threads; one handed over unnamed gets a name of the same form.
void giveIdsToNewChildren(Highlight& highlight, const std::function<qint64()>& uniqueMs)
{
    // Ids that are already set are kept, since the sync matches children to their rows by id
    // alone. uniqueMs is asked anew for each unnamed child, so that two new thoughts of one edit
    // do not share a name.
    for (HighlightNote& note : highlight.notes) {
        if (note.id.isEmpty())
            note.id = u"note-"_s + QString::number(uniqueMs());
    }
    for (AiThread& thread : highlight.aiThreads) {
        if (thread.id.isEmpty())
            thread.id = u"ait-"_s + QString::number(uniqueMs());
    }
}

// Applies `changes` to the live article note with the id; its article id, or none when there is no
// live note.
// Changes a live article note and marks its article's annotations dirty in the same transaction;
// answers the article's id, or nothing when the note is gone.
QCoro::Task<std::optional<QString>> changeLiveArticleNote(AppDatabase& database, QString noteId,
                                                          ArticleNotesCompanion changes)
{
    const QString nowUtc = isoUtcText(database.clock().now());
    // This function is not a coroutine: it hands back the task, and its parameters may be gone
    // before the work runs. The lambda therefore holds copies of all it needs and does not refer
    // to the locals.
    return database.transaction([noteId, changes, nowUtc](DbSession& session) -> std::optional<QString> {
        const std::optional<ArticleNoteRow> row =
            session.selectFirst(articleNotesTable(), {.where = Where::eq(kId, noteId)});
        // A removed note is treated like one that never existed. Nothing is written or marked
        // then, and the empty answer tells the callers to announce and log nothing.
        if (!row || row->isRemoved)
            return std::nullopt;
        session.update(articleNotesTable(), changes, Where::eq(kId, noteId));
        markArticleAnnotationsDirty(session, row->articleId, nowUtc);
        return row->articleId;
    });
}

// Appends the live highlights and article notes of the articles `articles` picks, each article's
// lists in the orders of highlightsOf and articleNotesOf.
void appendAnnotations(DbSession& session, const Where& articles, const Clock& clock,
                       LibraryAnnotations& annotations)
{
    // Each article's list keeps the order of these rows, because highlights are appended one by
    // one as they are read. The creation time decides between highlights that start at the same
    // block and offset.
    const std::vector<HighlightRow> rows = session.select(
        highlightsTable(), {.where = isLive() && articles,
                            .orderBy = {OrderTerm::asc(kArticleId), OrderTerm::asc(u"start_block"_s),
                                        OrderTerm::asc(u"start_offset"_s), OrderTerm::asc(kCreatedAt)}});
    // The children are read per slice so that no statement carries too many ids.
    const qsizetype count = qsizetype(rows.size());
    // 1200 rows are read as 0 to 499, 500 to 999 and 1000 to 1199; min() stops the last slice at
    // the count instead of 1500.
    for (qsizetype start = 0; start < count; start += kIdSlice) {
        const std::vector<HighlightRow> slice(rows.begin() + start,
                                              rows.begin() + std::min(count, start + kIdSlice));
        for (Highlight& highlight : withChildren(session, slice, clock))
            annotations.highlights[highlight.articleId].append(std::move(highlight));
    }
    // Article notes have no children, so one statement is enough. They come newest first, unlike
    // the highlights, which follow the text.
    for (const ArticleNoteRow& row : session.select(
             articleNotesTable(), {.where = isLive() && articles, .orderBy = {OrderTerm::desc(kCreatedAt)}}))
        annotations.notes[row.articleId].append({.id = row.id,
                                                 .articleId = row.articleId,
                                                 .content = row.content,
                                                 .createdAt = timeOf(row.createdAt),
                                                 .updatedAt = timeOf(row.updatedAt)});
}

} // namespace

AnnotationStore::AnnotationStore(LibraryStore& store)
    : store_(store)
    , database_(store.database())
    , clock_(store.clock())
{}

QCoro::Task<QList<Highlight>> AnnotationStore::highlightsOf(QString articleId)
{
    const Clock* clock = &clock_;
    QCoro::Task<QList<Highlight>> reading = database_.run([articleId, clock](DbSession& session) {
        // Highlights come in reading order: by block, then by offset within it, then by creation
        // time. appendAnnotations uses the same order per article, so both must be changed
        // together.
        const std::vector<HighlightRow> rows = session.select(
            highlightsTable(), {.where = Where::eq(kArticleId, articleId) && isLive(),
                                .orderBy = {OrderTerm::asc(u"start_block"_s),
                                            OrderTerm::asc(u"start_offset"_s), OrderTerm::asc(kCreatedAt)}});
        return withChildren(session, rows, *clock);
    });
    co_return co_await std::move(reading);
}

LibraryAnnotations readLibraryAnnotations(DbSession& session, const Clock& clock)
{
    LibraryAnnotations annotations;
    // No condition on the article itself is set: annotations whose own rows are live are included
    // even if their article is removed.
    appendAnnotations(session, Where::all(), clock, annotations);
    return annotations;
}

LibraryAnnotations readAnnotationsOf(DbSession& session, const QStringList& articleIds, const Clock& clock)
{
    LibraryAnnotations annotations;
    // With 1200 ids the slices hold 500, 500 and 200; no ids means no statement and an empty
    // result. Each id should be given once: a repeat within a slice matches once, but a repeat in
    // another slice appends the same annotations again.
    for (qsizetype start = 0; start < articleIds.size(); start += kIdSlice)
        appendAnnotations(session, Where::in(kArticleId, sqlValues(articleIds.mid(start, kIdSlice))), clock,
                          annotations);
    return annotations;
}

QCoro::Task<LibraryAnnotations> readLibraryAnnotations(AppDatabase& database)
{
    const Clock* clock = &database.clock();
    QCoro::Task<LibraryAnnotations> reading =
        database.run([clock](DbSession& session) { return readLibraryAnnotations(session, *clock); });
    co_return co_await std::move(reading);
}

QCoro::Task<QList<ArticleNote>> AnnotationStore::articleNotesOf(QString articleId)
{
    // Uses the same filter and order as the notes in appendAnnotations, so a single article and
    // the whole library list their notes alike.
    QCoro::Task<std::vector<ArticleNoteRow>> reading =
        database_.select(articleNotesTable(), {.where = Where::eq(kArticleId, articleId) && isLive(),
                                               .orderBy = {OrderTerm::desc(kCreatedAt)}});
    const std::vector<ArticleNoteRow> rows = co_await std::move(reading);
    QList<ArticleNote> notes;
    for (const ArticleNoteRow& row : rows)
        notes.append({.id = row.id,
                      .articleId = row.articleId,
                      .content = row.content,
                      .createdAt = timeOf(row.createdAt),
                      .updatedAt = timeOf(row.updatedAt)});
    co_return notes;
}

// Must run inside the caller's transaction, and the caller also marks the article as changed: on
// its own this does neither. Children are written after the highlight they belong to.
void AnnotationStore::storeHighlight(DbSession& session, const QString& articleId, const Highlight& highlight,
                                     qint64 now)
{
    HighlightsCompanion values = recordValues(highlight);
    // An upsert onto a removed row with this id makes the highlight live again. Its removed
    // children come back only if the given record contains them.
    values.isRemoved = false;
    // updated_at and chapter_title are left alone: defaults for a new row, kept for an old one.
    session.insertOrUpdate(highlightsTable(),
                           HighlightsCompanion::insert(highlight.id, articleId, highlight.quote,
                                                       highlight.createdAt.toMSecsSinceEpoch(), values));
    syncNotes(session, highlight.id, highlight.notes, now);
    syncAiThreads(session, highlight.id, highlight.aiThreads, now);
}

// Like storeHighlight, it relies on the caller for the transaction and the mark. A removed note
// with the same id becomes live again.
void AnnotationStore::storeArticleNote(DbSession& session, const ArticleNote& note)
{
    session.insertOrUpdate(articleNotesTable(),
                           ArticleNotesCompanion::insert(note.id, note.articleId, note.content,
                                                         note.createdAt.toMSecsSinceEpoch(),
                                                         {.isRemoved = false}));
}

QString AnnotationStore::newHighlightId()
{
    return u"hl-"_s + QString::number(store_.uniqueMs());
}

// giveIdsToNewChildren builds thought and thread ids of the same form, so a prefix changed here or
// in newAiThreadId must be changed there too.
QString AnnotationStore::newHighlightNoteId()
{
    return u"note-"_s + QString::number(store_.uniqueMs());
}

QString AnnotationStore::newAiThreadId()
{
    return u"ait-"_s + QString::number(store_.uniqueMs());
}

QCoro::Task<Highlight> AnnotationStore::addHighlight(QString articleId, Highlight highlight)
{
    // A given id is kept, so adding a removed highlight again revives its old row instead of
    // making a second one.
    if (highlight.id.isEmpty())
        highlight.id = newHighlightId();
    giveIdsToNewChildren(highlight, [this] { return store_.uniqueMs(); });
    // The times are taken once, before the transaction, so that the thoughts written by one edit
    // carry the same updated time.
    const qint64 now = clock_.nowMs();
    const QString nowUtc = isoUtcText(database_.clock().now());
    const Clock* clock = &clock_;
    QCoro::Task<Highlight> writing =
        database_.transaction([articleId, highlight, now, nowUtc, clock](DbSession& session) {
            storeHighlight(session, articleId, highlight, now);
            markArticleAnnotationsDirty(session, articleId, nowUtc);
            // Read back within the same transaction, so the caller gets what was stored, including
            // ids given on the way. value() finds a highlight because storeHighlight has just made
            // the row live.
            return liveHighlight(session, highlight.id, *clock).value();
        });
    const Highlight stored = co_await std::move(writing);
    // Reached only when the transaction succeeded: a failure is thrown out of the await above, and
    // then nothing is announced or logged.
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"highlight_added"_s,
                         {.input = Json{{"articleId", textJson(articleId)}, {"id", textJson(stored.id)}}});
    co_return stored;
}

QCoro::Task<std::optional<Highlight>> AnnotationStore::updateHighlight(Highlight highlight)
{
    giveIdsToNewChildren(highlight, [this] { return store_.uniqueMs(); });
    const qint64 now = clock_.nowMs();
    const QString nowUtc = isoUtcText(database_.clock().now());
    const Clock* clock = &clock_;
    using Written = std::optional<std::pair<QString, Highlight>>;
    QCoro::Task<Written> writing =
        database_.transaction([highlight, now, nowUtc, clock](DbSession& session) -> Written {
            // The row is read whether live or not, and a removed one is then refused, so an update
            // does not revive a highlight. Reviving is left to addHighlight's upsert.
            const std::optional<HighlightRow> row =
                session.selectFirst(highlightsTable(), {.where = Where::eq(kId, highlight.id)});
            if (!row || row->isRemoved)
                return std::nullopt;
            HighlightsCompanion values = recordValues(highlight);
            values.updatedAt = std::optional<qint64>(now);
            session.update(highlightsTable(), values, Where::eq(kId, highlight.id));
            // The record's lists are complete, not additions: a live thought or thread missing
            // from them is removed. A caller must therefore start from the highlight as stored and
            // change that.
            syncNotes(session, highlight.id, highlight.notes, now);
            syncAiThreads(session, highlight.id, highlight.aiThreads, now);
            // The article comes from the stored row, not from the caller's record, so the right
            // article is marked even if the record names another.
            markArticleAnnotationsDirty(session, row->articleId, nowUtc);
            return std::make_pair(row->articleId, liveHighlight(session, highlight.id, *clock).value());
        });
    const Written written = co_await std::move(writing);
    // Nothing was written, so listeners are not told and no event is logged; the caller sees the
    // empty answer.
    if (!written)
        co_return std::nullopt;
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"highlight_updated"_s, {.input = Json{{"articleId", textJson(highlight.articleId)},
                                                                {"id", textJson(highlight.id)}}});
    co_return written->second;
}

QCoro::Task<> AnnotationStore::removeHighlight(QString highlightId)
{
    const qint64 now = clock_.nowMs();
    const QString nowUtc = isoUtcText(database_.clock().now());
    QCoro::Task<std::optional<QString>> writing =
        database_.transaction([highlightId, now, nowUtc](DbSession& session) -> std::optional<QString> {
            const std::optional<HighlightRow> row =
                session.selectFirst(highlightsTable(), {.where = Where::eq(kId, highlightId)});
            // A second removal ends here, which keeps the time of the first one and triggers no
            // further announcement.
            if (!row || row->isRemoved)
                return std::nullopt;
            // Children removed earlier keep the time of their own removal.
            const Where liveChildren = Where::eq(kHighlightId, highlightId) && isLive();
            // Threads, thoughts and the highlight get the same removal time. The children have to
            // be flagged themselves, because their queries test their own is_removed and not that
            // of the highlight.
            session.update(highlightAiThreadsTable(),
                           {.updatedAt = std::optional<qint64>(now), .isRemoved = true}, liveChildren);
            session.update(highlightNotesTable(),
                           {.updatedAt = std::optional<qint64>(now), .isRemoved = true}, liveChildren);
            session.update(highlightsTable(), {.updatedAt = std::optional<qint64>(now), .isRemoved = true},
                           Where::eq(kId, highlightId));
            markArticleAnnotationsDirty(session, row->articleId, nowUtc);
            return row->articleId;
        });
    const std::optional<QString> articleId = co_await std::move(writing);
    if (!articleId)
        co_return;
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"highlight_removed"_s, {.input = Json{{"id", textJson(highlightId)}}});
}

QCoro::Task<ArticleNote> AnnotationStore::addArticleNote(QString articleId, QString content,
                                                         std::optional<QString> id,
                                                         std::optional<QDateTime> at)
{
    // An id and a time can be handed in, for instance to put a deleted note back under its old id
    // at its old place in the list. An id that is given is used as it is, even an empty one.
    ArticleNote note{.id = id ? *id : u"anote-"_s + QString::number(store_.uniqueMs()),
                     .articleId = articleId,
                     .content = content,
                     .createdAt = at ? *at : clock_.now(),
                     .updatedAt = std::nullopt};
    const QString nowUtc = isoUtcText(database_.clock().now());
    QCoro::Task<> writing = database_.transaction([note, nowUtc](DbSession& session) {
        storeArticleNote(session, note);
        markArticleAnnotationsDirty(session, note.articleId, nowUtc);
    });
    co_await std::move(writing);
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"article_note_added"_s, {.input = Json{{"articleId", textJson(articleId)}},
                                                   .output = Json{{"id", textJson(note.id)}}});
    // This is the note as built above, not one read back from the database.
    co_return note;
}

QCoro::Task<> AnnotationStore::updateArticleNote(QString noteId, QString content)
{
    // Only the text and the time are set; the creation time, and with it the note's place in the
    // list, stays.
    ArticleNotesCompanion changes{.content = content, .updatedAt = std::optional<qint64>(clock_.nowMs())};
    QCoro::Task<std::optional<QString>> writing = changeLiveArticleNote(database_, noteId, changes);
    const std::optional<QString> articleId = co_await std::move(writing);
    // A note that is gone ends the task normally, so an awaiting caller cannot tell this from a
    // stored change.
    if (!articleId)
        co_return;
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"article_note_updated"_s, {.input = Json{{"id", textJson(noteId)}}});
}

QCoro::Task<> AnnotationStore::deleteArticleNote(QString noteId)
{
    // The content is not touched, so the text stays in the row after the deletion.
    ArticleNotesCompanion changes{.updatedAt = std::optional<qint64>(clock_.nowMs()), .isRemoved = true};
    QCoro::Task<std::optional<QString>> writing = changeLiveArticleNote(database_, noteId, changes);
    const std::optional<QString> articleId = co_await std::move(writing);
    if (!articleId)
        co_return;
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"article_note_deleted"_s, {.input = Json{{"id", textJson(noteId)}}});
}

QCoro::Task<int> AnnotationStore::countNewThoughtsSince(qint64 sinceMs)
{
    // Highlights and article notes of live articles; thoughts on highlights are not counted.
    static const QString sql = uR"(SELECT
  (SELECT COUNT(*) FROM "highlights" AS h JOIN "articles" AS a ON a."id" = h."article_id"
    WHERE a."is_removed" = 0 AND h."is_removed" = 0 AND h."created_at" > ?) AS "highlights",
  (SELECT COUNT(*) FROM "article_notes" AS n JOIN "articles" AS a ON a."id" = n."article_id"
    WHERE a."is_removed" = 0 AND n."is_removed" = 0 AND n."created_at" > ?) AS "notes")"_s;
    // The bound is passed twice, once for each inner count. It is exclusive: with 1000 as the
    // bound, highlights created at 1000 and 1500 and a note at 2000 give 1 + 1 = 2.
    QCoro::Task<std::vector<SqlRow>> counting = database_.query(sql, {sinceMs, sinceMs});
    const std::vector<SqlRow> rows = co_await std::move(counting);
    if (rows.empty())
        co_return 0;
    const SqlRow& row = rows.front();
    // A missing count is taken as 0, and the sum is formed in 64 bits before it is narrowed to
    // int.
    co_return int(row.optionalInteger(u"highlights").value_or(0) + row.optionalInteger(u"notes").value_or(0));
}
