// The annotation bundle's file form, its lenient decoding and the merge of two bundles.
#include "app/core/database/iso_time.h"
#include "app/features/sync/annotation_merge.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;

namespace {

Json parsed(const char* text)
{
    return Json::parse(text);
}

// The tests meet three outcomes: a bundle, nullopt when the document names no article, and an
// AnnotationBundleParseError when a field has the wrong kind.
std::optional<ArticleAnnotationsBundle> decoded(const char* text)
{
    return ArticleAnnotationsBundle::fromJson(parsed(text));
}

// Fields not named here keep the wire type's defaults, which the byte-for-byte test spells out:
// straight, red, manual, orig and zero offsets.
HighlightWire highlight(const QString& id, qint64 createdAt, std::optional<qint64> updatedAt = std::nullopt)
{
    return HighlightWire{.id = id, .quote = u"引文"_s, .createdAt = createdAt, .updatedAt = updatedAt};
}

// createdAt is fixed at 1, so `at` alone decides which of two versions of a thought is the later.
HighlightNoteWire thought(const QString& id, const QString& content, qint64 at, bool removed = false)
{
    return HighlightNoteWire{
        .id = id, .content = content, .createdAt = 1, .updatedAt = at, .isRemoved = removed};
}

} // namespace

TEST(AnnotationBundleFormat, ASmallBundleIsWrittenByteForByte)
{
    // The highlights and notes are listed out of their written order. The expected text has
    // hl-1000 before hl-999, which is the order of the ids as text ('1' sorts before '9'), not of
    // their numbers or creation times.
    HighlightWire older = highlight(u"hl-999"_s, 999);
    // A whole number held as a double keeps its fraction in the file: 50.0, not 50.
    older.percentage = 50.0;
    older.chapterTitle = u"第一章 \"引\"\\"_s;
    older.notes = {HighlightNoteWire{.id = u"n-2"_s, .content = u"想法"_s, .createdAt = 5},
                   HighlightNoteWire{.id = u"n-1"_s, .content = u"a\nb"_s, .createdAt = 4, .updatedAt = 6}};
    // The messages travel as a string that itself holds JSON, so their quotes appear escaped in
    // the file instead of as a nested array.
    older.aiThreads = {
        AiThreadWire{.id = u"ait-1"_s, .createdAt = 7, .messagesJson = u"[{\"role\":\"user\"}]"_s}};
    HighlightWire newer = highlight(u"hl-1000"_s, 1000, 1001);
    newer.percentage = 0.25;
    newer.isRemoved = true;
    // The article is named once here but written twice, as id and as articleId.
    const ArticleAnnotationsBundle bundle{
        .articleId = u"a1"_s,
        .revision = 3,
        .updatedAt = u"2025-03-01T08:15:30.123Z"_s,
        .highlights = {older, newer},
        .articleNotes = {ArticleNoteWire{.id = u"an-1"_s, .content = u"全文笔记"_s, .createdAt = 9}}};

    // Absent values and empty ones differ in the file: updatedAt is left out where a record has
    // none (hl-999, n-2, ait-1, an-1), while empty texts and empty lists are written. Key order
    // counts too, since the whole text is compared.
    EXPECT_EQ(
        bundle.encoded().toStdString(),
        R"({"id":"a1","articleId":"a1","schema":1,"revision":3,"updatedAt":"2025-03-01T08:15:30.123Z","highlights":[)"
        R"({"id":"hl-1000","quote":"引文","prefix":"","suffix":"","startBlock":0,"startOffset":0,"endBlock":0,)"
        R"("endOffset":0,"type":"straight","color":"red","chapterTitle":"","percentage":0.25,"createdAt":1000,)"
        R"("updatedAt":1001,"origin":"manual","anchorLang":"orig","isRemoved":true,"notes":[],"aiThreads":[]},)"
        R"({"id":"hl-999","quote":"引文","prefix":"","suffix":"","startBlock":0,"startOffset":0,"endBlock":0,)"
        R"("endOffset":0,"type":"straight","color":"red","chapterTitle":"第一章 \"引\"\\","percentage":50.0,)"
        R"("createdAt":999,"origin":"manual","anchorLang":"orig","isRemoved":false,"notes":[)"
        R"({"id":"n-1","content":"a\nb","createdAt":4,"updatedAt":6,"isRemoved":false},)"
        R"({"id":"n-2","content":"想法","createdAt":5,"isRemoved":false}],"aiThreads":[)"
        R"({"id":"ait-1","createdAt":7,"status":"complete","messagesJson":"[{\"role\":\"user\"}]","isRemoved":false}]}],)"
        R"("articleNotes":[{"id":"an-1","content":"全文笔记","createdAt":9,"isRemoved":false}]})");

    // What is written reads back as the same records.
    const std::optional<ArticleAnnotationsBundle> back =
        ArticleAnnotationsBundle::fromJson(Json::parse(bundle.encoded().toStdString()));
    ASSERT_TRUE(back);
    // Writing a decoded bundle must give the same bytes again, or an unchanged bundle would look
    // different after one trip through the storage.
    EXPECT_EQ(back->encoded(), bundle.encoded());
    EXPECT_EQ(back->contentFingerprint(), bundle.contentFingerprint());
}

TEST(AnnotationBundleFormat, AnEmptyBundleKeepsItsEmptyLists)
{
    // The time "t" is no date at all: encoding passes the text through without parsing it.
    const ArticleAnnotationsBundle empty{.articleId = u"a"_s, .revision = 1, .updatedAt = u"t"_s};
    EXPECT_EQ(
        empty.encoded().toStdString(),
        R"({"id":"a","articleId":"a","schema":1,"revision":1,"updatedAt":"t","highlights":[],"articleNotes":[]})");
    EXPECT_EQ(empty.contentFingerprint(), uR"({"h":[],"a":[]})"_s);
}

TEST(AnnotationBundleFormat, DecodingIsLenientWhereItCanBe)
{
    // The article id: articleId, else id; an empty articleId names no article even with an id.
    EXPECT_EQ(decoded(R"({"id":"a7"})")->articleId, u"a7"_s);
    // A null articleId counts as missing, so id steps in, and a number is taken as its text, 12 as
    // "12". A document left without an article yields nullopt and does not throw.
    EXPECT_EQ(decoded(R"({"id":"a7","articleId":null})")->articleId, u"a7"_s);
    EXPECT_EQ(decoded(R"({"articleId":12})")->articleId, u"12"_s);
    EXPECT_FALSE(decoded(R"({"articleId":"","id":"a7"})"));
    EXPECT_FALSE(decoded(R"({"schema":1})"));

    // Of the three highlights only h1 survives: the first has no id, the second an empty one. The
    // thread without an id is dropped in the same way, which leaves t1 to t3. Lists of the wrong
    // kind, here a text for notes and an object for articleNotes, are read as empty.
    const std::optional<ArticleAnnotationsBundle> bundle = decoded(
        R"({"id":"a","revision":2.9,"highlights":[{"quote":"no id"},{"id":""},{"id":"h1","notes":"x",)"
        R"("aiThreads":[{"id":"t1","messagesJson":[{"role":"user","content":"问"}]},{"id":"t2","messagesJson":5},)"
        R"({"id":"t3","messagesJson":"[1]","model":null},{"model":"m"}],"percentage":1,"startBlock":-3.7,)"
        R"("type":null,"isRemoved":null}],"articleNotes":{"id":"x"}})");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->revision, 2);
    EXPECT_EQ(bundle->updatedAt, u""_s);
    EXPECT_TRUE(bundle->articleNotes.isEmpty());
    ASSERT_EQ(bundle->highlights.size(), 1);
    const HighlightWire& only = bundle->highlights[0];
    EXPECT_EQ(only.id, u"h1"_s);
    EXPECT_TRUE(only.notes.isEmpty());
    // Fractions are cut towards zero: -3.7 gives -3, where rounding down would give -4. The
    // revision 2.9 becomes 2 by the same rule.
    EXPECT_EQ(only.startBlock, -3);
    EXPECT_EQ(only.percentage, 1.0);
    EXPECT_EQ(only.type, u"straight"_s);
    EXPECT_EQ(only.color, u"red"_s);
    EXPECT_EQ(only.origin, u"manual"_s);
    EXPECT_EQ(only.anchorLang, u"orig"_s);
    EXPECT_FALSE(only.isRemoved);
    // A missing updatedAt stays empty and does not become 0, so the record can still be told from
    // one that was edited.
    EXPECT_FALSE(only.updatedAt);
    ASSERT_EQ(only.aiThreads.size(), 3);
    // Messages given as a real JSON array are turned into compact text. A value that is neither
    // array nor text (t2's 5) becomes an empty list, and a text (t3) is kept as it is.
    EXPECT_EQ(only.aiThreads[0].messagesJson, uR"([{"role":"user","content":"问"}])"_s);
    EXPECT_EQ(only.aiThreads[1].messagesJson, u"[]"_s);
    EXPECT_EQ(only.aiThreads[2].messagesJson, u"[1]"_s);
    EXPECT_FALSE(only.aiThreads[2].model);
    EXPECT_EQ(only.aiThreads[2].status, u"complete"_s);
    EXPECT_EQ(decoded(R"({"id":"a"})")->revision, 0);
}

TEST(AnnotationBundleFormat, AFieldOfTheWrongKindRefusesTheWholeDocument)
{
    // Null or a missing field falls back to a default, but a value of another kind throws, at
    // whatever depth it sits. In the first text h1 is readable and is still refused along with h2,
    // so no partly read bundle can reach a merge.
    for (const char* text :
         {R"({"id":"a","highlights":[{"id":"h1"},{"id":"h2","startBlock":"3"}]})",
          R"({"id":"a","highlights":[{"id":"h1","percentage":"0.5"}]})",
          R"({"id":"a","highlights":[{"id":"h1","isRemoved":1}]})",
          R"({"id":"a","highlights":[{"id":"h1","notes":[{"id":"n","createdAt":true}]}]})",
          R"({"id":"a","articleNotes":[{"id":"n","updatedAt":{}}]})", R"({"id":"a","revision":"2"})"}) {
        EXPECT_THROW(decoded(text), AnnotationBundleParseError) << text;
    }
}

TEST(AnnotationBundleFormat, TheFingerprintCoversRecordsOnly)
{
    HighlightWire first = highlight(u"h1"_s, 1);
    first.notes = {thought(u"n1"_s, u"甲"_s, 5), thought(u"n2"_s, u"乙"_s, 6)};
    const ArticleAnnotationsBundle one{.articleId = u"a"_s,
                                       .revision = 1,
                                       .updatedAt = u"x"_s,
                                       .highlights = {first, highlight(u"h2"_s, 2)}};
    // Differs from `one` in article id, revision, time and the order of the highlights; the
    // reversal below changes the order of the thoughts as well. None of this may show in the
    // fingerprint.
    ArticleAnnotationsBundle reordered{.articleId = u"b"_s,
                                       .revision = 9,
                                       .updatedAt = u"y"_s,
                                       .highlights = {highlight(u"h2"_s, 2), first}};
    std::reverse(reordered.highlights[1].notes.begin(), reordered.highlights[1].notes.end());
    EXPECT_EQ(one.contentFingerprint(), reordered.contentFingerprint());
    // After the reversal index 0 is n2. Its removal has to change the fingerprint, or a deletion
    // would pass for no change. `one` holds its own copy of the highlight and is not touched.
    reordered.highlights[1].notes[0].isRemoved = true;
    EXPECT_NE(one.contentFingerprint(), reordered.contentFingerprint());
}

TEST(AnnotationMerge, TheRecordRuleTakesTheLaterVersionAndRemovalWinsTies)
{
    FakeClock clock;
    struct Case {
        const char* name;
        HighlightNoteWire local;
        HighlightNoteWire remote;
        QString expected;
    };
    // A version's time is its updatedAt, or createdAt where there is none: in the last case 30
    // beats 20 although the 30 is only a creation time. On equal times a removed version beats a
    // live one, and if both are live or both removed the remote one is taken.
    const QList<Case> cases{
        {"later local", thought(u"n"_s, u"本地"_s, 20), thought(u"n"_s, u"远端"_s, 10), u"本地"_s},
        {"later remote", thought(u"n"_s, u"本地"_s, 10), thought(u"n"_s, u"远端"_s, 20), u"远端"_s},
        {"tie, both live", thought(u"n"_s, u"本地"_s, 10), thought(u"n"_s, u"远端"_s, 10), u"远端"_s},
        {"tie, local removed", thought(u"n"_s, u"本地"_s, 10, true), thought(u"n"_s, u"远端"_s, 10),
         u"本地"_s},
        {"tie, remote removed", thought(u"n"_s, u"本地"_s, 10), thought(u"n"_s, u"远端"_s, 10, true),
         u"远端"_s},
        {"tie, both removed", thought(u"n"_s, u"本地"_s, 10, true), thought(u"n"_s, u"远端"_s, 10, true),
         u"远端"_s},
        {"createdAt when no updatedAt",
         HighlightNoteWire{.id = u"n"_s, .content = u"本地"_s, .createdAt = 30},
         thought(u"n"_s, u"远端"_s, 20), u"本地"_s},
    };
    for (const Case& c : cases) {
        HighlightWire mine = highlight(u"h"_s, 1);
        mine.notes = {c.local};
        HighlightWire theirs = highlight(u"h"_s, 1);
        theirs.notes = {c.remote};
        const AnnotationMergeResult result =
            mergeAnnotationBundles({.articleId = u"a"_s, .highlights = {mine}},
                                   {.articleId = u"a"_s, .highlights = {theirs}}, clock);
        ASSERT_EQ(result.merged.highlights.size(), 1) << c.name;
        // value(0) yields a default note if the list is empty, so a lost note fails as a wrong
        // content with the case's name instead of stopping the program.
        EXPECT_EQ(result.merged.highlights[0].notes.value(0).content, c.expected) << c.name;
        // Both sides hold the note n, so none was added: the count stays 0 even where the content
        // is replaced.
        EXPECT_EQ(result.notesMerged, 0) << c.name;
    }
}

TEST(AnnotationMerge, BothSidesAddedSoTheResultHoldsBothAndGoesBothWays)
{
    FakeClock clock;
    // h0 is on both sides, each with a thought the other lacks, so the merge has to go inside the
    // highlight and cannot just pick one of the two copies.
    HighlightWire shared = highlight(u"h0"_s, 1);
    HighlightWire sharedMine = shared;
    sharedMine.notes = {thought(u"n-local"_s, u"甲"_s, 5)};
    sharedMine.aiThreads = {AiThreadWire{.id = u"t1"_s, .createdAt = 3}};
    HighlightWire sharedTheirs = shared;
    sharedTheirs.notes = {thought(u"n-remote"_s, u"乙"_s, 6)};
    const ArticleAnnotationsBundle local{.articleId = u"a"_s,
                                         .revision = 4,
                                         .updatedAt = u"2025-01-02T00:00:00.000Z"_s,
                                         .highlights = {sharedMine, highlight(u"h-local"_s, 2)},
                                         .articleNotes = {ArticleNoteWire{.id = u"an1"_s, .createdAt = 1}}};
    const ArticleAnnotationsBundle remote{.articleId = u"a"_s,
                                          .revision = 7,
                                          .updatedAt = u"2025-01-01T00:00:00.000Z"_s,
                                          .highlights = {sharedTheirs, highlight(u"h-remote"_s, 3)}};
    const AnnotationMergeResult result = mergeAnnotationBundles(local, remote, clock);
    EXPECT_TRUE(result.localChanged);
    EXPECT_TRUE(result.remoteChanged);
    // The counts are of records that one side lacked: h-local and h-remote as highlights, n-local
    // and n-remote as thoughts, t1 as thread, an1 as article note. h0 itself is in neither
    // highlight count.
    EXPECT_EQ(result.hlFromLocal, 1);
    EXPECT_EQ(result.hlFromRemote, 1);
    EXPECT_EQ(result.notesMerged, 2);
    EXPECT_EQ(result.threadsMerged, 1);
    EXPECT_EQ(result.articleNotesMerged, 1);
    // With news on both sides the revision goes above both: max(4, 7) + 1 = 8. The time is the
    // clock's now, not one of the two stored texts.
    EXPECT_EQ(result.merged.revision, 8);
    EXPECT_EQ(result.merged.updatedAt, isoUtcText(clock.now()));
    EXPECT_EQ(result.merged.highlights.size(), 3);

    // Only the remote side has news: the revision is the larger, the time the later text.
    const AnnotationMergeResult pulled = mergeAnnotationBundles(
        {.articleId = u"a"_s, .revision = 9, .updatedAt = u"2025-01-01T00:00:00.000Z"_s},
        {.articleId = u"a"_s,
         .revision = 2,
         .updatedAt = u"2025-01-03T00:00:00.000Z"_s,
         .highlights = {highlight(u"h"_s, 1)}},
        clock);
    EXPECT_TRUE(pulled.localChanged);
    // The remote lacks nothing the local side has, so no upload is due and the revision is not
    // raised: max(9, 2) stays 9.
    EXPECT_FALSE(pulled.remoteChanged);
    EXPECT_EQ(pulled.merged.revision, 9);
    EXPECT_EQ(pulled.merged.updatedAt, u"2025-01-03T00:00:00.000Z"_s);
}

namespace {

// A random bundle over a small pool of ids, so that both sides often hold the same records.
ArticleAnnotationsBundle randomBundle(std::mt19937& draw)
{
    // Gives 0 to n - 1, so n must be above zero. The engine is the only source of chance, which
    // lets a seed named by a failure be run again.
    auto pick = [&](int n) {
        return int(draw() % quint32(n));
    };
    ArticleAnnotationsBundle bundle{
        .articleId = u"a"_s, .revision = pick(5), .updatedAt = u"t%1"_s.arg(pick(3))};
    for (int h = 0; h < 4; ++h) {
        // Each side leaves out about a third of the four highlights, so a pair of bundles has
        // records held by both sides, by one and by neither.
        if (pick(3) == 0)
            continue;
        // The narrow ranges make equal times common, which is where the tie rules matter. Half of
        // the highlights have no updatedAt and fall back on createdAt.
        HighlightWire wire =
            highlight(u"h%1"_s.arg(h), pick(4), pick(2) ? std::optional<qint64>(pick(6)) : std::nullopt);
        wire.color = pick(2) ? u"red"_s : u"blue"_s;
        wire.isRemoved = pick(4) == 0;
        for (int n = 0; n < 3; ++n) {
            if (pick(2))
                wire.notes.append(
                    thought(u"n%1-%2"_s.arg(h).arg(n), u"c%1"_s.arg(pick(3)), pick(5), pick(4) == 0));
            if (pick(3) == 0)
                wire.aiThreads.append(AiThreadWire{.id = u"t%1-%2"_s.arg(h).arg(n),
                                                   .createdAt = pick(5),
                                                   .messagesJson = u"[%1]"_s.arg(pick(3)),
                                                   .isRemoved = pick(4) == 0});
        }
        bundle.highlights.append(wire);
    }
    // Article notes get no updatedAt here and are not removed, so createdAt alone orders their
    // versions.
    for (int n = 0; n < 3; ++n) {
        if (pick(2))
            bundle.articleNotes.append(ArticleNoteWire{
                .id = u"an%1"_s.arg(n), .content = u"x%1"_s.arg(pick(3)), .createdAt = pick(5)});
    }
    return bundle;
}

// Collects ids without looking at isRemoved, because a removed record must survive a merge like a
// live one. Thoughts and threads carry their highlight's id in front, so a record moved to another
// highlight would show as a difference.
QSet<QString> recordIds(const ArticleAnnotationsBundle& bundle)
{
    QSet<QString> ids;
    for (const HighlightWire& wire : bundle.highlights) {
        ids.insert(wire.id);
        for (const HighlightNoteWire& note : wire.notes)
            ids.insert(wire.id + u'/' + note.id);
        for (const AiThreadWire& thread : wire.aiThreads)
            ids.insert(wire.id + u'/' + thread.id);
    }
    for (const ArticleNoteWire& note : bundle.articleNotes)
        ids.insert(note.id);
    return ids;
}

} // namespace

TEST(AnnotationMerge, SyncingAThenBThenAConvergesAndDropsNothing)
{
    FakeClock clock;
    for (quint32 seed = 1; seed <= 400; ++seed) {
        std::mt19937 draw(seed);
        const ArticleAnnotationsBundle a = randomBundle(draw);
        const ArticleAnnotationsBundle b = randomBundle(draw);
        // A uploads, B merges what it finds with its own and uploads, A merges that.
        const ArticleAnnotationsBundle onB = mergeAnnotationBundles(b, a, clock).merged;
        // The argument order matters: the device's own bundle goes first, as local. If a thought
        // is "c0" on A and "c1" on B at the same time and both live, B takes the remote "c0", and
        // A then finds its own text again.
        const AnnotationMergeResult backOnA = mergeAnnotationBundles(a, onB, clock);
        EXPECT_EQ(backOnA.merged.contentFingerprint(), onB.contentFingerprint()) << "seed " << seed;
        // A has nothing left to upload, which ends the exchange. Otherwise the two devices could
        // go on answering each other's uploads.
        EXPECT_FALSE(backOnA.remoteChanged) << "seed " << seed;
        // The result holds the union of both id sets: no record is lost and none is invented.
        EXPECT_EQ(recordIds(backOnA.merged), recordIds(a) | recordIds(b)) << "seed " << seed;
    }
}
