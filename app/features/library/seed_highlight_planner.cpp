/*
 * Turns quotes into highlights anchored by block number and character offset. The Markdown is
 * rendered to HTML, one pass over its tags collects the text of each block, and each quote is then
 * searched for in those texts. Offsets count UTF-16 units of the decoded text, so entities must be
 * resolved before anything is measured. A quote that is not found is reported in the plan, while
 * malformed JSON values and character references throw.
 */
#include "app/features/library/seed_highlight_planner.h"

#include <QRegularExpression>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Counted in UTF-16 units before white space is collapsed, so a stored prefix or suffix can come
// out shorter.
constexpr qsizetype kContextLength = 48;

// Values other than strings become their JSON text, so the number 5 gives "5".
QString jsonText(const nlohmann::json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QString textOr(const nlohmann::json& json, const char* key)
{
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? QString() : jsonText(*it);
}

// Only a missing key means 24; an explicit null is not a number and throws. Fractions are cut
// towards zero, so 1.9 gives 1.
int hoursOf(const nlohmann::json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end())
        return 24;
    if (!it->is_number())
        throw std::invalid_argument(std::string(key) + " is not a number");
    return static_cast<int>(it->get<double>());
}

// Group 1 of `pattern` must hold the digits in `base`: "&#65;" in base 10 gives "A". Digits too
// large for an unsigned integer, values above 0x10FFFF and surrogates throw, as none of them is a
// character.
QString replaceCodePoints(const QString& text, const QRegularExpression& pattern, int base)
{
    QString result;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const uint code = match.captured(1).toUInt(&ok, base);
        if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            throw std::invalid_argument("invalid character reference " + match.captured(0).toStdString());
        const char32_t character = code;
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += QString::fromUcs4(&character, 1);
        last = match.capturedEnd();
    }
    // The tail after the last match; without any match this is the whole text.
    result += QStringView(text).mid(last);
    return result;
}

QString decodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    static const QRegularExpression hex(u"&#x([0-9a-fA-F]+);"_s);
    static const QRegularExpression decimal(u"&#([0-9]+);"_s);
    QString decoded = replaceCodePoints(replaceCodePoints(text, hex, 16), decimal, 10);
    // The ampersand goes last, so that "&amp;lt;" ends as the literal text "&lt;" and is not
    // decoded a second time into "<".
    decoded.replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&apos;"_s, u"'"_s)
        .replace(u"&nbsp;"_s, QString(QChar(0x00A0)))
        .replace(u"&amp;"_s, u"&"_s);
    return decoded;
}

// White space as the page script's \s knows it: Unicode spaces (U+3000 among them), not only ASCII.
QString normalizeWs(const QString& text)
{
    // The class names U+FEFF itself because it is not white space by its Unicode properties.
    static const QRegularExpression spaces(u"[\\s\\x{00A0}\\x{FEFF}]+"_s,
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString result = text;
    return result.replace(spaces, u" "_s);
}

// `index` is the block's position in the list, in order of start tags, and `depth` the number of
// blocks open around it. `start` is where its first text lies in the whole text, or -1 while it
// has none.
struct Block {
    int index = 0;
    int depth = 0;
    QString text;
    qsizetype start = -1;
};

// `start` and `end` are offsets into the text of block `block`, with `end` exclusive; `percentage`
// is a fraction of the whole text.
struct SeedAnchor {
    int block = 0;
    qsizetype start = 0;
    qsizetype end = 0;
    QString prefix;
    QString suffix;
    double percentage = 0.0;
};

// The blocks of one HTML text as the reader counts them: text inside nested blocks belongs to
// every enclosing one; text in no block counts only towards the whole length. Table cells are
// blocks because the page script numbers them so; without them every anchor after a table would
// name a block one cell count too early.
class HtmlBlockIndex {
public:
    // Walks the tags in order and hands the text between them to every block open at that point.
    // For "<li>a<p>b</p></li>" block 0 is the item with depth 0 and text "ab", and block 1 the
    // paragraph with depth 1, text "b" and start 1.
    static HtmlBlockIndex parse(const QString& html)
    {
        static const QRegularExpression comments(u"<!--[\\s\\S]*?-->"_s);
        // Quoted attribute values are matched as units, so a ">" inside one does not end the tag.
        static const QRegularExpression tagPattern(
            u"<(/?)([a-zA-Z][a-zA-Z0-9]*)((?:\"[^\"]*\"|'[^']*'|[^>\"'])*)>"_s);
        static const QStringList voidElements{u"br"_s,     u"hr"_s,    u"img"_s,  u"input"_s, u"meta"_s,
                                              u"link"_s,   u"area"_s,  u"base"_s, u"col"_s,   u"embed"_s,
                                              u"source"_s, u"track"_s, u"wbr"_s};
        static const QStringList blockElements{u"p"_s,  u"h1"_s, u"h2"_s,         u"h3"_s,  u"h4"_s, u"h5"_s,
                                               u"h6"_s, u"li"_s, u"blockquote"_s, u"pre"_s, u"td"_s, u"th"_s};

        QString text = html;
        text.remove(comments);

        HtmlBlockIndex index;
        QString whole;
        QStringList openTags;
        // Holds one entry for each block element in `openTags`, in the same order; the closing
        // loop relies on this when it pops both lists together.
        QList<int> openBlocks;
        int rawDepth = 0;

        auto addText = [&](QStringView run) {
            const QString decoded = decodeEntities(run.toString());
            if (decoded.isEmpty() || rawDepth > 0)
                return;
            for (int block : openBlocks) {
                Block& open = index.blocks_[block];
                // Must be taken before `whole` grows by this run, or the block would seem to start
                // after its own first text.
                if (open.start == -1)
                    open.start = whole.size();
                open.text += decoded;
            }
            whole += decoded;
        };

        qsizetype last = 0;
        for (auto it = tagPattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            addText(QStringView(text).mid(last, match.capturedStart() - last));
            last = match.capturedEnd();

            const QString name = match.captured(2).toLower();
            // These have no end tag, so they are kept off the stack. Nothing is put into the text
            // in their place.
            if (voidElements.contains(name))
                continue;
            const bool raw = name == u"script"_s || name == u"style"_s;
            if (!match.captured(1).isEmpty()) {
                // An end tag that matches nothing open is ignored. Otherwise everything opened
                // since its start tag closes with it: in "<li><p>x</li>" the paragraph ends
                // together with the item.
                const qsizetype found = openTags.lastIndexOf(name);
                if (found < 0)
                    continue;
                while (openTags.size() > found) {
                    const QString closed = openTags.takeLast();
                    if (blockElements.contains(closed) && !openBlocks.isEmpty())
                        openBlocks.removeLast();
                    if (closed == u"script"_s || closed == u"style"_s)
                        --rawDepth;
                }
                continue;
            }
            openTags.append(name);
            if (raw)
                ++rawDepth;
            if (blockElements.contains(name)) {
                Block block;
                block.index = int(index.blocks_.size());
                block.depth = int(openBlocks.size());
                index.blocks_.append(block);
                openBlocks.append(block.index);
            }
        }
        addText(QStringView(text).mid(last));
        index.totalLength_ = whole.size();
        return index;
    }

    // Matches exactly, including letter case and white space, and takes the first occurrence
    // within a block. A quote that runs across two sibling blocks is found only if a block
    // enclosing both holds it. An empty quote would match everywhere, so it is turned away first.
    std::optional<SeedAnchor> locate(const QString& quote) const
    {
        if (quote.isEmpty())
            return std::nullopt;
        const Block* best = nullptr;
        qsizetype bestOffset = -1;
        for (const Block& block : blocks_) {
            const qsizetype offset = block.text.indexOf(quote);
            if (offset < 0)
                continue;
            // The deepest block wins; among equals the later one.
            if (!best || block.depth >= best->depth) {
                best = &block;
                bestOffset = offset;
            }
        }
        if (!best)
            return std::nullopt;
        SeedAnchor anchor;
        anchor.block = best->index;
        anchor.start = bestOffset;
        anchor.end = bestOffset + quote.size();
        // Near the start of the block the context is cut short: a quote at 10 gets 10 units of
        // prefix, one at 100 gets the units from 52 to 100.
        const qsizetype prefixFrom = std::max<qsizetype>(0, anchor.start - kContextLength);
        anchor.prefix = normalizeWs(best->text.mid(prefixFrom, anchor.start - prefixFrom));
        anchor.suffix = normalizeWs(best->text.mid(anchor.end, kContextLength));
        // Text reaches the block and the whole in step while the block is open, so adding the two
        // offsets gives the quote's place in the whole. A block starting at 40 with the quote at
        // 10, in a text of 200, gives 0.25.
        anchor.percentage = best->start == -1 || totalLength_ == 0
                                ? 0.0
                                : double(best->start + anchor.start) / double(totalLength_);
        return anchor;
    }

private:
    QList<Block> blocks_;
    qsizetype totalLength_ = 0;
};

// A missing key and an unknown word both give Wavy, but a value that is not a string, null
// included, throws. The words are compared with case, so "Marker" gives Wavy.
HighlightType typeOf(const nlohmann::json& json)
{
    const auto it = json.find("type");
    if (it == json.end())
        return HighlightType::Wavy;
    if (!it->is_string())
        throw std::invalid_argument("type is not text");
    const std::string type = it->get<std::string>();
    if (type == "straight")
        return HighlightType::Straight;
    if (type == "marker")
        return HighlightType::Marker;
    return HighlightType::Wavy;
}

// Follows the same rules as typeOf, with Red as the fallback.
HighlightColor colorOf(const nlohmann::json& json)
{
    const auto it = json.find("color");
    if (it == json.end())
        return HighlightColor::Red;
    if (!it->is_string())
        throw std::invalid_argument("color is not text");
    const std::string color = it->get<std::string>();
    if (color == "purple")
        return HighlightColor::Purple;
    if (color == "blue")
        return HighlightColor::Blue;
    if (color == "green")
        return HighlightColor::Green;
    if (color == "yellow")
        return HighlightColor::Yellow;
    return HighlightColor::Red;
}

} // namespace

// A missing or null quote becomes an empty one, which the planner later lists as skipped.
SeedHighlightEntry SeedHighlightEntry::fromJson(const nlohmann::json& json)
{
    SeedHighlightEntry entry;
    entry.quote = textOr(json, "quote");
    entry.type = typeOf(json);
    entry.color = colorOf(json);
    entry.note = textOr(json, "note");
    entry.hoursAgo = hoursOf(json, "hoursAgo");
    return entry;
}

QString seedMarkdownToHtml(const QString& markdown)
{
    // Must run before the lookups below, which find only registered extensions.
    cmark_gfm_core_extensions_ensure_registered();
    std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(CMARK_OPT_DEFAULT),
                                                                       &cmark_parser_free);
    for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(cmark_parser_finish(parser.get()),
                                                                     &cmark_node_free);
    // The extension list belongs to the parser, so the parser has to stay alive until rendering is
    // done.
    char* html = cmark_render_html(document.get(), CMARK_OPT_DEFAULT,
                                   cmark_parser_get_syntax_extensions(parser.get()));
    // Copies the text into the QString, so the buffer can go back to the allocator it came from.
    const QString result = QString::fromUtf8(html);
    cmark_get_default_mem_allocator()->free(html);
    return result;
}

SeedHighlightPlan planSeedHighlights(const QString& articleId, const QString& idPrefix,
                                     const QString& markdown, const QDateTime& now,
                                     const QList<SeedHighlightEntry>& entries)
{
    const HtmlBlockIndex index = HtmlBlockIndex::parse(seedMarkdownToHtml(markdown));
    SeedHighlightPlan plan;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const SeedHighlightEntry& entry = entries[i];
        const QString number = QString::number(i + 1);
        // The blocks are indexed once, and each entry is looked up on its own, so two entries with
        // the same quote get the same anchor.
        const std::optional<SeedAnchor> anchor = index.locate(entry.quote);
        if (!anchor) {
            plan.skippedQuotes.append(entry.quote);
            continue;
        }
        Highlight highlight;
        highlight.id = idPrefix + u"-"_s + number;
        highlight.articleId = articleId;
        highlight.quote = entry.quote;
        highlight.prefix = anchor->prefix;
        highlight.suffix = anchor->suffix;
        highlight.startPos = {anchor->block, anchor->start};
        highlight.endPos = {anchor->block, anchor->end};
        highlight.type = entry.type;
        highlight.color = entry.color;
        highlight.percentage = anchor->percentage;
        // Widened before multiplying, since an int would overflow from 596524 hours on. An entry
        // with 24 hours lands 86400 seconds before `now`.
        highlight.createdAt = now.addSecs(-qint64(entry.hoursAgo) * 3600);
        highlight.origin = HighlightOrigin::Manual;
        highlight.anchorLang = HighlightAnchorLang::Orig;
        const QString note = entry.note.trimmed();
        // A note of white space alone adds none. Otherwise the note is dated 1500 seconds, or 25
        // minutes, after its highlight and shares its number.
        if (!note.isEmpty())
            highlight.notes.append(HighlightNote{u"note-"_s + idPrefix + u"-"_s + number, note,
                                                 highlight.createdAt.addSecs(1500), std::nullopt});
        plan.highlights.append(highlight);
    }
    return plan;
}
