/*
 * Reads an export, ZIP or plain JSON, into rows ready to be stored, but stores nothing itself.
 * readBackup() picks the kind, indexes a ZIP's entries by article id and streams the document
 * through one sink per list; the sinks call parseArticle(), parseCollection() and
 * parseReadingSession(). A ReadFailure costs one element and leaves a warning, while other errors
 * end the whole read. Bodies and pictures of a ZIP stay entry names here; restoredContent() later
 * inflates one body at a time.
 */
#include "app/features/export/backup_restore/backup_reader.h"

#include "account/src/models/date_time_text.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/export/backup_restore/backup_archive.h"
#include "app/features/export/backup_restore/backup_json_stream.h"
#include "app/features/library/article_source.h"
#include "app/features/library/collections/collection_cover_codec.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace backup_reader {

namespace {

using backup_json_stream::ElementSink;

const QString kArticlePrefix = u"articles/article_"_s;
const QString kContentSuffix = u"/content.md"_s;
// Files up to this version share one reading path; fields an older one lacks take their fallbacks.
constexpr int kNewestVersion = 2;

// An explicit null counts as absent, so callers need to handle only "a value" and "none".
const Json* backupValue(const Json& object, const char* key)
{
    const Json* value = jsonField(object, key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

// Thrown inside a list element, this drops the whole element: one highlight with a wrong type
// costs its article, not just the highlight.
[[noreturn]] void failWrongType(const char* key, const QString& expected)
{
    throw ReadFailure(u"字段 %1 应为%2"_s.arg(QString::fromLatin1(key), expected));
}

// Only an absent or null value gives the fallback; an empty text is kept as it is, and another
// type throws.
QString backupText(const Json& object, const char* key, const QString& fallback)
{
    const Json* value = backupValue(object, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        failWrongType(key, u"文本"_s);
    return QString::fromStdString(value->get<std::string>());
}

// Keeps "not stated" (nullopt) apart from "stated as empty" (an empty string).
std::optional<QString> backupOptionalText(const Json& object, const char* key)
{
    if (!backupValue(object, key))
        return std::nullopt;
    return backupText(object, key, {});
}

// A number that fits a 64-bit column, truncated; 1e300 does not.
qint64 integerOfNumber(const Json& value, const char* key)
{
    if (value.is_number_integer()) {
        // is_number_integer() also holds for unsigned values. Without this test
        // 9223372036854775808 would wrap to a negative number.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            failWrongType(key, u"不超出范围的数字"_s);
        return value.get<qint64>();
    }
    // The range is tested before the cast, because converting a double outside qint64 is
    // undefined. -2^63 itself still fits. The fraction is cut towards zero: 12.9 gives 12 and
    // -12.9 gives -12.
    const double number = value.get<double>();
    // 2^63 is the first double past the column's range.
    if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
        failWrongType(key, u"不超出范围的数字"_s);
    return qint64(std::trunc(number));
}

qint64 integerOr(const Json& object, const char* key, qint64 fallback)
{
    const Json* value = backupValue(object, key);
    if (!value)
        return fallback;
    if (!value->is_number())
        failWrongType(key, u"数字"_s);
    return integerOfNumber(*value, key);
}

double realOr(const Json& object, const char* key, double fallback)
{
    const Json* value = backupValue(object, key);
    if (!value)
        return fallback;
    if (!value->is_number())
        failWrongType(key, u"数字"_s);
    return value->get<double>();
}

// The elements that are objects of a list; null or absent gives none.
std::vector<const Json*> objectList(const Json& object, const char* key)
{
    // The pointers lead into `object` and are valid only while it stays unchanged.
    std::vector<const Json*> objects;
    const Json* value = backupValue(object, key);
    if (!value)
        return objects;
    // A value of the wrong kind throws, while a single element of the wrong kind is passed over
    // below.
    if (!value->is_array())
        failWrongType(key, u"列表"_s);
    for (const Json& element : *value) {
        if (element.is_object())
            objects.push_back(&element);
    }
    return objects;
}

std::optional<qint64> timeOf(const Json& object, const char* key)
{
    return isoToMs(jsonField(object, key));
}

// The record's own id; an older backup carries none, and the record gets one derived from what
// identifies it (see derivedRecordId), noted in `derived`.
QString idOr(const Json& object, const QString& prefix, const QStringList& facts, QSet<QString>& derived)
{
    // An empty id counts as missing; an id that is not text throws.
    if (QString own = backupText(object, "id", {}); !own.isEmpty())
        return own;
    const QString id = derivedRecordId(prefix, facts, derived);
    // Added before the next record is read, since the next derivation takes this set of ids
    // already given out.
    derived.insert(id);
    return id;
}

// A missing time becomes an empty fact, not the fallback time. That fallback can be the moment of
// the import, and an id derived from it would differ on each import of the same backup.
QString timeFact(const std::optional<qint64>& ms)
{
    return ms ? QString::number(*ms) : QString();
}

// Accepts true, 1 and a float that truncates to 1, such as 1.5. Anything else, the text "1" and
// the number 2 included, means not starred and raises no error.
bool starredOf(const Json* value)
{
    if (value == nullptr)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_integer())
        return value->get<qint64>() == 1;
    if (value->is_number_float())
        return std::trunc(value->get<double>()) == 1.0;
    return false;
}

HighlightNoteRow readThought(const Json& object, const QString& highlightId, qint64 savedAt,
                             QSet<QString>& derived)
{
    const std::optional<qint64> createdAt = timeOf(object, "createdAt");
    HighlightNoteRow note;
    note.highlightId = highlightId;
    note.content = backupText(object, "content", {});
    // The content must be read before this line, as it is one of the facts the id is derived from.
    note.id = idOr(object, u"note-"_s, {highlightId, note.content, timeFact(createdAt)}, derived);
    note.createdAt = createdAt.value_or(savedAt);
    note.updatedAt = timeOf(object, "updatedAt");
    return note;
}

// Takes numbers only. A thread's time given as text throws, where timeOf() would parse it.
std::optional<qint64> threadTime(const Json& object, const char* key)
{
    const Json* value = backupValue(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        failWrongType(key, u"数字"_s);
    return integerOfNumber(*value, key);
}

HighlightAiThreadRow readThread(const Json& object, const QString& highlightId, qint64 savedAt,
                                QSet<QString>& derived)
{
    const std::optional<qint64> createdAt = threadTime(object, "createdAt");
    HighlightAiThreadRow thread;
    thread.highlightId = highlightId;
    thread.createdAt = createdAt.value_or(savedAt);
    thread.updatedAt = threadTime(object, "updatedAt");
    thread.model = backupOptionalText(object, "model");
    thread.status = backupText(object, "status", u"complete"_s);
    const Json* messages = jsonField(object, "messages");
    // A "messages" list wins and is stored as compact JSON text. If it is absent or no list, the
    // ready-made text in "messagesJson" is used, and "[]" when there is none.
    if (messages && messages->is_array())
        thread.messagesJson =
            QString::fromStdString(messages->dump(-1, ' ', false, Json::error_handler_t::replace));
    else
        thread.messagesJson = backupText(object, "messagesJson", u"[]"_s);
    // Derived last, because the messages text set above is one of its facts.
    thread.id = idOr(object, u"ait-"_s, {highlightId, timeFact(createdAt), thread.messagesJson}, derived);
    return thread;
}

// Needs payload.row.id to be set: it links the highlight to its article and goes into a derived
// id.
void readHighlight(const Json& object, qint64 savedAt, ArticleImportPayload& payload, QSet<QString>& derived)
{
    const std::optional<qint64> createdAt = timeOf(object, "createdAt");
    HighlightRow highlight;
    highlight.articleId = payload.row.id;
    highlight.quote = backupText(object, "quote", {});
    highlight.prefix = backupText(object, "prefix", {});
    highlight.suffix = backupText(object, "suffix", {});
    highlight.startBlock = integerOr(object, "startBlock", 0);
    highlight.startOffset = integerOr(object, "startOffset", 0);
    highlight.endBlock = integerOr(object, "endBlock", 0);
    highlight.endOffset = integerOr(object, "endOffset", 0);
    highlight.type = backupText(object, "type", u"straight"_s);
    highlight.color = backupText(object, "color", u"red"_s);
    highlight.origin = backupText(object, "origin", u"manual"_s);
    highlight.anchorLang = backupText(object, "anchorLang", u"orig"_s);
    highlight.percentage = realOr(object, "percentage", 0.0);
    highlight.createdAt = createdAt.value_or(savedAt);
    highlight.updatedAt = timeOf(object, "updatedAt");
    // The same quote can occur several times in one article, so the block and offset positions are
    // among the facts that tell highlights apart.
    highlight.id = idOr(object, u"hl-"_s,
                        {payload.row.id, highlight.quote, QString::number(highlight.startBlock),
                         QString::number(highlight.startOffset), QString::number(highlight.endBlock),
                         QString::number(highlight.endOffset), timeFact(createdAt)},
                        derived);
    // Notes and threads refer to highlight.id, so they are read after it is settled and before the
    // highlight is moved away.
    for (const Json* note : objectList(object, "notes"))
        payload.highlightNotes.append(readThought(*note, highlight.id, savedAt, derived));
    for (const Json* thread : objectList(object, "aiThreads"))
        payload.aiThreads.append(readThread(*thread, highlight.id, savedAt, derived));
    payload.highlights.append(std::move(highlight));
}

// The exact bytes of a body that is not valid UTF-8, which the text keys can only show mangled.
std::optional<QByteArray> exactContent(const Json& article)
{
    const std::optional<QString> encoded = backupOptionalText(article, "contentBase64");
    if (!encoded)
        return std::nullopt;
    // toLatin1() turns characters outside Latin-1 into "?", which is no Base64 character, so the
    // strict option refuses them as well. An empty text decodes to an empty body that still counts
    // as present.
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw ReadFailure(u"字段 contentBase64 不是有效的 Base64"_s);
    return std::move(*decoded);
}

// The reader's translation files of an article, when the backup carries them.
void readTranslation(const Json& article, ArticleImportPayload& payload)
{
    const Json* translation = backupValue(article, "translation");
    if (!translation)
        return;
    if (!translation->is_object())
        failWrongType("translation", u"对象"_s);
    // Set before "meta" is looked at, so a translated text without metadata is kept.
    payload.translationZh = backupOptionalText(*translation, "contentZh");
    const Json* meta = backupValue(*translation, "meta");
    if (!meta)
        return;
    if (!meta->is_object())
        failWrongType("meta", u"对象"_s);
    // Kept as compact JSON bytes; nothing in it is interpreted here.
    payload.translationMeta =
        QByteArray::fromStdString(meta->dump(-1, ' ', false, Json::error_handler_t::replace));
}

// There is no fallback for an id. A wrong type, an empty value and a forbidden character each get
// a message of their own, in that order.
QString requiredId(const Json& object, const QString& missing)
{
    const Json* value = backupValue(object, "id");
    if (value && !value->is_string())
        failWrongType("id", u"文本"_s);
    const QString id = value ? QString::fromStdString(value->get<std::string>()) : QString();
    if (id.isEmpty())
        throw ReadFailure(missing);
    if (!AppStoragePaths::isSafeArticleId(id))
        throw ReadFailure(u"id 含有不允许的字符"_s);
    return id;
}

// A cover in the portable form that stays inside one article's folder, or "no cover".
std::optional<QString> safeCover(const std::optional<QString>& portable)
{
    if (!portable || *portable == CollectionCoverCodec::kNoCover)
        return portable;
    const QString& path = *portable;
    // Given an allowed id "a1", "a1/images/x.png" passes. "/a1/x.png" is absolute, "x.png" names
    // no folder and "a1/../b/x.png" climbs out, so these three give no cover at all.
    if (path.startsWith(u'/') || !path.contains(u'/') || CollectionCoverCodec::hasParentSegment(path) ||
        !AppStoragePaths::isSafeArticleId(path.section(u'/', 0, 0)))
        return std::nullopt;
    return portable;
}

// "articles" of a collection, else "items"; as members through their article ids.
QList<CollectionItemWire> collectionMembers(const Json& object)
{
    // "items" is looked at only when "articles" is absent or null; an "articles" of another type
    // leads straight to "articleIds" below.
    const Json* list = backupValue(object, "articles");
    if (!list)
        list = backupValue(object, "items");
    QList<CollectionItemWire> members;
    if (list && list->is_array()) {
        for (const Json& element : *list) {
            if (!element.is_object())
                continue;
            const Json* articleId = backupValue(element, "articleId");
            const QString id = articleId ? jsonText(*articleId) : QString();
            if (id.isEmpty())
                continue;
            // A member without a time gets 0. A time that is not a number throws and drops the
            // whole collection.
            members.append({id, integerOr(element, "addedAt", 0)});
        }
        // Even an empty list settles the matter: "articleIds" is not consulted after it.
        return members;
    }
    const Json* ids = backupValue(object, "articleIds");
    if (ids && ids->is_array()) {
        for (const Json& element : *ids) {
            const QString id = element.is_null() ? QString() : jsonText(element);
            if (!id.isEmpty())
                members.append({id, 0});
        }
    }
    return members;
}

// The bytes of a JSON file or of an archive entry streamed through the reader; an empty file or
// entry is broken JSON.
Json readDocument(const backup_json_stream::ReadChunk& input, const std::map<std::string, ElementSink>& lists,
                  const ImportLimits& limits)
{
    return backup_json_stream::read(input, lists, limits.maxArticleDataBytes);
}

Json readZipMetadata(const BackupArchive& archive, const std::map<std::string, ElementSink>& lists,
                     const ImportLimits& limits)
{
    // file() knows neither folders nor links, so a metadata.json stored as a link counts as
    // missing.
    const BackupArchive::Entry* entry = archive.file(u"metadata.json"_s);
    if (!entry)
        throw ImportUnsupportedFormat(u"ZIP 内缺少 metadata.json，不是Lumora的归档包"_s);
    // Read as it inflates: only one article's worth of it is ever held.
    const std::unique_ptr<BackupArchive::EntryReader> reader = archive.open(*entry, INT64_MAX);
    // The entry is opened without a practical limit on its total size; the cap per element inside
    // readDocument() is what bounds memory.
    Json document;
    try {
        document = readDocument([&reader](char* buffer, qint64 size) { return reader->read(buffer, size); },
                                lists, limits);
    } catch (const Json::exception& error) {
        // Only parser errors are rewritten. Errors raised by the archive reader, the caps or the
        // nesting limit keep their own text.
        throw UserFacingError(BackupArchive::unreadableMessage(),
                              u"metadata.json: "_s + QString::fromUtf8(error.what()));
    }
    // A document without "articles" is accepted from an archive, while readJsonFile() refuses it.
    if (!document.is_object())
        throw ImportUnsupportedFormat(u"metadata.json 结构异常"_s);
    return document;
}

Json readJsonFile(const QString& path, const std::map<std::string, ElementSink>& lists,
                  const ImportLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserFacingError(u"无法读取备份文件"_s, u"cannot open "_s + path + u": "_s + file.errorString());
    Json document;
    try {
        document = readDocument(
            [&file, &path](char* buffer, qint64 size) {
                const qint64 got = file.read(buffer, size);
                // ChunkBuffer takes any count of 0 or less as the end of input, so a disk error
                // has to be thrown here or it would pass for a shortened file.
                if (got < 0)
                    throw UserFacingError(u"无法读取备份文件"_s,
                                          u"cannot read "_s + path + u": "_s + file.errorString());
                return got;
            },
            lists, limits);
    } catch (const Json::exception&) {
        throw ImportUnsupportedFormat(u"JSON 解析失败，文件可能已损坏"_s);
    }
    // A streamed list leaves an empty array behind, so this still tells a file with "articles"
    // from one without. The articles have already been through their sink by this point.
    const Json* articles = document.is_object() ? jsonField(document, "articles") : nullptr;
    if (articles == nullptr || articles->is_null())
        throw ImportUnsupportedFormat(u"不是Lumora的备份文件（缺少 articles 数据）"_s);
    return document;
}

int versionOf(const Json& document)
{
    const Json* value = backupValue(document, "version");
    // A document that states no version is taken as version 1.
    if (!value)
        return 1;
    if (!value->is_number())
        throw UserFacingError(u"备份文件的版本号无法识别"_s, u"version is not a number"_s);
    // The fraction is dropped first: 2.9 counts as 2 and is read, 3.0 is refused.
    const double version = std::trunc(value->get<double>());
    if (version > kNewestVersion) {
        // An integer is shown exactly as written. A float is limited to 1e15 before the cast, so a
        // version of 1e300 is shown as 1000000000000000 and does not overflow.
        const QString shown = value->is_number_integer() ? QString::fromStdString(value->dump())
                                                         : QString::number(qint64(std::min(version, 1e15)));
        throw ImportUnsupportedFormat(u"备份格式 v"_s + shown + u" 比当前 App 支持的更新，请先升级 App"_s);
    }
    // The upper end was checked above; the lower bound keeps a value such as -1e300 inside the
    // range of int.
    return int(std::max(version, -1e9));
}

[[noreturn]] void refuseInflating(const QString& what, qint64 cap, const QString& entry)
{
    throw UserFacingError(what.arg(importCapText(cap)), u"archive entries past their cap at "_s + entry);
}

// Names only: a body is inflated when its article is restored, one at a time, and a picture is
// written straight to its file. What the bodies claim must stay under their caps, alone and
// together, and what the pictures claim under theirs together; each entry is held to its claim
// when read. So a small archive that would inflate without end is refused here, before anything
// is read.
ArchiveIndex indexZipEntries(const BackupArchive& archive, const ImportLimits& limits)
{
    ArchiveIndex index;
    quint64 claimedText = 0;
    quint64 claimedImages = 0;
    for (const BackupArchive::Entry& entry : archive.entries()) {
        if (entry.isDirectory || entry.isLink || !entry.name.startsWith(kArticlePrefix))
            continue;
        // The prefix is 17 characters long. In "articles/article_7/content.md" the next slash is
        // at 18, so the id is the one character at 17. A slash at 17 means an empty id and -1
        // means no folder; both are passed over.
        const qsizetype slash = entry.name.indexOf(u'/', kArticlePrefix.size());
        if (slash <= kArticlePrefix.size())
            continue;
        const QString id = entry.name.mid(kArticlePrefix.size(), slash - kArticlePrefix.size());
        const quint64 claimed = archive.claimedSize(entry);
        if (entry.name.endsWith(kContentSuffix)) {
            if (claimed > quint64(limits.maxTextEntryBytes))
                refuseInflating(u"备份中有一篇正文解压后超过 %1 上限，无法导入"_s, limits.maxTextEntryBytes,
                                entry.name);
            // Each claim is under its own cap before it is added, and the sum is tested after
            // every step, so it cannot wrap around.
            claimedText += claimed;
            if (claimedText > quint64(limits.maxTotalTextBytes))
                refuseInflating(u"备份中的正文合计超过 %1 上限，无法导入"_s, limits.maxTotalTextBytes,
                                entry.name);
            // The index creates the article's record on first use, so an article with pictures but
            // no body is listed as well, with an empty contentEntry. A later body entry for the
            // same id replaces the name.
            index[id].contentEntry = entry.name;
        } else if (entry.name.indexOf(u"/images/"_s) >= 0) {
            // One picture past its cap fails only its article, when it is restored.
            claimedImages += std::min(claimed, quint64(limits.maxImageBytes));
            // A claim above the cap for one picture was counted as that cap: with a cap of 20,
            // claims of 5 and 500 add 25.
            if (claimedImages > quint64(limits.maxTotalImageBytes))
                refuseInflating(u"备份中的图片合计超过 %1 上限，无法导入"_s, limits.maxTotalImageBytes,
                                entry.name);
            index[id].imageEntries.append(entry.name);
        }
    }
    return index;
}

// Each element of a top-level list as it is read: objects to `parse`, the rest skipped, an entry
// that fails to read a warning.
ElementSink elementReader(const QString& warningPrefix, QStringList& warnings,
                          std::function<void(const Json&)> parse)
{
    // `warnings` is held by reference and must outlive the sink. Only ReadFailure is caught here;
    // anything else leaves through the parser and stops the import.
    return [warningPrefix, &warnings, parse = std::move(parse)](Json&& element) {
        if (!element.is_object())
            return;
        try {
            parse(element);
        } catch (const ReadFailure& failure) {
            warnings.append(warningPrefix + failure.text());
        }
    };
}

} // namespace

bool looksLikeZip(const QString& path)
{
    // The file's name decides first, in any letter case; only a file with neither ending is
    // opened.
    const QString lower = path.toLower();
    if (lower.endsWith(u".zip"_s))
        return true;
    if (lower.endsWith(u".json"_s))
        return false;
    QFile file(path);
    // A file that cannot be opened counts as JSON, and readJsonFile() then reports the failure to
    // open it.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head.size() == 4 && head.startsWith("PK");
}

QString stripContentFrontmatter(const QString& text)
{
    if (!text.startsWith(u"---"_s))
        return text;
    // In "---\ntitle: A\n---\n\nBody" the closing marker is found at 12, the skip over line breaks
    // starts at 16, and the text from 18, "Body", is returned.
    const qsizetype end = text.indexOf(u"\n---"_s, 3);
    // Without "title:" between the markers, a text that merely opens with a horizontal rule is
    // returned unchanged.
    if (end < 0 || !QStringView(text).mid(3, end - 3).contains(u"title:"_s))
        return text;
    qsizetype body = end + 4;
    while (body < text.size() && text[body] == u'\n')
        ++body;
    return text.mid(body);
}

QString archiveBody(const QString& contentMd)
{
    QString body = stripContentFrontmatter(contentMd);
    // Removing front matter always shortens the text, so equal sizes mean there was none, and the
    // text keeps its final line break too.
    if (body.size() == contentMd.size())
        return body;
    const QString afterMatter = contentMd.mid(contentMd.indexOf(u"\n---"_s, 3) + 4);
    // Only the two line breaks after the closing marker belong to the wrapping.
    // stripContentFrontmatter() removes all of them, so a body that itself begins with blank lines
    // is cut again from the original: four breaks after the marker leave two.
    if (afterMatter.startsWith(u"\n\n"_s))
        body = afterMatter.mid(2);
    // One final line break is taken off, not all, so a body that ends in several keeps the others.
    if (body.endsWith(u'\n'))
        body.chop(1);
    return body;
}

std::optional<qint64> isoToMs(const Json* value)
{
    if (value == nullptr || value->is_null())
        return std::nullopt;
    // A number is taken as milliseconds already. Text that does not parse, and other types, count
    // as no time; only a number out of range throws.
    if (value->is_number())
        return integerOfNumber(*value, "time");
    if (!value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> time = parseIsoDateTime(text);
    if (!time)
        return std::nullopt;
    return time->toMSecsSinceEpoch();
}

QString sourceFromBackup(const Json* value)
{
    if (value && value->is_string()) {
        const QString name = QString::fromStdString(value->get<std::string>());
        // A name that ArticleSource does not know falls back to Generic, so the stored name is one
        // it recognizes.
        if (ArticleSource::fromName(name))
            return name;
    }
    return ArticleSource(ArticleSource::Generic).name();
}

ArticleImportPayload parseArticle(const Json& object, const ArchiveIndex* index, qint64 nowMs)
{
    ArticleImportPayload payload;
    ArticleRow& row = payload.row;
    // Read first, because the highlights, notes and derived ids below all refer to row.id.
    row.id = requiredId(object, u"缺少 id"_s);
    row.title = backupText(object, "title", u"无标题"_s);
    row.author = backupText(object, "author", {});
    row.source = sourceFromBackup(jsonField(object, "source"));
    row.url = backupText(object, "url", {});
    row.publishedAt = backupOptionalText(object, "publishedAt");
    // The moment of the import stands in for a missing time, and this value is in turn the
    // fallback for the creation times of highlights and notes.
    row.savedAt = timeOf(object, "savedAt").value_or(nowMs);
    row.readProgress = realOr(object, "readProgress", 0.0);
    row.starred = starredOf(jsonField(object, "starred")) ? 1 : 0;
    row.excerpt = backupText(object, "excerpt", {});
    row.coverImage = backupOptionalText(object, "coverImage");
    row.status = integerOr(object, "status", 0);
    row.lastReadAt = timeOf(object, "lastReadAt");
    row.imageStatus = integerOr(object, "imageStatus", 0);
    row.revision = integerOr(object, "revision", 0);
    row.updatedAt = backupText(object, "updatedAt", {});
    const Json* removed = jsonField(object, "isRemoved");
    // Only a real true marks the article as removed; 1 or "true" does not.
    row.isRemoved = removed && removed->is_boolean() && removed->get<bool>();
    // Set whatever the backup states, as for collections.
    row.syncStatus = u"pending"_s;
    // Read for its type even when "contentBase64" wins below, so a "content" that is not text
    // still fails the article.
    const std::optional<QString> ownContent = backupOptionalText(object, "content");

    // Ids derived for records an older backup names none for, each once in the article.
    QSet<QString> derivedIds;
    for (const Json* highlight : objectList(object, "highlights"))
        readHighlight(*highlight, row.savedAt, payload, derivedIds);
    for (const Json* note : objectList(object, "articleNotes")) {
        const std::optional<qint64> createdAt = timeOf(*note, "createdAt");
        ArticleNoteRow articleNote;
        articleNote.articleId = row.id;
        articleNote.content = backupText(*note, "content", {});
        articleNote.id =
            idOr(*note, u"anote-"_s, {row.id, articleNote.content, timeFact(createdAt)}, derivedIds);
        articleNote.createdAt = createdAt.value_or(row.savedAt);
        articleNote.updatedAt = timeOf(*note, "updatedAt");
        payload.articleNotes.append(std::move(articleNote));
    }

    const ArchiveArticleFiles* files = nullptr;
    if (index) {
        // constFind() does not create a record for an article that has no files in the archive.
        const auto found = index->constFind(row.id);
        if (found != index->cend())
            files = &found.value();
    }
    // The exact bytes win over the text, and a non-empty text wins over the bare statement that a
    // body exists. When none of the three applies, payload.content stays unset.
    if (const std::optional<QByteArray> exact = exactContent(object)) {
        payload.content = exact;
        payload.contentIsExact = true;
    } else if (ownContent && !ownContent->isEmpty()) {
        payload.content = ownContent->toUtf8();
    } else if (const Json* hasContent = jsonField(object, "hasLocalContent");
               hasContent && hasContent->is_boolean() && hasContent->get<bool>()) {
        // An empty body is still a body: the article keeps its content file.
        payload.content = QByteArray();
    }
    if (files) {
        // Recorded even when exact bytes were found; restoredContent() then leaves the entry
        // unread.
        payload.contentEntry = files->contentEntry;
        payload.imageEntries = files->imageEntries;
    }
    readTranslation(object, payload);
    return payload;
}

CollectionSyncRecord parseCollection(const Json& object, qint64 nowMs)
{
    const Json* idValue = backupValue(object, "id");
    const QString id = idValue ? jsonText(*idValue) : QString();
    // Checked by hand and not through requiredId(), which accepts text only and has another
    // message for forbidden characters.
    if (id.isEmpty())
        throw ReadFailure(u"合集缺少 id"_s);
    if (!AppStoragePaths::isSafeArticleId(id))
        throw ReadFailure(u"合集 id 含有不允许的字符"_s);
    CollectionSyncRecord record;
    CollectionRow& row = record.row;
    row.id = id;
    row.createdAt = timeOf(object, "createdAt").value_or(nowMs);
    const Json* removed = jsonField(object, "isRemoved");
    row.isRemoved = removed && removed->is_boolean() && removed->get<bool>();
    const Json* name = backupValue(object, "name");
    row.name = name ? jsonText(*name) : u"未命名合集"_s;
    const Json* description = backupValue(object, "description");
    row.description = description ? jsonText(*description) : QString();
    // Needs row.createdAt, which stands in when no time of change is given.
    row.updatedAt = timeOf(object, "updatedAt").value_or(row.createdAt);
    row.revision = integerOr(object, "revision", 0);
    row.syncStatus = u"pending"_s;
    // Read even for a removed collection, so a malformed member time fails that one too.
    const QList<CollectionItemWire> members = collectionMembers(object);
    // A removed collection carries neither members nor a cover.
    if (!row.isRemoved) {
        QSet<QString> seen;
        for (const CollectionItemWire& member : members) {
            // A repeated article keeps its first place and time. A member with a forbidden id is
            // passed over without a warning, and the collection survives.
            if (!AppStoragePaths::isSafeArticleId(member.articleId) || seen.contains(member.articleId))
                continue;
            seen.insert(member.articleId);
            record.items.append(member);
        }
        const Json* cover = backupValue(object, "coverMode");
        const QString coverText = cover ? jsonText(*cover) : QString();
        // An empty or missing cover leaves coverMode unset; the special value for "no cover"
        // passes through safeCover() unchanged.
        if (!coverText.isEmpty())
            record.coverMode = safeCover(CollectionCoverCodec::toPortable(coverText));
    }
    return record;
}

std::optional<QByteArray> restoredContent(const ArticleImportPayload& payload, const BackupArchive* archive,
                                          const ImportLimits& limits)
{
    if (archive && !payload.contentEntry.isEmpty() && !payload.contentIsExact) {
        if (const BackupArchive::Entry* entry = archive->file(payload.contentEntry)) {
            // The index added up claimed sizes only, so each entry is held to its claim to keep
            // those totals true. An entry that claims 1000 bytes fails at byte 1001, however high
            // the general limit is.
            const qint64 cap =
                qint64(std::min<quint64>(archive->claimedSize(*entry), quint64(limits.maxTextEntryBytes)));
            // Stateless makes a character cut off at the end an error; otherwise the decoder would
            // hold it back for a next call. Decoding happens when the QString is built, so
            // hasError() has an answer only after that.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(archive->read(*entry, cap));
            if (decoder.hasError())
                throw UserFacingError(BackupArchive::unreadableMessage(),
                                      entry->name + u" is not valid UTF-8"_s);
            QString body = archiveBody(text);
            // An entry that is empty once unwrapped does not count: the body from the document is
            // used, which may be empty or unset.
            if (!body.isEmpty())
                return body.toUtf8();
        }
    }
    return payload.content;
}

// The id sits under "articleId" here, so the checks of requiredId() are repeated for that key.
ReadingSessionRow parseReadingSession(const Json& object)
{
    const Json* articleId = backupValue(object, "articleId");
    if (articleId && !articleId->is_string())
        failWrongType("articleId", u"文本"_s);
    ReadingSessionRow row;
    row.articleId = articleId ? QString::fromStdString(articleId->get<std::string>()) : QString();
    if (row.articleId.isEmpty())
        throw ReadFailure(u"阅读记录缺少文章 id"_s);
    if (!AppStoragePaths::isSafeArticleId(row.articleId))
        throw ReadFailure(u"id 含有不允许的字符"_s);
    row.startedAt = integerOr(object, "startedAt", 0);
    // A session with no stated end finishes where it began; its duration is a separate field and
    // is not computed from the two times.
    row.endedAt = integerOr(object, "endedAt", row.startedAt);
    row.durationMs = integerOr(object, "durationMs", 0);
    return row;
}

BackupReading readBackup(const QString& path, qint64 nowMs, const ImportLimits& limits)
{
    BackupReading reading;
    reading.isZip = looksLikeZip(path);
    std::unique_ptr<const BackupArchive> archive;
    ArchiveIndex index;
    if (reading.isZip) {
        archive = std::make_unique<const BackupArchive>(path);
        // Done before the document is parsed, because parseArticle() looks up each article's files
        // in the finished index.
        index = indexZipEntries(*archive, limits);
    }
    // Null tells parseArticle() that there is no archive to look in.
    const ArchiveIndex* archiveIndex = reading.isZip ? &index : nullptr;
    // Kept apart from the article warnings so that the final list is grouped by kind, whatever
    // order the lists have in the file.
    QStringList collectionWarnings;
    QStringList sessionWarnings;
    // The sinks refer to `reading`, `index` and the warning lists on this stack frame, so the map
    // must not leave this function.
    const std::map<std::string, ElementSink> lists{
        {"articles", elementReader(u"跳过一条无法解析的数据："_s, reading.warnings,
                                   [&](const Json& object) {
                                       reading.payloads.append(parseArticle(object, archiveIndex, nowMs));
                                   })},
        {"collections", elementReader(u"跳过一条无法解析的合集："_s, collectionWarnings,
                                      [&](const Json& object) {
                                          reading.collections.append(parseCollection(object, nowMs));
                                      })},
        {"readingSessions", elementReader(u"跳过一条无法解析的阅读记录："_s, sessionWarnings,
                                          [&](const Json& object) {
                                              reading.readingSessions.append(parseReadingSession(object));
                                          })},
    };
    const Json document =
        reading.isZip ? readZipMetadata(*archive, lists, limits) : readJsonFile(path, lists, limits);
    // The version may come after the lists in the document, so it is tested once all is read. For
    // a newer file this throws, and the rows gathered so far go with it.
    reading.version = versionOf(document);
    // A listed member that was no list stayed in the document.
    for (const auto& [key, sink] : lists) {
        const Json* value = backupValue(document, key.c_str());
        // A list that was streamed is an empty array by now and passes; {"articles": 5} is refused
        // for the whole file.
        if (value && !value->is_array())
            throw UserFacingError(u"备份文件结构异常"_s, QString::fromStdString(key) + u" is not a list"_s);
    }
    reading.warnings.append(collectionWarnings);
    reading.warnings.append(sessionWarnings);
    return reading;
}

} // namespace backup_reader
