/*
 * Runs the annotation store against a real database and compares what it returns with the raw
 * rows, the sync state, the traced SQL, the behaviour log and the change announcements. A
 * successful write stores its rows and raises the article's revision in one transaction, then
 * announces the change, then logs it; a refused or aimless write leaves none of these traces. Rows
 * are never deleted here but flagged as removed, so the helpers that read raw rows see what the
 * store's own reads hide. Tests share the fixture's clock and trace, and take a time or a
 * statement count before the step they measure.
 */
#include "app/core/database/iso_time.h"
#include "app/features/library/library_snapshot.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/qt_printers.h"

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// updatedAt is left unset, so a time found there later was put in by the store.
HighlightNote thought(const QString& id, const QString& content, qint64 createdMs = 1'700'000'000'100)
{
    return {.id = id, .content = content, .createdAt = at(createdMs)};
}

// Has no updatedAt either, which lets the tests see the store fill it in. Tests that need a thread
// time of its own set it afterwards.
AiThread aiThread(const QString& id)
{
    return {.id = id,
            .createdAt = at(1'700'000'000'200),
            .model = u"chat-model"_s,
            .status = AiThreadStatus::Complete,
            .messages = {
                {.role = AiRole::Assistant, .content = u"这句话的意思是……"_s, .at = at(1'700'000'000'200)},
                {.role = AiRole::User, .content = u"举个例子？"_s, .at = at(1'700'000'000'300)}}};
}

// The range runs from block 2 into block 3, so start and end cannot be mixed up unnoticed. The
// chapter title and updatedAt stay unset, and 0.25 has an exact binary form.
Highlight sampleHighlight(const QString& id, QList<HighlightNote> notes = {}, QList<AiThread> threads = {})
{
    return {.id = id,
            .articleId = u"a1"_s,
            .quote = u"引文"_s,
            .prefix = u"前"_s,
            .suffix = u"后"_s,
            .startPos = {2, 5},
            .endPos = {3, 1},
            .type = HighlightType::Marker,
            .color = HighlightColor::Green,
            .percentage = 0.25,
            .createdAt = at(1'700'000'000'000),
            .notes = std::move(notes),
            .origin = HighlightOrigin::Manual,
            .anchorLang = HighlightAnchorLang::Zh,
            .aiThreads = std::move(threads)};
}

// Keeps the list's order, so comparisons made with it check the order as well as the ids.
QStringList idsOf(const QList<HighlightNote>& notes)
{
    QStringList ids;
    for (const HighlightNote& note : notes)
        ids.append(note.id);
    return ids;
}

// Gives each test one live article, a1, with no annotations and no sync state row, and counts
// announcements. The row helpers look up by id alone and so also return rows flagged as removed;
// nullopt means that the row was never stored.
class AnnotationTest : public RepositoryTest {
protected:
    AnnotationTest()
    {
        insert(liveRow(u"a1"_s));
        // The annotation store announces through the article repository's store, so one listener
        // there hears every annotation write.
        repository_.store().addChangeListener([this] { ++announcements_; });
    }

    std::optional<HighlightRow> highlightRow(const QString& id)
    {
        return await(database_->selectFirst(database_->highlights(), {.where = Where::eq(u"id"_s, id)}));
    }
    std::optional<HighlightNoteRow> noteRow(const QString& id)
    {
        return await(database_->selectFirst(database_->highlightNotes(), {.where = Where::eq(u"id"_s, id)}));
    }
    std::optional<HighlightAiThreadRow> threadRow(const QString& id)
    {
        return await(
            database_->selectFirst(database_->highlightAiThreads(), {.where = Where::eq(u"id"_s, id)}));
    }
    std::optional<ArticleNoteRow> articleNoteRow(const QString& id)
    {
        return await(database_->selectFirst(database_->articleNotes(), {.where = Where::eq(u"id"_s, id)}));
    }
    std::optional<AnnotationSyncStateRow> syncState(const QString& articleId)
    {
        return await(database_->selectFirst(database_->articleAnnotationSyncStates(),
                                            {.where = Where::eq(u"article_id"_s, articleId)}));
    }
    // Reports 0 for an article without a state row, so the first annotation write moves the result
    // from 0 to 1.
    qint64 revision(const QString& articleId)
    {
        const auto state = syncState(articleId);
        return state ? state->revision : 0;
    }
    // Moves the clock on by 1000 ms and returns the new time. Without a tick between two writes
    // their time stamps would be equal, and a check could not tell which write set them.
    qint64 tick()
    {
        clock_.advance(std::chrono::seconds(1));
        return clock_.nowMs();
    }
    // Taken before a step, this is the index of the first statement that the step adds to the
    // trace.
    size_t statementCount() const { return trace_.statements().size(); }

    int announcements_ = 0;
};

TEST_F(AnnotationTest, AHighlightIsAddedUpdatedRemovedAndAddedAgain)
{
    const Highlight original =
        sampleHighlight(u"hl-1"_s, {thought(u"note-1"_s, u"第一条"_s), thought(u"note-2"_s, u"第二条"_s)},
                        {aiThread(u"ait-1"_s)});

    // Added: under the article id given, not the record's.
    Highlight given = original;
    // The record names another article than the call does; the argument has to win, and
    // "elsewhere" must get no sync state.
    given.articleId = u"elsewhere"_s;
    // The clock stands still until the next tick, so this is also the time the store stamps on its
    // write.
    const qint64 added = clock_.nowMs();
    const Highlight stored = await(annotationStore_.addHighlight(u"a1"_s, given));

    EXPECT_EQ(stored.id, u"hl-1"_s);
    EXPECT_EQ(stored.articleId, u"a1"_s);
    EXPECT_EQ(stored.quote, u"引文"_s);
    EXPECT_EQ(stored.prefix, u"前"_s);
    EXPECT_EQ(stored.suffix, u"后"_s);
    EXPECT_EQ(stored.startPos, AnchorPosition({2, 5}));
    EXPECT_EQ(stored.endPos, AnchorPosition({3, 1}));
    EXPECT_EQ(stored.type, HighlightType::Marker);
    EXPECT_EQ(stored.color, HighlightColor::Green);
    EXPECT_DOUBLE_EQ(stored.percentage, 0.25);
    EXPECT_EQ(stored.createdAt, original.createdAt);
    // Adding leaves the highlight's own updatedAt unset, although its thoughts and threads get the
    // time of the write.
    EXPECT_EQ(stored.updatedAt, std::nullopt);
    EXPECT_EQ(stored.anchorLang, HighlightAnchorLang::Zh);
    EXPECT_EQ(idsOf(stored.notes), (QStringList{u"note-1"_s, u"note-2"_s}));
    EXPECT_EQ(stored.notes[1].content, u"第二条"_s);
    EXPECT_EQ(stored.notes[0].updatedAt, at(added));
    ASSERT_EQ(stored.aiThreads.size(), 1);
    const AiThread& thread = stored.aiThreads.front();
    EXPECT_EQ(thread.model, u"chat-model"_s);
    EXPECT_EQ(thread.updatedAt, at(added)); // given without one: the time of the write
    ASSERT_EQ(thread.messages.size(), 2);
    EXPECT_EQ(thread.messages[1].role, AiRole::User);
    EXPECT_EQ(thread.messages[1].content, u"举个例子？"_s);
    EXPECT_EQ(thread.messages[1].at, at(1'700'000'000'300));

    const auto row = highlightRow(u"hl-1"_s);
    EXPECT_EQ(row->articleId, u"a1"_s);
    EXPECT_EQ(row->type, u"marker"_s);
    EXPECT_EQ(row->anchorLang, u"zh"_s);
    EXPECT_EQ(row->chapterTitle, QString());
    EXPECT_EQ(row->updatedAt, std::nullopt);
    // A thread's messages live in one JSON column, in the form that aiMessagesToJson() produces,
    // so they have no rows of their own.
    EXPECT_EQ(threadRow(u"ait-1"_s)->messagesJson,
              uR"([{"role":"assistant","content":"这句话的意思是……","at":1700000000200},)"
              uR"({"role":"user","content":"举个例子？","at":1700000000300}])"_s);
    auto state = syncState(u"a1"_s);
    ASSERT_TRUE(state.has_value());
    // The operation wrote one highlight, two thoughts and a thread, yet the revision rises by one:
    // it counts operations, not rows.
    EXPECT_EQ(state->revision, 1);
    EXPECT_EQ(state->syncStatus, u"pending"_s);
    // The sync state keeps its time as ISO text, while the annotation rows hold milliseconds.
    EXPECT_EQ(state->updatedAt, isoUtcText(clock_.now()));
    EXPECT_EQ(syncState(u"elsewhere"_s), std::nullopt);
    EXPECT_EQ(behaviors("highlight_added").front()["input"], (Json{{"articleId", "a1"}, {"id", "hl-1"}}));

    // Updated: recoloured, the first thought dropped, the second edited, the thread dropped.
    const qint64 updated = tick();
    // The lists given are the whole new state. Children missing from them are flagged as removed:
    // note-1 because only note-2 is listed, ait-1 because the thread list is empty.
    const auto changed = await(annotationStore_.updateHighlight(
        stored.copyWith({.color = HighlightColor::Blue,
                         .notes = QList<HighlightNote>{stored.notes[1].copyWith(u"改过"_s, at(1))},
                         .aiThreads = QList<AiThread>{}})));

    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->color, HighlightColor::Blue);
    EXPECT_EQ(changed->updatedAt, at(updated));
    EXPECT_EQ(idsOf(changed->notes), (QStringList{u"note-2"_s}));
    EXPECT_EQ(changed->notes[0].content, u"改过"_s);
    EXPECT_EQ(changed->notes[0].updatedAt, at(updated)); // the note's own time is not written
    EXPECT_TRUE(changed->aiThreads.isEmpty());
    EXPECT_TRUE(noteRow(u"note-1"_s)->isRemoved);
    EXPECT_EQ(noteRow(u"note-1"_s)->updatedAt, updated);
    EXPECT_TRUE(threadRow(u"ait-1"_s)->isRemoved);
    EXPECT_EQ(threadRow(u"ait-1"_s)->updatedAt, updated);
    EXPECT_EQ(revision(u"a1"_s), 2);

    // Removed: the highlight and its live children; children removed before keep their time.
    const qint64 removed = tick();
    await(annotationStore_.removeHighlight(u"hl-1"_s));

    // The store's read hides the removed highlight, while the raw rows checked next are still
    // there.
    EXPECT_TRUE(await(annotationStore_.highlightsOf(u"a1"_s)).isEmpty());
    EXPECT_TRUE(highlightRow(u"hl-1"_s)->isRemoved);
    EXPECT_EQ(highlightRow(u"hl-1"_s)->updatedAt, removed);
    EXPECT_TRUE(noteRow(u"note-2"_s)->isRemoved);
    EXPECT_EQ(noteRow(u"note-2"_s)->updatedAt, removed);
    // note-1 and ait-1 were already removed by the update, so their time stays one tick behind
    // that of note-2.
    EXPECT_EQ(noteRow(u"note-1"_s)->updatedAt, updated);
    EXPECT_EQ(threadRow(u"ait-1"_s)->updatedAt, updated);
    state = syncState(u"a1"_s);
    EXPECT_EQ(state->revision, 3);
    EXPECT_EQ(state->syncStatus, u"pending"_s);
    EXPECT_EQ(behaviors("highlight_removed").front()["input"], (Json{{"id", "hl-1"}}));

    // Added again, as an undo does: everything live again, the thoughts in their first places.
    tick();
    // Uses the untouched original, so colour, text and children go back to their first state and
    // not to the edited one.
    const Highlight revived = await(annotationStore_.addHighlight(u"a1"_s, original));

    EXPECT_FALSE(highlightRow(u"hl-1"_s)->isRemoved);
    EXPECT_EQ(revived.color, HighlightColor::Green);
    // The row keeps the time of its removal, so a revived highlight can carry an updatedAt
    // although nothing has updated it since.
    EXPECT_EQ(revived.updatedAt, at(removed)); // the upsert leaves updated_at as stored
    EXPECT_EQ(idsOf(revived.notes), (QStringList{u"note-1"_s, u"note-2"_s}));
    EXPECT_EQ(revived.notes[1].content, u"第二条"_s);
    ASSERT_EQ(revived.aiThreads.size(), 1);
    EXPECT_FALSE(threadRow(u"ait-1"_s)->isRemoved);
    // Add, update, remove and add again: four operations, four revisions and four announcements.
    EXPECT_EQ(revision(u"a1"_s), 4);
    EXPECT_EQ(announcements_, 4);
    EXPECT_EQ(behaviors("highlight_added").size(), 2u);
    EXPECT_EQ(behaviors("highlight_updated").front()["input"], (Json{{"articleId", "a1"}, {"id", "hl-1"}}));
}

TEST_F(AnnotationTest, ThoughtsReadBackInTheOrderTheirRowsWereFirstStored)
{
    // The ids run against the storing order and both thoughts have the same creation time, so
    // sorting by either could not give the expected order by intent.
    const HighlightNote first = thought(u"note-b"_s, u"先写的"_s);
    const HighlightNote second = thought(u"note-a"_s, u"后写的"_s);
    const Highlight stored =
        await(annotationStore_.addHighlight(u"a1"_s, sampleHighlight(u"hl-1"_s, {first, second})));
    EXPECT_EQ(idsOf(stored.notes), (QStringList{u"note-b"_s, u"note-a"_s}));

    // Given reversed: the order stays.
    auto read = await(
        annotationStore_.updateHighlight(stored.copyWith({.notes = QList<HighlightNote>{second, first}})));
    EXPECT_EQ(idsOf(read->notes), (QStringList{u"note-b"_s, u"note-a"_s}));

    // The first dropped, then given again after the second: revived in its old place.
    await(annotationStore_.updateHighlight(stored.copyWith({.notes = QList<HighlightNote>{second}})));
    EXPECT_TRUE(noteRow(u"note-b"_s)->isRemoved);
    // The removed row is flagged live again and not inserted anew, which is why it returns to its
    // old place and not to the end.
    read = await(
        annotationStore_.updateHighlight(stored.copyWith({.notes = QList<HighlightNote>{second, first}})));
    EXPECT_EQ(idsOf(read->notes), (QStringList{u"note-b"_s, u"note-a"_s}));
    EXPECT_EQ(idsOf(await(annotationStore_.highlightsOf(u"a1"_s)).front().notes),
              (QStringList{u"note-b"_s, u"note-a"_s}));
}

TEST_F(AnnotationTest, AnUpdateRestampsEveryLiveThoughtAndAnEmptyListRemovesThemAll)
{
    // A thread that comes with its own updatedAt keeps it; only one without gets the time of the
    // write.
    AiThread answered = aiThread(u"ait-1"_s);
    answered.updatedAt = at(1'700'000'000'900);
    const Highlight stored = await(annotationStore_.addHighlight(
        u"a1"_s, sampleHighlight(u"hl-1"_s, {thought(u"note-1"_s, u"一"_s), thought(u"note-2"_s, u"二"_s)},
                                 {answered})));
    EXPECT_EQ(threadRow(u"ait-1"_s)->updatedAt, 1'700'000'000'900);

    // Only the colour changes, yet every thought is stamped and every thread written again.
    const qint64 recoloured = tick();
    const size_t before = statementCount();
    // The copy still carries the thoughts and the thread as they were read, so the store receives
    // full lists and writes all of them, not just the colour.
    await(annotationStore_.updateHighlight(stored.copyWith({.color = HighlightColor::Purple})));
    EXPECT_EQ(noteRow(u"note-1"_s)->updatedAt, recoloured);
    EXPECT_EQ(noteRow(u"note-2"_s)->updatedAt, recoloured);
    EXPECT_EQ(threadRow(u"ait-1"_s)->updatedAt, 1'700'000'000'900); // its own time, as given
    const auto statements = trace_.statements();
    // The thread's time did not change, so its row cannot show that it was written again; the
    // trace has to. Only statements after the saved count are searched.
    EXPECT_TRUE(std::any_of(statements.begin() + long(before), statements.end(), [](const auto& s) {
        return s.sql.startsWith(u"INSERT INTO \"highlight_ai_threads\""_s);
    }));

    // Another tick keeps the removal time apart from the one the recolouring left.
    const qint64 emptied = tick();
    const auto read =
        await(annotationStore_.updateHighlight(stored.copyWith({.notes = QList<HighlightNote>{}})));
    EXPECT_TRUE(read->notes.isEmpty());
    // Only the notes were given as empty; the thread list was not touched, so the thread lives on.
    EXPECT_EQ(read->aiThreads.size(), 1);
    for (const QString& id : {u"note-1"_s, u"note-2"_s}) {
        EXPECT_TRUE(noteRow(id)->isRemoved) << id.toStdString();
        EXPECT_EQ(noteRow(id)->updatedAt, emptied) << id.toStdString();
    }
}

// An id is a prefix for the kind and a number that starts at the current millisecond and goes up
// by one for each id made. Highlight, thoughts and thread draw from the same run of numbers, in
// that order: now, now + 1, now + 2, now + 3.
TEST_F(AnnotationTest, ChildrenWithoutIdsGetIdsOfTheirKind)
{
    const qint64 now = clock_.nowMs();
    Highlight highlight = sampleHighlight(
        QString(), {thought(QString(), u"一"_s), thought(QString(), u"二"_s)}, {aiThread(QString())});
    const Highlight stored = await(annotationStore_.addHighlight(u"a1"_s, highlight));

    EXPECT_EQ(stored.id, u"hl-%1"_s.arg(now));
    // The clock has not moved, so without the counting up both thoughts would get the same id and
    // one row would take the other's place.
    EXPECT_EQ(idsOf(stored.notes), (QStringList{u"note-%1"_s.arg(now + 1), u"note-%1"_s.arg(now + 2)}));
    ASSERT_EQ(stored.aiThreads.size(), 1);
    EXPECT_EQ(stored.aiThreads.front().id, u"ait-%1"_s.arg(now + 3));
    EXPECT_TRUE(threadRow(u"ait-%1"_s.arg(now + 3)).has_value());

    // A new thought on an update too; the stored ones keep theirs.
    QList<HighlightNote> notes = stored.notes;
    // The stored thoughts come back with their ids and are updated in place; just the one with an
    // empty id gets a new one. The run continues from the add, so the number is now + 4.
    notes.append(thought(QString(), u"三"_s));
    const auto updated = await(annotationStore_.updateHighlight(stored.copyWith({.notes = notes})));
    EXPECT_EQ(idsOf(updated->notes),
              (QStringList{u"note-%1"_s.arg(now + 1), u"note-%1"_s.arg(now + 2), u"note-%1"_s.arg(now + 4)}));
}

TEST_F(AnnotationTest, WritesAimedAtARemovedOrMissingHighlightDoNothing)
{
    const Highlight stored = await(
        annotationStore_.addHighlight(u"a1"_s, sampleHighlight(u"hl-1"_s, {thought(u"note-1"_s, u"一"_s)})));
    await(annotationStore_.removeHighlight(u"hl-1"_s));
    // Whole rows are kept for comparison, so a change in any column shows, the time stamp
    // included. The tick below makes a fresh stamp differ from the old one.
    const HighlightRow removedRow = *highlightRow(u"hl-1"_s);
    const HighlightNoteRow removedNote = *noteRow(u"note-1"_s);
    const int announced = announcements_;
    tick();

    // A removed highlight is treated like one that never existed: the result is empty and the row
    // is not revived. Only addHighlight() brings it back.
    EXPECT_EQ(await(annotationStore_.updateHighlight(stored.copyWith({.color = HighlightColor::Blue}))),
              std::nullopt);
    EXPECT_EQ(await(annotationStore_.updateHighlight(sampleHighlight(u"hl-missing"_s))), std::nullopt);
    await(annotationStore_.removeHighlight(u"hl-1"_s));
    await(annotationStore_.removeHighlight(u"hl-missing"_s));

    EXPECT_EQ(highlightRow(u"hl-1"_s), removedRow);
    EXPECT_EQ(noteRow(u"note-1"_s), removedNote);
    // An update never falls back to inserting the record it was given.
    EXPECT_EQ(highlightRow(u"hl-missing"_s), std::nullopt);
    // The add and the first removal make 2; the four aimless writes add no revision, no
    // announcement and no log record.
    EXPECT_EQ(revision(u"a1"_s), 2);
    EXPECT_EQ(announcements_, announced);
    EXPECT_TRUE(behaviors("highlight_updated").empty());
    EXPECT_EQ(behaviors("highlight_removed").size(), 1u);
}

TEST_F(AnnotationTest, HighlightsComeByPositionThenAgeAndBinnedArticlesKeepThem)
{
    // Fixes the start position and the creation time, the two things the reading order depends on.
    const auto make = [](const QString& id, qint64 block, qint64 offset, qint64 created) {
        Highlight highlight = sampleHighlight(id);
        highlight.startPos = {block, offset};
        highlight.createdAt = at(created);
        return highlight;
    };
    // Stored in an order the read must not keep.
    await(annotationStore_.addHighlight(u"a1"_s, make(u"hl-later"_s, 1, 4, 2000)));
    // The oldest live highlight, but in the last block: it has to come last, which shows that
    // position goes before age.
    await(annotationStore_.addHighlight(u"a1"_s, make(u"hl-end"_s, 2, 0, 500)));
    await(annotationStore_.addHighlight(u"a1"_s, make(u"hl-earlier"_s, 1, 4, 1000)));
    await(annotationStore_.addHighlight(u"a1"_s, make(u"hl-start"_s, 0, 9, 3000)));
    await(annotationStore_.addHighlight(u"a1"_s, make(u"hl-gone"_s, 0, 0, 100)));
    await(annotationStore_.removeHighlight(u"hl-gone"_s));
    // No article row called "other" exists, and the write still goes through: the store does not
    // ask for one.
    await(annotationStore_.addHighlight(u"other"_s, make(u"hl-other"_s, 0, 0, 100)));

    QStringList ids;
    for (const Highlight& highlight : await(annotationStore_.highlightsOf(u"a1"_s)))
        ids.append(highlight.id);
    // hl-earlier and hl-later both start at block 1, offset 4, so their creation times of 1000 and
    // 2000 decide.
    EXPECT_EQ(ids, (QStringList{u"hl-start"_s, u"hl-earlier"_s, u"hl-later"_s, u"hl-end"_s}));

    await(repository_.deleteArticle(u"a1"_s));
    // The recycle bin does not touch the annotations. The four live highlights stay readable, so
    // nothing is lost if the article comes back.
    EXPECT_EQ(await(annotationStore_.highlightsOf(u"a1"_s)).size(), 4);
}

TEST_F(AnnotationTest, ReadingAnArticlesHighlightsTakesAtMostThreeStatements)
{
    for (int i = 0; i < 40; ++i) {
        const QString id = u"hl-%1"_s.arg(i);
        QList<AiThread> threads;
        // Every third highlight gets a thread: i = 0, 3, … 39, which makes the 14 counted below.
        if (i % 3 == 0)
            threads.append(aiThread(u"ait-%1"_s.arg(i)));
        await(
            annotationStore_.addHighlight(u"a1"_s, sampleHighlight(id,
                                                                   {thought(u"note-%1a"_s.arg(i), u"想"_s),
                                                                    thought(u"note-%1b"_s.arg(i), u"再想"_s)},
                                                                   threads)));
    }

    size_t before = statementCount();
    const QList<Highlight> highlights = await(annotationStore_.highlightsOf(u"a1"_s));
    // One statement each for highlights, thoughts and threads, however many highlights there are.
    // Asking for the children of each of the 40 separately would take 81.
    EXPECT_EQ(statementCount() - before, 3u);
    ASSERT_EQ(highlights.size(), 40);
    int threads = 0;
    for (const Highlight& highlight : highlights) {
        EXPECT_EQ(highlight.notes.size(), 2) << highlight.id.toStdString();
        threads += int(highlight.aiThreads.size());
    }
    EXPECT_EQ(threads, 14);

    // Without live highlights nothing else is read.
    before = statementCount();
    EXPECT_TRUE(await(annotationStore_.highlightsOf(u"empty"_s)).isEmpty());
    // With no highlight ids to look up, the two reads for the children are left out.
    EXPECT_EQ(statementCount() - before, 1u);
}

// Highlights with their thoughts and article notes, as "hl[note,…]" and "anote" ids, in read order.
QStringList annotationIds(const QList<Highlight>& highlights, const QList<ArticleNote>& notes)
{
    QStringList ids;
    for (const Highlight& highlight : highlights) {
        QStringList thoughts;
        for (const HighlightNote& note : highlight.notes)
            thoughts.append(note.id);
        // The brackets are written even around no thoughts, so a missing thought changes the text.
        // Article s-1 below gives "hl-1-1[]", "hl-1-2[note-1]" and "anote-1-0".
        ids.append(highlight.id + u'[' + thoughts.join(u',') + u']');
    }
    for (const ArticleNote& note : notes)
        ids.append(note.id);
    return ids;
}

// More articles than one statement's slice of ids: the snapshot holds each listed article's
// annotations as the per-article reads give them, none of an article in the recycle bin, and reads
// them in one transaction of a few statements.
TEST_F(AnnotationTest, TheLibrarySnapshotIsTheListedArticlesWithTheirAnnotationsInOneTransaction)
{
    constexpr int kArticles = 1'201;
    // The rows go in directly through the session, in one transaction, and not through the store's
    // add methods with a transaction for each.
    await(database_->transaction([](DbSession& session) {
        for (int i = 0; i < kArticles; ++i) {
            const QString id = u"s-%1"_s.arg(i);
            // Only seven different values are spread over the articles, so many share one. The
            // snapshot has to order such articles just as list() does.
            session.insert(articlesTable(), liveRow(id, 1'700'000'000'000 + (i % 7) * 1000));
            // Stored against reading order: the later position first.
            for (const qint64 block : {qint64(2), qint64(i % 2)}) {
                const QString highlightId = u"hl-%1-%2"_s.arg(i).arg(block);
                session.insert(highlightsTable(),
                               HighlightsCompanion::insert(highlightId, id, u"句"_s, 1'700'000'000'000,
                                                           {.startBlock = block}));
                // Only the highlight in block 2 gets a thought, so one attached to the wrong
                // highlight would change the brackets in the compared ids.
                if (block == 2)
                    session.insert(highlightNotesTable(), HighlightNotesCompanion::insert(
                                                              u"note-%1"_s.arg(i), highlightId, u"想"_s, 1));
            }
            // Gives an article none, one or two notes. The second is a millisecond newer and has
            // to be read first, again against the storing order.
            for (int n = 0; n < i % 3; ++n)
                session.insert(
                    articleNotesTable(),
                    ArticleNotesCompanion::insert(u"anote-%1-%2"_s.arg(i).arg(n), id, u"札记"_s, 1'000 + n));
        }
    }));
    // s-700 has two highlights and one article note (700 % 3 is 1), so finding none of them in the
    // snapshot means that they were left out.
    await(repository_.deleteArticle(u"s-700"_s));

    const size_t before = statementCount();
    const LibrarySnapshot snapshot = await(readLibrarySnapshot(*database_));
    const auto statements = trace_.statements();
    // Guards the index on the next line, which would run past the end if nothing had been read.
    ASSERT_GT(statements.size(), before);
    // One transaction around all the reads means that articles and annotations show the same state
    // of the database, even if something is written between two statements.
    EXPECT_EQ(statements[before].sql, u"BEGIN"_s);
    EXPECT_EQ(statements.back().sql, u"COMMIT"_s);
    // The limit leaves room for reading the ids in slices, but lies far below the 1201 statements
    // that one per article would need.
    EXPECT_LT(statements.size() - before, 30u) << "not a statement or two per article";

    const QList<Article> listed = await(repository_.list());
    // Compares whole articles and their order, not just the ids.
    EXPECT_EQ(snapshot.articles, listed);
    // 1201 inserted, plus a1 from the fixture, less s-700, is 1201 again.
    EXPECT_EQ(listed.size(), kArticles) << "a1 is in, s-700 is in the recycle bin";
    for (const Article& article : listed) {
        const QStringList expected = annotationIds(await(annotationStore_.highlightsOf(article.id)),
                                                   await(annotationStore_.articleNotesOf(article.id)));
        // value() gives an empty list for an article without an entry, which equals what the
        // separate reads return for a1.
        EXPECT_EQ(annotationIds(snapshot.annotations.highlights.value(article.id),
                                snapshot.annotations.notes.value(article.id)),
                  expected)
            << article.id.toStdString();
    }
    // Uses contains(), because value() could not tell an empty entry from none at all.
    EXPECT_FALSE(snapshot.annotations.highlights.contains(u"s-700"_s));
    EXPECT_FALSE(snapshot.annotations.notes.contains(u"s-700"_s));
}

TEST_F(AnnotationTest, AFailingStatementUndoesTheWholeOperation)
{
    // RAISE(ABORT) undoes just the statement that failed. If the highlight and thought rows are
    // gone as well, it is because the store rolled back the transaction around them.
    await(database_->execute(u"CREATE TRIGGER refuse_threads BEFORE INSERT ON highlight_ai_threads "
                             u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));

    EXPECT_THROW(
        await(annotationStore_.addHighlight(
            u"a1"_s, sampleHighlight(u"hl-1"_s, {thought(u"note-1"_s, u"一"_s)}, {aiThread(u"ait-1"_s)}))),
        DatabaseError);

    EXPECT_EQ(highlightRow(u"hl-1"_s), std::nullopt);
    EXPECT_EQ(noteRow(u"note-1"_s), std::nullopt);
    // Even the sync state is absent, so the article does not count as changed.
    EXPECT_EQ(syncState(u"a1"_s), std::nullopt);
    EXPECT_EQ(announcements_, 0);
    EXPECT_TRUE(behaviors("highlight_added").empty());
}

// A write whose pending mark fails is not stored: otherwise the user reads "保存失败" while the
// annotation stays, and out of the sync until its next change.
TEST_F(AnnotationTest, AnAnnotationAndItsPendingMarkAreWrittenTogether)
{
    // These two writes also create a1's sync state row. The trigger below fires on updates of that
    // row, so it needs the row to exist already.
    const Highlight stored = await(annotationStore_.addHighlight(u"a1"_s, sampleHighlight(u"hl-1"_s)));
    const ArticleNote note = await(annotationStore_.addArticleNote(u"a1"_s, u"原文"_s));
    const qint64 revisionBefore = revision(u"a1"_s);
    // Refuses the mark and leaves the annotation tables alone, so each write below can fail only
    // at its mark.
    await(database_->execute(u"CREATE TRIGGER refuse_mark BEFORE UPDATE ON article_annotation_sync_states "
                             u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    tick();
    const int announcementsBefore = announcements_;

    // Each of the six kinds of write is tried once, since each has to put its own row and the mark
    // into one transaction.
    EXPECT_THROW(await(annotationStore_.addHighlight(u"a1"_s, sampleHighlight(u"hl-2"_s))), DatabaseError);
    EXPECT_THROW(await(annotationStore_.updateHighlight(stored.copyWith({.color = HighlightColor::Blue}))),
                 DatabaseError);
    EXPECT_THROW(await(annotationStore_.removeHighlight(u"hl-1"_s)), DatabaseError);
    EXPECT_THROW(await(annotationStore_.addArticleNote(u"a1"_s, u"新的"_s, u"anote-new"_s)), DatabaseError);
    EXPECT_THROW(await(annotationStore_.updateArticleNote(note.id, u"改过"_s)), DatabaseError);
    EXPECT_THROW(await(annotationStore_.deleteArticleNote(note.id)), DatabaseError);

    EXPECT_EQ(highlightRow(u"hl-2"_s), std::nullopt);
    // The raw row still has the first colour as text, so the refused update did not leave its Blue
    // behind.
    EXPECT_EQ(highlightRow(u"hl-1"_s)->color, u"green"_s);
    EXPECT_FALSE(highlightRow(u"hl-1"_s)->isRemoved);
    EXPECT_EQ(articleNoteRow(u"anote-new"_s), std::nullopt);
    EXPECT_EQ(articleNoteRow(note.id)->content, u"原文"_s);
    EXPECT_FALSE(articleNoteRow(note.id)->isRemoved);
    EXPECT_EQ(revision(u"a1"_s), revisionBefore);
    EXPECT_EQ(announcements_, announcementsBefore);

    // An article without a state row yet: its first mark is an insert, refused the same way.
    insert(liveRow(u"a2"_s));
    await(database_->execute(u"CREATE TRIGGER refuse_first BEFORE INSERT ON article_annotation_sync_states "
                             u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    EXPECT_THROW(await(annotationStore_.addHighlight(u"a2"_s, sampleHighlight(u"hl-3"_s))), DatabaseError);
    EXPECT_EQ(highlightRow(u"hl-3"_s), std::nullopt);
}

TEST_F(AnnotationTest, ArticleNotesAreAddedEditedAndDeletedSoftly)
{
    const qint64 first = clock_.nowMs();
    // The spaces at both ends are part of the content and have to come back untrimmed.
    const ArticleNote a = await(annotationStore_.addArticleNote(u"a1"_s, u"  整篇的笔记  "_s));
    const ArticleNote b = await(annotationStore_.addArticleNote(u"a1"_s, u"第二条"_s));
    EXPECT_EQ(a.id, u"anote-%1"_s.arg(first));
    EXPECT_NE(a.id, b.id); // the same millisecond still gives two ids
    EXPECT_EQ(a.content, u"  整篇的笔记  "_s);
    EXPECT_EQ(a.createdAt, at(first));
    EXPECT_EQ(a.updatedAt, std::nullopt);
    // The caller may choose the id and the creation time. A time one minute back lets the note be
    // the last one added and still the oldest.
    const ArticleNote older =
        await(annotationStore_.addArticleNote(u"a1"_s, u"旧"_s, u"anote-given"_s, at(first - 60'000)));
    EXPECT_EQ(older.id, u"anote-given"_s);
    EXPECT_EQ(articleNoteRow(u"anote-given"_s)->updatedAt, std::nullopt);
    // The id is made by the store, so it appears in the log's output; the input holds just the
    // article.
    EXPECT_EQ(behaviors("article_note_added").front()["input"], (Json{{"articleId", "a1"}}));
    EXPECT_EQ(behaviors("article_note_added").front()["output"], (Json{{"id", a.id.toStdString()}}));

    // Newest first; a and b share their time.
    QStringList ids;
    // Only the last place is checked by name, because a and b have the same creation time and
    // their order is not fixed here.
    for (const ArticleNote& note : await(annotationStore_.articleNotesOf(u"a1"_s)))
        ids.append(note.id);
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids.last(), u"anote-given"_s);

    const qint64 edited = tick();
    // The update goes by the note's id alone; the store finds the article whose revision has to
    // rise from the row.
    await(annotationStore_.updateArticleNote(a.id, u"改过"_s));
    EXPECT_EQ(articleNoteRow(a.id)->content, u"改过"_s);
    EXPECT_EQ(articleNoteRow(a.id)->updatedAt, edited);

    const qint64 deleted = tick();
    await(annotationStore_.deleteArticleNote(a.id));
    EXPECT_TRUE(articleNoteRow(a.id)->isRemoved);
    EXPECT_EQ(articleNoteRow(a.id)->updatedAt, deleted);
    EXPECT_EQ(await(annotationStore_.articleNotesOf(u"a1"_s)).size(), 2);
    // Three notes added, one edited and one deleted make five.
    EXPECT_EQ(revision(u"a1"_s), 5);

    // A removed or missing note is left alone, silently.
    tick();
    await(annotationStore_.updateArticleNote(a.id, u"再改"_s));
    await(annotationStore_.deleteArticleNote(a.id));
    await(annotationStore_.updateArticleNote(u"anote-missing"_s, u"x"_s));
    // The deleted row keeps its last text and its deletion time, so the late edit neither changed
    // nor revived it.
    EXPECT_EQ(articleNoteRow(a.id)->content, u"改过"_s);
    EXPECT_EQ(articleNoteRow(a.id)->updatedAt, deleted);
    EXPECT_EQ(revision(u"a1"_s), 5);
    EXPECT_EQ(announcements_, 5);
    EXPECT_EQ(behaviors("article_note_updated").size(), 1u);
    EXPECT_EQ(behaviors("article_note_deleted").front()["input"], (Json{{"id", a.id.toStdString()}}));

    // Adding with the id of a deleted note makes it live again.
    await(annotationStore_.addArticleNote(u"a1"_s, u"回来了"_s, a.id));
    EXPECT_FALSE(articleNoteRow(a.id)->isRemoved);
    EXPECT_EQ(await(annotationStore_.articleNotesOf(u"a1"_s)).size(), 3);
}

TEST_F(AnnotationTest, NewThoughtsAreCountedAfterTheBoundaryOnLiveArticlesOnly)
{
    insert(liveRow(u"b1"_s));
    const qint64 since = 1'700'000'050'000;
    // Each highlight carries a thought made 10 ms after it. For hl-boundary and hl-before that is
    // past the boundary, so counting such thoughts would give more than the expected number.
    const auto highlightAt = [](const QString& id, qint64 created,
                                HighlightOrigin origin = HighlightOrigin::Manual) {
        Highlight highlight = sampleHighlight(id, {thought(u"note-"_s + id, u"想"_s, created + 10)});
        highlight.createdAt = at(created);
        highlight.origin = origin;
        return highlight;
    };
    await(annotationStore_.addHighlight(u"a1"_s, highlightAt(u"hl-boundary"_s, since)));
    await(annotationStore_.addHighlight(u"a1"_s, highlightAt(u"hl-before"_s, since - 1)));
    await(annotationStore_.addHighlight(u"a1"_s, highlightAt(u"hl-after"_s, since + 1)));
    await(annotationStore_.addHighlight(u"a1"_s,
                                        highlightAt(u"hl-query"_s, since + 2, HighlightOrigin::Query)));
    await(annotationStore_.addHighlight(u"a1"_s, highlightAt(u"hl-removed"_s, since + 3)));
    await(annotationStore_.removeHighlight(u"hl-removed"_s));
    await(annotationStore_.addHighlight(u"b1"_s, highlightAt(u"hl-binned"_s, since + 4)));
    // An orphan: the highlight is stored, but without an article row it must not be counted.
    await(annotationStore_.addHighlight(u"no-article"_s, highlightAt(u"hl-orphan"_s, since + 5)));
    await(annotationStore_.addArticleNote(u"a1"_s, u"整篇"_s, u"anote-after"_s, at(since + 6)));
    await(annotationStore_.addArticleNote(u"a1"_s, u"整篇"_s, u"anote-boundary"_s, at(since)));
    await(annotationStore_.addArticleNote(u"b1"_s, u"整篇"_s, u"anote-binned"_s, at(since + 7)));
    // Done last, after b1 got its annotations, so they are live rows that only the state of their
    // article keeps out of the count.
    await(repository_.deleteArticle(u"b1"_s));

    // hl-after, hl-query and anote-after; thoughts on highlights never count.
    EXPECT_EQ(await(annotationStore_.countNewThoughtsSince(since)), 3);
    // Two milliseconds earlier, hl-before, hl-boundary and anote-boundary come in as well, which
    // makes six.
    EXPECT_EQ(await(annotationStore_.countNewThoughtsSince(since - 2)), 6);
    // The latest time in the data is since + 15, the thought on hl-orphan, so nothing is left
    // after this boundary.
    EXPECT_EQ(await(annotationStore_.countNewThoughtsSince(since + 100)), 0);
    // The binned article's highlights are still there to read.
    EXPECT_EQ(await(annotationStore_.highlightsOf(u"b1"_s)).size(), 1);
}

// One annotation write on a prepared article a1 (highlight hl-1 with note-1, article note anote-1).
struct AnnotationWrite {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    // The name under which the behaviour log records this write.
    const char* event;
    std::function<QCoro::Task<>(AnnotationStore&)> write;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnnotationWrite. Without it a failure would show the parameter as raw bytes.
void PrintTo(const AnnotationWrite& c, std::ostream* out)
{
    *out << c.name;
}

class AnnotationWrites : public AnnotationTest, public testing::WithParamInterface<AnnotationWrite> {};

TEST_P(AnnotationWrites, RunInOneTransactionWithTheirDirtyMarkThenAnnounceThenLog)
{
    // Prepares the rows that the update, remove and delete cases aim at. Without them those writes
    // would silently do nothing and the revision would not rise.
    const Highlight stored = await(
        annotationStore_.addHighlight(u"a1"_s, sampleHighlight(u"hl-1"_s, {thought(u"note-1"_s, u"一"_s)})));
    await(annotationStore_.addArticleNote(u"a1"_s, u"整篇"_s, u"anote-1"_s));
    const qint64 revisionBefore = revision(u"a1"_s);
    // Taken after the preparation, so that its transactions stay out of the run examined below.
    const size_t before = statementCount();

    // The listener sees the dirty mark already written, and moves the clock so that a log record
    // written after the announcement carries the later time.
    bool markedBeforeAnnouncement = false;
    qint64 announcedAt = 0;
    repository_.store().addChangeListener([&] {
        const auto statements = trace_.statements();
        // Reading the sync state names the same table, so SELECT statements are ruled out. Only
        // statements after the saved count are searched, because the preparation wrote marks too.
        markedBeforeAnnouncement =
            std::any_of(statements.begin() + long(before), statements.end(), [](const auto& s) {
                return s.sql.contains(u"\"article_annotation_sync_states\""_s) &&
                       !s.sql.startsWith(u"SELECT"_s);
            });
        clock_.advance(std::chrono::seconds(5));
        announcedAt = clock_.nowMs();
    });

    await(GetParam().write(annotationStore_));

    EXPECT_EQ(revision(u"a1"_s), revisionBefore + 1);
    EXPECT_EQ(syncState(u"a1"_s)->syncStatus, u"pending"_s);
    EXPECT_TRUE(markedBeforeAnnouncement);
    const auto events = behaviors(GetParam().event);
    ASSERT_FALSE(events.empty());
    // Uses the last record, as the preparation already logged an add of its own. A record written
    // before the announcement would carry a time 5000 ms earlier.
    EXPECT_EQ(events.back()["ts"], announcedAt);

    // The operation's writes and its dirty mark lie inside one BEGIN … COMMIT; nothing is written
    // after it.
    QStringList run;
    const auto statements = trace_.statements();
    // simplified() brings each statement onto one line with single spaces, so the comparisons do
    // not depend on how the SQL is laid out. The run also holds the SELECTs of the revision and
    // syncState() checks above, which is why only writes are forbidden after the commit.
    for (size_t i = before; i < statements.size(); ++i)
        run.append(statements[i].sql.simplified());
    const qsizetype commit = run.indexOf(u"COMMIT"_s);
    ASSERT_EQ(run.first(), u"BEGIN"_s);
    // indexOf() gives -1 when there is no COMMIT; stopping here keeps the ranges below valid.
    ASSERT_GT(commit, 0);
    // A second BEGIN would mean that the write or its mark had a transaction of its own.
    EXPECT_EQ(run.count(u"BEGIN"_s), 1);
    const auto isWrite = [](const QString& sql) {
        return sql.startsWith(u"INSERT"_s) || sql.startsWith(u"UPDATE"_s);
    };
    for (qsizetype i = commit + 1; i < run.size(); ++i)
        EXPECT_FALSE(isWrite(run[i])) << run[i].toStdString();
    const auto marks = std::count_if(run.begin(), run.begin() + commit, [&](const QString& sql) {
        return isWrite(sql) && sql.contains(u"\"article_annotation_sync_states\""_s);
    });
    // One mark for each operation, even where several rows change; two marks would raise the
    // revision twice.
    EXPECT_EQ(marks, 1);
    // More writes than marks before the commit shows that the annotation's own rows are in the
    // same transaction as the mark.
    EXPECT_GT(std::count_if(run.begin(), run.begin() + commit, isWrite), marks);
    Q_UNUSED(stored);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, AnnotationWrites,
    testing::Values(AnnotationWrite{"addHighlight", "highlight_added",
                                    [](AnnotationStore& r) -> QCoro::Task<> {
                                        // addHighlight() returns a Task with a Highlight, but the
                                        // parameter wants a Task without a value. The wrapping
                                        // coroutine waits for it and drops the result, and it
                                        // holds the task as a local so that it lives until the
                                        // wait ends.
                                        QCoro::Task<Highlight> adding = r.addHighlight(
                                            u"a1"_s,
                                            sampleHighlight(u"hl-2"_s, {thought(u"note-2"_s, u"二"_s)},
                                                            {aiThread(u"ait-2"_s)}));
                                        co_await std::move(adding);
                                    }},
                    AnnotationWrite{"updateHighlight", "highlight_updated",
                                    [](AnnotationStore& r) -> QCoro::Task<> {
                                        // hl-1 was prepared without threads, so this update edits
                                        // note-1 and also inserts the thread ait-1, which puts
                                        // several writes beside the one mark.
                                        QCoro::Task<std::optional<Highlight>> updating = r.updateHighlight(
                                            sampleHighlight(u"hl-1"_s, {thought(u"note-1"_s, u"改"_s)},
                                                            {aiThread(u"ait-1"_s)}));
                                        co_await std::move(updating);
                                    }},
                    AnnotationWrite{"removeHighlight", "highlight_removed",
                                    [](AnnotationStore& r) {
                                        // Removing yields no value, so its task already has the
                                        // wanted type and is passed on without a wrapper.
                                        return r.removeHighlight(u"hl-1"_s);
                                    }},
                    AnnotationWrite{"addArticleNote", "article_note_added",
                                    [](AnnotationStore& r) -> QCoro::Task<> {
                                        // No id or time is given, so this case also covers the
                                        // path on which the store makes them itself.
                                        QCoro::Task<ArticleNote> adding =
                                            r.addArticleNote(u"a1"_s, u"又一条"_s);
                                        co_await std::move(adding);
                                    }},
                    AnnotationWrite{"updateArticleNote", "article_note_updated",
                                    [](AnnotationStore& r) {
                                        // The id has to match the note prepared in the test body,
                                        // just as hl-1 does for the highlight cases.
                                        return r.updateArticleNote(u"anote-1"_s, u"改"_s);
                                    }},
                    AnnotationWrite{"deleteArticleNote", "article_note_deleted",
                                    [](AnnotationStore& r) {
                                        // A deletion counts as a write like the others: it is an
                                        // UPDATE that flags the row, which the check for INSERT
                                        // and UPDATE picks up.
                                        return r.deleteArticleNote(u"anote-1"_s);
                                    }}),
    [](const testing::TestParamInfo<AnnotationWrite>& info) { return std::string(info.param.name); });

} // namespace
