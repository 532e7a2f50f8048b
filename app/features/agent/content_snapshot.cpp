/*
 * Turns the library's articles, highlights and notes into one JSON document. The builder awaits
 * the library read, stamps the time and moves the lists into a snapshot object; encoding then
 * walks each article down to its highlights and notes through the helpers below. The JSON type
 * keeps insertion order, so the order of the assignments is the order of the keys in the output.
 * The encoding runs on a background worker, which takes the snapshot over completely.
 */
#include "app/features/agent/content_snapshot.h"

#include "account/src/async/background_work.h"
#include "account/src/utils/clock.h"
#include "app/features/library/library_snapshot.h"

using namespace Qt::StringLiterals;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Both arms are wrapped as OrderedJson because a number and nullptr have no common type. A time
// one second after the epoch becomes 1000.
OrderedJson snapshotTime(const std::optional<QDateTime>& time)
{
    return time ? OrderedJson(time->toMSecsSinceEpoch()) : OrderedJson(nullptr);
}

std::string snapshotText(const QString& text)
{
    return text.toStdString();
}

// The agent's words for the reading state: a read article is "finished".
std::string snapshotStatus(ArticleStatus status)
{
    // Unread leaves the switch for the shared return, so a value outside the enum would also come
    // out as "unread".
    switch (status) {
    case ArticleStatus::Read:
        return "finished";
    case ArticleStatus::Reading:
        return "reading";
    case ArticleStatus::Unread:
        break;
    }
    return "unread";
}

// Serves both highlight notes and article notes. The callers pass single fields because the two
// are different types, and a key changed here changes in both lists.
OrderedJson snapshotNote(const QString& id, const QString& content, const QDateTime& createdAt,
                         const std::optional<QDateTime>& updatedAt)
{
    OrderedJson note = OrderedJson::object();
    note["id"] = snapshotText(id);
    note["content"] = snapshotText(content);
    note["createdAt"] = createdAt.toMSecsSinceEpoch();
    note["updatedAt"] = snapshotTime(updatedAt);
    return note;
}

OrderedJson snapshotHighlight(const Highlight& highlight)
{
    // The nested lists are complete before the object is filled, so they can be moved in rather
    // than copied. Their place in the output depends on the assignments further down, not on this
    // order.
    OrderedJson threads = OrderedJson::array();
    for (const AiThread& thread : highlight.aiThreads)
        threads.push_back(thread.toJson());
    OrderedJson notes = OrderedJson::array();
    for (const HighlightNote& note : highlight.notes)
        notes.push_back(snapshotNote(note.id, note.content, note.createdAt, note.updatedAt));

    OrderedJson json = OrderedJson::object();
    json["id"] = snapshotText(highlight.id);
    json["text"] = snapshotText(highlight.quote);
    json["type"] = snapshotText(highlightTypeName(highlight.type));
    json["color"] = snapshotText(highlightColorName(highlight.color));
    json["origin"] = snapshotText(highlightOriginName(highlight.origin));
    json["anchorLang"] = snapshotText(highlightAnchorLangName(highlight.anchorLang));
    json["aiThreads"] = std::move(threads);
    // Written as stored, with no scaling or rounding here.
    json["percentage"] = highlight.percentage;
    json["createdAt"] = highlight.createdAt.toMSecsSinceEpoch();
    json["updatedAt"] = snapshotTime(highlight.updatedAt);
    json["notes"] = std::move(notes);
    return json;
}

OrderedJson snapshotArticle(const Article& article, const QList<Highlight>& highlights,
                            const QList<ArticleNote>& articleNotes)
{
    OrderedJson highlightList = OrderedJson::array();
    for (const Highlight& highlight : highlights)
        highlightList.push_back(snapshotHighlight(highlight));
    OrderedJson noteList = OrderedJson::array();
    for (const ArticleNote& note : articleNotes)
        noteList.push_back(snapshotNote(note.id, note.content, note.createdAt, note.updatedAt));

    OrderedJson json = OrderedJson::object();
    json["id"] = snapshotText(article.id);
    json["title"] = snapshotText(article.title);
    json["author"] = snapshotText(article.author);
    json["url"] = snapshotText(article.url);
    json["source"] = snapshotText(article.source.name());
    json["status"] = snapshotStatus(article.status);
    json["readProgress"] = article.readProgress;
    json["starred"] = article.starred;
    json["savedAt"] = article.savedAt.toMSecsSinceEpoch();
    json["lastReadAt"] = snapshotTime(article.lastReadAt);
    json["excerpt"] = snapshotText(article.excerpt);
    json["highlights"] = std::move(highlightList);
    json["articleNotes"] = std::move(noteList);
    return json;
}

} // namespace

ContentSnapshot::ContentSnapshot(qint64 exportedAtMs, QList<Article> articles,
                                 QHash<QString, QList<Highlight>> highlights,
                                 QHash<QString, QList<ArticleNote>> articleNotes)
    : exportedAtMs_(exportedAtMs)
    , articles_(std::move(articles))
    , highlights_(std::move(highlights))
    , articleNotes_(std::move(articleNotes))
{}

OrderedJson ContentSnapshot::toJson() const
{
    // The articles drive the walk: highlights or notes filed under an id that is not in the
    // article list are not written. value() leaves the maps untouched when an id is missing, where
    // a non-const operator[] would insert an entry.
    OrderedJson articles = OrderedJson::array();
    for (const Article& article : articles_)
        articles.push_back(
            snapshotArticle(article, highlights_.value(article.id), articleNotes_.value(article.id)));
    OrderedJson json = OrderedJson::object();
    json["kind"] = "content-snapshot";
    json["schemaVersion"] = 1;
    json["exportedAt"] = exportedAtMs_;
    json["articles"] = std::move(articles);
    return json;
}

QByteArray ContentSnapshot::encode() const
{
    // dump() without an indent gives a single line. Line breaks inside texts are escaped, so the
    // newline added next is the only raw one in the document.
    std::string text = toJson().dump();
    text.push_back('\n');
    return QByteArray::fromStdString(text);
}

// Both are kept as references, so they must outlive the builder and any build still waiting on its
// read.
ContentSnapshotBuilder::ContentSnapshotBuilder(AppDatabase& database, Clock& clock)
    : database_(database)
    , clock_(clock)
{}

QCoro::Task<ContentSnapshot> ContentSnapshotBuilder::build()
{
    QCoro::Task<LibrarySnapshot> reading = readLibrarySnapshot(database_);
    LibrarySnapshot library = co_await std::move(reading);
    // Taken after the read has ended, so the stamp is not the moment of the read: a change saved
    // in between can be older than exportedAt and still be absent.
    const qint64 exportedAt = clock_.nowMs();
    co_return ContentSnapshot(exportedAt, std::move(library.articles),
                              std::move(library.annotations.highlights),
                              std::move(library.annotations.notes));
}

QCoro::Task<QByteArray> ContentSnapshotBuilder::buildEncoded()
{
    QCoro::Task<ContentSnapshot> building = build();
    ContentSnapshot built = co_await std::move(building);
    // A shared_ptr keeps the lambda below copyable, and a copy would share the snapshot instead of
    // duplicating its lists.
    auto snapshot = std::make_shared<ContentSnapshot>(std::move(built));
    // The snapshot goes with the work, so its lists are also freed off the UI thread.
    QCoro::Task<QByteArray> encoding = runInBackground([snapshot = std::move(snapshot)]() mutable {
        // The bytes must be made before the reset, which drops the lists they are read from. The
        // lambda is mutable so that it can reset its captured pointer.
        const QByteArray bytes = snapshot->encode();
        snapshot.reset();
        return bytes;
    });
    co_return co_await std::move(encoding);
}
