/*
 * Turns the reader's notes and highlights into JSON and builds the script that hands an article to
 * the page. The note converters share one helper, highlights embed their notes through it, and
 * loadArticleArguments gathers everything into the argument array that loadArticleScript turns
 * into a call. The caller passes `now` down through all of them, so every time text in one load is
 * measured from the same moment.
 */
#include "app/features/reader/page/reader_kernel_json.h"

#include "account/src/utils/utf8.h"
#include "app/core/platform/reader_webview_adapter.h"
#include "app/features/reader/format_note_timestamp.h"
#include "app/features/reader/page/reader_markdown.h"

using namespace Qt::StringLiterals;

namespace {

// Carries both the Markdown source and its rendered HTML.
nlohmann::ordered_json noteJson(const QString& id, const QString& content, const QDateTime& createdAt,
                                const std::optional<QDateTime>& updatedAt, const QDateTime& now)
{
    QString html = renderNoteMarkdown(content);
    // Adds a newline only when the rendered HTML lacks one, so contentHtml ends in a newline even
    // for an empty rendering.
    if (!html.endsWith(u'\n'))
        html += u'\n';
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = utf8(id);
    json["content"] = utf8(content);
    json["contentHtml"] = utf8(html);
    // The time of the last edit wins; a note never edited shows its creation time.
    json["timeText"] = utf8(formatNoteTimestamp(updatedAt.value_or(createdAt), now));
    return json;
}

} // namespace

nlohmann::ordered_json highlightNoteToKernelJson(const HighlightNote& note, const QDateTime& now)
{
    return noteJson(note.id, note.content, note.createdAt, note.updatedAt, now);
}

nlohmann::ordered_json articleNoteToKernelJson(const ArticleNote& note, const QDateTime& now)
{
    return noteJson(note.id, note.content, note.createdAt, note.updatedAt, now);
}

// Keys keep the order in which they are set here, since ordered_json does not sort them.
nlohmann::ordered_json highlightToKernelJson(const Highlight& highlight, const QDateTime& now)
{
    nlohmann::ordered_json notes = nlohmann::ordered_json::array();
    for (const HighlightNote& note : highlight.notes)
        notes.push_back(highlightNoteToKernelJson(note, now));
    const std::optional<QString> lastNote = highlight.note();

    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = utf8(highlight.id);
    json["type"] = utf8(highlightTypeName(highlight.type));
    json["color"] = utf8(highlightColorName(highlight.color));
    json["origin"] = utf8(highlightOriginName(highlight.origin));
    json["text"] = utf8(highlight.quote);
    // Without a note the key is still there, holding null. Both branches are spelled out as
    // ordered_json because the conditional needs one common type.
    json["note"] = lastNote ? nlohmann::ordered_json(utf8(*lastNote)) : nlohmann::ordered_json(nullptr);
    json["notes"] = std::move(notes);
    json["prefix"] = utf8(highlight.prefix);
    json["suffix"] = utf8(highlight.suffix);
    json["startPos"] = highlight.startPos.toJson();
    json["endPos"] = highlight.endPos.toJson();
    return json;
}

// Keeps the highlights anchored in the text being shown, Chinese or original, in their given
// order. Positions belong to the text they were made on, so the two sets are not mixed.
QList<Highlight> highlightsForMode(const QList<Highlight>& highlights, bool zh)
{
    const HighlightAnchorLang wanted = zh ? HighlightAnchorLang::Zh : HighlightAnchorLang::Orig;
    QList<Highlight> shown;
    for (const Highlight& highlight : highlights) {
        if (highlight.anchorLang == wanted)
            shown.append(highlight);
    }
    return shown;
}

// Does not filter by language: the highlights must already be the ones for the text shown, as
// highlightsForMode returns them.
nlohmann::ordered_json loadArticleArguments(const nlohmann::ordered_json& pageOptions,
                                            const QList<Highlight>& highlights, double percent,
                                            const QList<ArticleNote>& articleNotes, const QDateTime& now)
{
    nlohmann::ordered_json highlightList = nlohmann::ordered_json::array();
    for (const Highlight& highlight : highlights)
        highlightList.push_back(highlightToKernelJson(highlight, now));
    nlohmann::ordered_json noteList = nlohmann::ordered_json::array();
    for (const ArticleNote& note : articleNotes)
        noteList.push_back(articleNoteToKernelJson(note, now));
    // The arguments are positional, so order and count matter: null, page options, highlights,
    // percent, article notes. Empty lists still go in as [], which keeps later arguments in their
    // places.
    return nlohmann::ordered_json::array(
        {nullptr, pageOptions, std::move(highlightList), percent, std::move(noteList)});
}

// Expects the array from loadArticleArguments; the function name "loadArticle" is fixed here, and
// readerScriptCall builds the call's text.
QString loadArticleScript(const nlohmann::ordered_json& arguments)
{
    return readerScriptCall(u"loadArticle", arguments);
}
