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
    return text ? Json(utf8(*text)) : Json(nullptr);
}

Json isoOrNull(const std::optional<QDateTime>& time)
{
    return time ? Json(utf8(export_formats::formatIso(*time))) : Json(nullptr);
}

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
    object["status"] = static_cast<int>(article.status);
    object["lastReadAt"] = isoOrNull(article.lastReadAt);
    object["imageStatus"] = static_cast<int>(article.imageStatus);
    object["revision"] = article.revision;
    object["updatedAt"] = utf8(article.updatedAt);
    // Only live articles are exported.
    object["isRemoved"] = false;
    object["content"] = textOrNull(bundle.content);
    object["hasLocalContent"] = bundle.content.has_value();
    object["localImagesCount"] = bundle.imageFiles.size();
    Json highlights = Json::array();
    for (const Highlight& highlight : bundle.highlights)
        highlights.push_back(highlightObject(highlight));
    object["highlights"] = std::move(highlights);
    Json notes = Json::array();
    for (const ArticleNote& note : bundle.articleNotes)
        notes.push_back(thoughtObject(note.id, note.content, note.createdAt, note.updatedAt));
    object["articleNotes"] = std::move(notes);
    return object;
}

Json build(const QList<ArticleExportBundle>& bundles, const QDateTime& exportedAt,
           const ArticleBuilt& onArticle)
{
    Json document = Json::object();
    document["version"] = kVersion;
    document["app"] = "name.tovani.content";
    document["appName"] = "Lumora (Lumora)";
    document["exportedAt"] = utf8(export_formats::formatIso(exportedAt));
    document["articlesCount"] = bundles.size();
    Json articles = Json::array();
    for (qsizetype i = 0; i < bundles.size(); ++i) {
        articles.push_back(articleObject(bundles[i]));
        if (onArticle)
            onArticle(i + 1, bundles[i].article);
    }
    document["articles"] = std::move(articles);
    return document;
}

std::string encode(const Json& document)
{
    return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace backup_document
