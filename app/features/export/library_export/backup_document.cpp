/*
 * Produces the backup JSON in two ways that share their object builders: build() makes one tree in
 * memory, which encode() turns into text, while write() sends text to a sink and asks for one
 * article at a time. Both lay down a head, the articles, then collections and reading sessions.
 * ordered_json keeps keys in the order they are first assigned, so the order of the assignments is
 * the order in the file. A new key belongs in a shared builder, or the two forms would drift
 * apart.
 */
#include "app/features/export/library_export/backup_document.h"

#include "app/features/export/library_export/export_formats.h"

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace backup_document {

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

Json textOrNull(const std::optional<QString>& text)
{
    // An absent value keeps its key with null, while an empty string stays an empty string, so a
    // reader can tell them apart.
    return text ? Json(utf8(*text)) : Json(nullptr);
}

Json isoOrNull(const std::optional<QDateTime>& time)
{
    return time ? Json(utf8(export_formats::formatIso(*time))) : Json(nullptr);
}

// Serves notes on highlights and notes on whole articles, so both carry the same four keys.
Json thoughtObject(const QString& id, const QString& content, const QDateTime& createdAt,
                   const std::optional<QDateTime>& updatedAt)
{
    Json note = Json::object();
    note["id"] = utf8(id);
    note["content"] = utf8(content);
    note["createdAt"] = utf8(export_formats::formatIso(createdAt));
    note["updatedAt"] = isoOrNull(updatedAt);
    return note;
}

Json highlightObject(const Highlight& highlight)
{
    Json object = Json::object();
    object["id"] = utf8(highlight.id);
    object["quote"] = utf8(highlight.quote);
    object["prefix"] = utf8(highlight.prefix);
    object["suffix"] = utf8(highlight.suffix);
    object["startBlock"] = highlight.startPos.block;
    object["startOffset"] = highlight.startPos.offset;
    object["endBlock"] = highlight.endPos.block;
    object["endOffset"] = highlight.endPos.offset;
    object["type"] = utf8(highlightTypeName(highlight.type));
    object["color"] = utf8(highlightColorName(highlight.color));
    object["origin"] = utf8(highlightOriginName(highlight.origin));
    object["anchorLang"] = utf8(highlightAnchorLangName(highlight.anchorLang));
    object["percentage"] = highlight.percentage;
    object["createdAt"] = utf8(export_formats::formatIso(highlight.createdAt));
    object["updatedAt"] = isoOrNull(highlight.updatedAt);
    Json notes = Json::array();
    for (const HighlightNote& note : highlight.notes)
        notes.push_back(thoughtObject(note.id, note.content, note.createdAt, note.updatedAt));
    object["notes"] = std::move(notes);
    Json threads = Json::array();
    for (const AiThread& thread : highlight.aiThreads)
        threads.push_back(thread.toJson());
    object["aiThreads"] = std::move(threads);
    return object;
}

// The reader's translation files, or null when the article has neither.
Json translationObject(const ArticleExportBundle& bundle)
{
    if (!bundle.translationZh && !bundle.translationMeta)
        return nullptr;
    Json meta = nullptr;
    if (bundle.translationMeta) {
        // A meta that is no JSON object is no meta the reader would load either.
        Json parsed = Json::parse(bundle.translationMeta->constBegin(), bundle.translationMeta->constEnd(),
                                  nullptr, false);
        if (parsed.is_object())
            meta = std::move(parsed);
    }
    // A brace list of pairs that each begin with a string becomes a JSON object, not an array.
    // With only the Chinese text present, the result still has "meta", as null.
    return Json{{"contentZh", textOrNull(bundle.translationZh)}, {"meta", std::move(meta)}};
}

Json collectionObject(const CollectionSyncRecord& record)
{
    const CollectionRow& row = record.row;
    const auto isoOfMs = [](qint64 ms) {
        return utf8(export_formats::formatIso(QDateTime::fromMSecsSinceEpoch(ms)));
    };
    Json members = Json::array();
    // addedAt goes out as it is held, unlike the collection's own times, which become ISO text.
    for (const CollectionItemWire& item : record.items)
        members.push_back(Json{{"articleId", utf8(item.articleId)}, {"addedAt", item.addedAt}});
    Json object = Json::object();
    object["id"] = utf8(row.id);
    object["name"] = utf8(row.name);
    object["description"] = utf8(row.description);
    object["coverMode"] = textOrNull(record.coverMode);
    object["createdAt"] = isoOfMs(row.createdAt);
    // A row without an update time takes its creation time, so this key always holds a time,
    // unlike a highlight's updatedAt, which may be null.
    object["updatedAt"] = isoOfMs(row.updatedAt.value_or(row.createdAt));
    object["revision"] = row.revision;
    // The flag is copied, not filtered on: a removed collection that is handed in is still
    // written.
    object["isRemoved"] = row.isRemoved;
    object["articles"] = std::move(members);
    return object;
}

Json readingSessionObject(const ReadingSessionRow& row)
{
    return Json{{"articleId", utf8(row.articleId)},
                {"startedAt", row.startedAt},
                {"endedAt", row.endedAt},
                {"durationMs", row.durationMs}};
}

} // namespace

Json articleObject(const ArticleExportBundle& bundle)
{
    const Article& article = bundle.article;
    Json object = Json::object();
    object["id"] = utf8(article.id);
    object["title"] = utf8(article.title);
    object["author"] = utf8(article.author);
    object["source"] = utf8(article.source.name());
    object["url"] = utf8(article.url);
    object["publishedAt"] = textOrNull(article.publishedAt);
    object["savedAt"] = utf8(export_formats::formatIso(article.savedAt));
    object["readProgress"] = static_cast<double>(article.readProgress);
    object["starred"] = article.starred;
    object["excerpt"] = utf8(article.excerpt);
    object["coverImage"] = textOrNull(article.coverImage);
    // Written as a number, unlike the names used for a highlight's type and color, so renumbering
    // these values would change what existing backups mean.
    object["status"] = static_cast<int>(article.status);
    object["lastReadAt"] = isoOrNull(article.lastReadAt);
    object["imageStatus"] = static_cast<int>(article.imageStatus);
    object["revision"] = article.revision;
    object["updatedAt"] = utf8(article.updatedAt);
    // Only live articles are exported.
    object["isRemoved"] = false;
    object["content"] = textOrNull(bundle.content);
    // Tests presence, not length: an empty content.md that was read gives "content" as "" and this
    // flag as true.
    object["hasLocalContent"] = bundle.content.has_value();
    // Only the number of images enters the document, not their names or bytes.
    object["localImagesCount"] = bundle.imageFiles.size();
    Json highlights = Json::array();
    for (const Highlight& highlight : bundle.highlights)
        highlights.push_back(highlightObject(highlight));
    object["highlights"] = std::move(highlights);
    Json notes = Json::array();
    for (const ArticleNote& note : bundle.articleNotes)
        notes.push_back(thoughtObject(note.id, note.content, note.createdAt, note.updatedAt));
    object["articleNotes"] = std::move(notes);
    object["translation"] = translationObject(bundle);
    // JSON text is UTF-8 only: a body that is not keeps its exact bytes here.
    object["contentBase64"] =
        bundle.rawContent ? Json(bundle.rawContent->toBase64().toStdString()) : Json(nullptr);
    return object;
}

namespace {

// The count is passed in because write() sends the head before it has built a single article.
Json documentHead(qsizetype articleCount, const QDateTime& exportedAt)
{
    Json document = Json::object();
    document["version"] = kVersion;
    document["app"] = "name.tovani.content";
    document["appName"] = "Lumora (Lumora)";
    document["exportedAt"] = utf8(export_formats::formatIso(exportedAt));
    document["articlesCount"] = articleCount;
    return document;
}

// Must run after "articles" is set: new keys are appended, so an earlier call would move these
// lists ahead of the articles.
void addExtras(Json& document, const LibraryExtras& extras)
{
    Json collections = Json::array();
    for (const CollectionSyncRecord& record : extras.collections)
        collections.push_back(collectionObject(record));
    document["collections"] = std::move(collections);
    Json sessions = Json::array();
    for (const ReadingSessionRow& row : extras.readingSessions)
        sessions.push_back(readingSessionObject(row));
    document["readingSessions"] = std::move(sessions);
}

std::string dumped(const Json& value, int indent)
{
    // The replace handler puts a replacement character where bytes are not valid UTF-8 instead of
    // throwing, so one bad string cannot stop the whole document.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// A value dumped at the top level, moved `depth` levels in: dumped strings hold no raw line
// breaks, so every line break is one of the layout's.
std::string indented(std::string text, int indent, int depth)
{
    if (indent < 0)
        return text;
    // With indent 2 and depth 2 the pad is 4 spaces, so a key dumped 2 spaces in ends up 6 in. The
    // first line gets no pad here; write() sends the break and pad before it.
    const std::string pad(std::size_t(indent * depth), ' ');
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        out += c;
        if (c == '\n')
            out += pad;
    }
    return out;
}

} // namespace

Json build(const QList<ArticleExportBundle>& bundles, const LibraryExtras& extras,
           const QDateTime& exportedAt, const ArticleBuilt& onArticle)
{
    Json document = documentHead(bundles.size(), exportedAt);
    Json articles = Json::array();
    for (qsizetype i = 0; i < bundles.size(); ++i) {
        articles.push_back(articleObject(bundles[i]));
        if (onArticle)
            onArticle(i + 1, bundles[i].article);
    }
    document["articles"] = std::move(articles);
    addExtras(document, extras);
    return document;
}

std::string encode(const Json& document)
{
    return dumped(document, 2);
}

void write(const TextSink& sink, qsizetype articleCount, const BundleAt& bundleAt,
           const LibraryExtras& extras, const QDateTime& exportedAt, int indent,
           const ArticleBuilt& onArticle)
{
    // The document is dumped whole with a stand-in for its articles; nothing a user wrote comes
    // before the stand-in, so its first occurrence is the one to replace.
    const Json standIn = "\x01articles\x01";
    Json document = documentHead(articleCount, exportedAt);
    document["articles"] = standIn;
    addExtras(document, extras);
    const std::string text = dumped(document, indent);
    // Dumped the same way as the document, because the control characters come out escaped and the
    // surrounding quotes must be replaced too.
    const std::string marker = dumped(standIn, indent);
    const std::size_t at = text.find(marker);
    sink(std::string_view(text).substr(0, at));
    // An empty array is dumped as "[]" even when pretty-printing, so the line breaks of the other
    // branch would differ from build()'s text.
    if (articleCount == 0) {
        sink("[]");
    } else {
        const std::string lineBreak = indent < 0 ? "" : "\n";
        sink("[");
        for (qsizetype i = 0; i < articleCount; ++i) {
            // Lives for one turn of the loop, so its texts are freed before the next article is
            // asked for.
            const ArticleExportBundle bundle = bundleAt(i);
            // Articles sit two levels in, below the document and its array: with indent 2 each
            // starts after 4 spaces, and the closing bracket after the loop stands after 2. In the
            // compact form the break is empty and nothing is added.
            sink(indented(lineBreak, indent, 2));
            sink(indented(dumped(articleObject(bundle), indent), indent, 2));
            if (i + 1 < articleCount)
                sink(",");
            if (onArticle)
                onArticle(i + 1, bundle.article);
        }
        sink(indented(lineBreak, indent, 1));
        sink("]");
    }
    // Continues right behind the marker, with the comma that leads to "collections".
    sink(std::string_view(text).substr(at + marker.size()));
}

} // namespace backup_document
