/*
 * Converts an article's annotations between database rows, wire structs and JSON. On the way out,
 * rows become wires, which toJson and encoded turn into bytes; on the way in, fromJson builds the
 * wires and the column functions make insert companions from them. Reading fills in missing fields
 * and drops records without an id, but a number or flag of the wrong type throws
 * AnnotationBundleParseError. Lists are written sorted by id, so the order in which records were
 * loaded does not change the output.
 */
#include "app/features/sync/annotation_bundle.h"

#include "app/core/database/tables/annotation_tables.h"
#include "app/core/database/tables/highlights_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace Qt::StringLiterals;

// The detail text names the key but not the value found there, so no annotation content ends up in
// it.
AnnotationBundleParseError::AnnotationBundleParseError(const QString& field)
    : UserFacingError(u"批注文件格式不正确"_s,
                      u"annotation bundle: field %1 has an unreadable value"_s.arg(field))
{}

namespace {

std::string bundleUtf8(const QString& text)
{
    return text.toStdString();
}

// A field read leniently: absent and null give the fallback.
const Json* presentField(const Json& object, const char* key)
{
    const Json* value = jsonField(object, key);
    return value && !value->is_null() ? value : nullptr;
}

// The fallback stands in for an absent or null field alone; an empty string in the JSON counts as
// present and does not bring it in.
QString bundleText(const Json& object, const char* key, const QString& fallback = {})
{
    const Json* value = presentField(object, key);
    return value ? jsonText(*value) : fallback;
}

// Gives no value for an absent or null field, which lets updatedAt stay unset. A string, flag,
// array or object throws, so "12" in quotes is not read as 12.
std::optional<qint64> bundleOptionalInteger(const Json& object, const char* key)
{
    const Json* value = presentField(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw AnnotationBundleParseError(QString::fromLatin1(key));
        return qint64(unsignedValue);
    }
    if (value->is_number_float()) {
        // Fractions are cut toward zero: 12.9 gives 12 and -12.9 gives -12. The limit of 9.2e18
        // lies a little inside the 64-bit maximum of about 9.22e18, which keeps the cast defined;
        // the negated test also catches NaN, for which both comparisons are false.
        const double truncated = std::trunc(value->get<double>());
        // Outside the 64-bit range the value has no integer to become.
        if (!(truncated >= -9.2e18 && truncated <= 9.2e18))
            throw AnnotationBundleParseError(QString::fromLatin1(key));
        return qint64(truncated);
    }
    throw AnnotationBundleParseError(QString::fromLatin1(key));
}

// A missing number becomes 0, so a record without createdAt carries 0 as its time. A value of the
// wrong type still throws.
qint64 bundleInteger(const Json& object, const char* key)
{
    return bundleOptionalInteger(object, key).value_or(0);
}

// Whole numbers are accepted too: 50 in the JSON reads as 50.0.
double bundleDouble(const Json& object, const char* key)
{
    const Json* value = presentField(object, key);
    if (!value)
        return 0.0;
    if (!value->is_number())
        throw AnnotationBundleParseError(QString::fromLatin1(key));
    return value->get<double>();
}

// Needs a real JSON boolean; 0 or 1 throws. A record without isRemoved counts as not removed.
bool bundleFlag(const Json& object, const char* key)
{
    const Json* value = presentField(object, key);
    if (!value)
        return false;
    if (!value->is_boolean())
        throw AnnotationBundleParseError(QString::fromLatin1(key));
    return value->get<bool>();
}

// The id of a record element; none when the element is no object or its id is empty.
std::optional<QString> recordIdOf(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // An absent or null id arrives here as an empty string, so the three cases share the check
    // below.
    QString id = bundleText(value, "id");
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

// Reads a list of records. A missing field or one that is no array gives an empty list, and an
// element for which Wire::fromJson returns nothing is skipped. An exception from one element is
// not caught here: a single bad number in a nested note ends the reading of the whole bundle.
template <typename Wire>
QList<Wire> decodedList(const Json& object, const char* key)
{
    QList<Wire> list;
    const Json* value = presentField(object, key);
    if (!value || !value->is_array())
        return list;
    for (const Json& element : *value) {
        if (std::optional<Wire> decoded = Wire::fromJson(element))
            list.append(std::move(*decoded));
    }
    return list;
}

// Takes the list by value, so the caller's order stays as it was. QString's < compares code units
// without regard to locale, which gives the same order on any device.
template <typename Wire>
QList<Wire> sortedById(QList<Wire> list)
{
    std::sort(list.begin(), list.end(), [](const Wire& a, const Wire& b) { return a.id < b.id; });
    return list;
}

// Nested lists pass through here as well, since HighlightWire::toJson calls it for notes and
// threads. The sorting therefore holds at both levels, which contentFingerprint relies on.
template <typename Wire>
Json arrayOf(const QList<Wire>& list)
{
    Json array = Json::array();
    for (const Wire& wire : sortedById(list))
        array.push_back(wire.toJson());
    return array;
}

// An unset time leaves the key out instead of writing null; bundleOptionalInteger turns the
// missing key back into an unset value.
void putUpdatedAt(Json& object, const std::optional<qint64>& updatedAt)
{
    if (updatedAt)
        object["updatedAt"] = *updatedAt;
}

} // namespace

template <typename Kind>
Json AnnotationNoteWireOf<Kind>::toJson() const
{
    Json object = Json::object();
    object["id"] = bundleUtf8(id);
    object["content"] = bundleUtf8(content);
    object["createdAt"] = createdAt;
    putUpdatedAt(object, updatedAt);
    object["isRemoved"] = isRemoved;
    return object;
}

// Returns nothing for a value that is no object or has no id, and decodedList then drops it. Other
// fields may be missing: an element with just an id becomes a note with empty content, createdAt 0
// and no updatedAt.
template <typename Kind>
std::optional<AnnotationNoteWireOf<Kind>> AnnotationNoteWireOf<Kind>::fromJson(const Json& value)
{
    std::optional<QString> id = recordIdOf(value);
    if (!id)
        return std::nullopt;
    return AnnotationNoteWireOf{.id = std::move(*id),
                                .content = bundleText(value, "content"),
                                .createdAt = bundleInteger(value, "createdAt"),
                                .updatedAt = bundleOptionalInteger(value, "updatedAt"),
                                .isRemoved = bundleFlag(value, "isRemoved")};
}

// The member templates are defined in this source file, so other sources link against these two
// instantiations. A further kind needs its own line here.
template struct AnnotationNoteWireOf<HighlightNoteKind>;
template struct AnnotationNoteWireOf<ArticleNoteKind>;

// messagesJson is written as a string that itself holds JSON, not as a nested array, so its quotes
// appear escaped in the output. A thread without a model has no "model" key.
Json AiThreadWire::toJson() const
{
    Json object = Json::object();
    object["id"] = bundleUtf8(id);
    object["createdAt"] = createdAt;
    putUpdatedAt(object, updatedAt);
    if (model)
        object["model"] = bundleUtf8(*model);
    object["status"] = bundleUtf8(status);
    object["messagesJson"] = bundleUtf8(messagesJson);
    object["isRemoved"] = isRemoved;
    return object;
}

std::optional<AiThreadWire> AiThreadWire::fromJson(const Json& value)
{
    std::optional<QString> id = recordIdOf(value);
    if (!id)
        return std::nullopt;
    const Json* model = presentField(value, "model");
    const Json* messages = presentField(value, "messagesJson");
    // Accepts the messages in two forms. A string is taken as it stands, without parsing; an array
    // is turned into compact text, so [1, 2] becomes "[1,2]". An absent field or another type
    // leaves the empty list.
    QString messagesText = u"[]"_s;
    if (messages && messages->is_string())
        messagesText = QString::fromStdString(messages->get<std::string>());
    else if (messages && messages->is_array())
        messagesText = QString::fromStdString(messages->dump());
    // A thread without a status is taken as complete, and a null model reads the same as a missing
    // one.
    return AiThreadWire{.id = std::move(*id),
                        .createdAt = bundleInteger(value, "createdAt"),
                        .updatedAt = bundleOptionalInteger(value, "updatedAt"),
                        .model = model ? std::optional(jsonText(*model)) : std::nullopt,
                        .status = bundleText(value, "status", u"complete"_s),
                        .messagesJson = std::move(messagesText),
                        .isRemoved = bundleFlag(value, "isRemoved")};
}

// Notes and threads are nested inside their highlight, which is why they carry no highlight id of
// their own on the wire.
Json HighlightWire::toJson() const
{
    Json object = Json::object();
    object["id"] = bundleUtf8(id);
    object["quote"] = bundleUtf8(quote);
    object["prefix"] = bundleUtf8(prefix);
    object["suffix"] = bundleUtf8(suffix);
    object["startBlock"] = startBlock;
    object["startOffset"] = startOffset;
    object["endBlock"] = endBlock;
    object["endOffset"] = endOffset;
    object["type"] = bundleUtf8(type);
    object["color"] = bundleUtf8(color);
    object["chapterTitle"] = bundleUtf8(chapterTitle);
    // A double is written with its fraction part, 50.0 for a whole value.
    object["percentage"] = percentage;
    object["createdAt"] = createdAt;
    putUpdatedAt(object, updatedAt);
    object["origin"] = bundleUtf8(origin);
    object["anchorLang"] = bundleUtf8(anchorLang);
    object["isRemoved"] = isRemoved;
    object["notes"] = arrayOf(notes);
    object["aiThreads"] = arrayOf(aiThreads);
    return object;
}

std::optional<HighlightWire> HighlightWire::fromJson(const Json& value)
{
    std::optional<QString> id = recordIdOf(value);
    if (!id)
        return std::nullopt;
    // The text defaults apply to absent or null fields; a type or colour that is present is kept
    // as read. Positions fall back to 0, and the nested lists to empty ones.
    return HighlightWire{.id = std::move(*id),
                         .quote = bundleText(value, "quote"),
                         .prefix = bundleText(value, "prefix"),
                         .suffix = bundleText(value, "suffix"),
                         .startBlock = bundleInteger(value, "startBlock"),
                         .startOffset = bundleInteger(value, "startOffset"),
                         .endBlock = bundleInteger(value, "endBlock"),
                         .endOffset = bundleInteger(value, "endOffset"),
                         .type = bundleText(value, "type", u"straight"_s),
                         .color = bundleText(value, "color", u"red"_s),
                         .chapterTitle = bundleText(value, "chapterTitle"),
                         .percentage = bundleDouble(value, "percentage"),
                         .createdAt = bundleInteger(value, "createdAt"),
                         .updatedAt = bundleOptionalInteger(value, "updatedAt"),
                         .origin = bundleText(value, "origin", u"manual"_s),
                         .anchorLang = bundleText(value, "anchorLang", u"orig"_s),
                         .isRemoved = bundleFlag(value, "isRemoved"),
                         .notes = decodedList<HighlightNoteWire>(value, "notes"),
                         .aiThreads = decodedList<AiThreadWire>(value, "aiThreads")};
}

// The article id is written under both "id" and "articleId"; fromJson can read either. The
// bundle's own updatedAt is text, unlike the integer times inside the records.
Json ArticleAnnotationsBundle::toJson() const
{
    Json object = Json::object();
    object["id"] = bundleUtf8(articleId);
    object["articleId"] = bundleUtf8(articleId);
    object["schema"] = 1;
    object["revision"] = revision;
    object["updatedAt"] = bundleUtf8(updatedAt);
    object["highlights"] = arrayOf(highlights);
    object["articleNotes"] = arrayOf(articleNotes);
    return object;
}

// Prefers "articleId" and turns to "id" when the first is absent or null. An articleId that is
// present but reads as empty does not fall back: the result is then nothing, even if "id" has a
// value.
std::optional<ArticleAnnotationsBundle> ArticleAnnotationsBundle::fromJson(const Json& object)
{
    const Json* named = presentField(object, "articleId");
    if (!named)
        named = presentField(object, "id");
    const QString articleId = named ? jsonText(*named) : QString();
    if (articleId.isEmpty())
        return std::nullopt;
    return ArticleAnnotationsBundle{.articleId = articleId,
                                    .revision = bundleInteger(object, "revision"),
                                    .updatedAt = bundleText(object, "updatedAt"),
                                    .highlights = decodedList<HighlightWire>(object, "highlights"),
                                    .articleNotes = decodedList<ArticleNoteWire>(object, "articleNotes")};
}

// Covers the highlights and article notes but leaves out articleId, revision and the bundle's
// updatedAt, so two bundles that differ in those alone compare equal. A record's own updatedAt and
// isRemoved do count. The result is the full JSON text, not a hash, and grows with the content.
QString ArticleAnnotationsBundle::contentFingerprint() const
{
    Json content = Json::object();
    content["h"] = arrayOf(highlights);
    content["a"] = arrayOf(articleNotes);
    return QString::fromStdString(content.dump());
}

// The bytes are compact UTF-8 JSON without line breaks or indentation.
QByteArray ArticleAnnotationsBundle::encoded() const
{
    return QByteArray::fromStdString(toJson().dump());
}

// The row has no notes or threads, so the caller loads them and hands them over. They may come in
// any order, as toJson sorts them.
HighlightWire highlightWireOf(const HighlightRow& row, QList<HighlightNoteWire> notes,
                              QList<AiThreadWire> threads)
{
    return HighlightWire{.id = row.id,
                         .quote = row.quote,
                         .prefix = row.prefix,
                         .suffix = row.suffix,
                         .startBlock = row.startBlock,
                         .startOffset = row.startOffset,
                         .endBlock = row.endBlock,
                         .endOffset = row.endOffset,
                         .type = row.type,
                         .color = row.color,
                         .chapterTitle = row.chapterTitle,
                         .percentage = row.percentage,
                         .createdAt = row.createdAt,
                         .updatedAt = row.updatedAt,
                         .origin = row.origin,
                         .anchorLang = row.anchorLang,
                         .isRemoved = row.isRemoved,
                         .notes = std::move(notes),
                         .aiThreads = std::move(threads)};
}

// The link to the highlight is not carried over; the note's place in that highlight's list
// expresses it, and highlightNoteColumnsOf takes the id back as an argument.
HighlightNoteWire highlightNoteWireOf(const HighlightNoteRow& row)
{
    return {.id = row.id,
            .content = row.content,
            .createdAt = row.createdAt,
            .updatedAt = row.updatedAt,
            .isRemoved = row.isRemoved};
}

// The stored message text passes through unparsed, the same text that aiThreadColumnsOf puts back
// into a row.
AiThreadWire aiThreadWireOf(const HighlightAiThreadRow& row)
{
    return {.id = row.id,
            .createdAt = row.createdAt,
            .updatedAt = row.updatedAt,
            .model = row.model,
            .status = row.status,
            .messagesJson = row.messagesJson,
            .isRemoved = row.isRemoved};
}

// The fields match those of a highlight note, but the kind makes it a separate type, so the two
// cannot be mixed up in a bundle's lists.
ArticleNoteWire articleNoteWireOf(const ArticleNoteRow& row)
{
    return {.id = row.id,
            .content = row.content,
            .createdAt = row.createdAt,
            .updatedAt = row.updatedAt,
            .isRemoved = row.isRemoved};
}

// Makes the columns of the highlight alone. Its notes and threads need their own inserts through
// the two functions below, with wire.id as their highlightId. A removed highlight still yields a
// full row with isRemoved set, so the removal itself is stored.
HighlightsCompanion highlightColumnsOf(const HighlightWire& wire, const QString& articleId)
{
    return HighlightsCompanion::insert(wire.id, articleId, wire.quote, wire.createdAt,
                                       {.prefix = wire.prefix,
                                        .suffix = wire.suffix,
                                        .startBlock = wire.startBlock,
                                        .startOffset = wire.startOffset,
                                        .endBlock = wire.endBlock,
                                        .endOffset = wire.endOffset,
                                        .type = wire.type,
                                        .color = wire.color,
                                        .chapterTitle = wire.chapterTitle,
                                        .percentage = wire.percentage,
                                        .updatedAt = wire.updatedAt,
                                        .origin = wire.origin,
                                        .anchorLang = wire.anchorLang,
                                        .isRemoved = wire.isRemoved});
}

// Both ids are plain strings and go by position, the note's first and then the highlight's;
// swapping them would compile.
HighlightNotesCompanion highlightNoteColumnsOf(const HighlightNoteWire& wire, const QString& highlightId)
{
    return HighlightNotesCompanion::insert(wire.id, highlightId, wire.content, wire.createdAt,
                                           {.updatedAt = wire.updatedAt, .isRemoved = wire.isRemoved});
}

// The positional order differs from that of the notes: createdAt comes before the text here.
HighlightAiThreadsCompanion aiThreadColumnsOf(const AiThreadWire& wire, const QString& highlightId)
{
    return HighlightAiThreadsCompanion::insert(wire.id, highlightId, wire.createdAt, wire.messagesJson,
                                               {.updatedAt = wire.updatedAt,
                                                .model = wire.model,
                                                .status = wire.status,
                                                .isRemoved = wire.isRemoved});
}

// The parent here is the article, not a highlight, so the second argument has to be the bundle's
// articleId.
ArticleNotesCompanion articleNoteColumnsOf(const ArticleNoteWire& wire, const QString& articleId)
{
    return ArticleNotesCompanion::insert(wire.id, articleId, wire.content, wire.createdAt,
                                         {.updatedAt = wire.updatedAt, .isRemoved = wire.isRemoved});
}
