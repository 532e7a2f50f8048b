/*
 * Keeps an article's translation on disk, turning a TranslationMeta into JSON and back and writing
 * the Chinese text beside it. The coroutines hand their work to the blocking functions through
 * runInBackground; a load goes from bytes to parsed JSON to fromJson, a save from toJson to text
 * to file. No state is held between calls, so the caller carries the meta from a load to the next
 * save, which rewrites the file whole. Reading is lenient and ends in no meta when the file is
 * bad, while errors in writing are not caught here.
 */
#include "app/features/reader/translation/translation_store.h"

#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/utf8.h"
#include "app/features/reader/page/reader_files.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"Reader"_s;

// A number truncated toward zero and held to the range of int; anything else gives `fallback`.
int integerOr(const nlohmann::json& object, const char* key, int fallback)
{
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return fallback;
    // Unsigned comes first because is_number_integer() is also true for unsigned values, and one
    // above the int64 range would turn negative in the signed branch. Here 3000000000 gives
    // 2147483647.
    if (it->is_number_unsigned())
        return int(std::min<std::uint64_t>(it->get<std::uint64_t>(), std::uint64_t(highest)));
    if (it->is_number_integer())
        return int(std::clamp<std::int64_t>(it->get<std::int64_t>(), lowest, highest));
    // The clamp comes before the cast, since converting a double outside the range of int is
    // undefined. 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
    return int(std::clamp(std::trunc(it->get<double>()), double(lowest), double(highest)));
}

// The text of a text key: absent and null give the default; any other kind makes the file no meta.
bool readText(const nlohmann::json& object, const char* key, QString& into)
{
    const auto it = object.find(key);
    // `into` is left untouched, so the field keeps what the caller's default meta holds: a missing
    // "preferredMode" stays "original".
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    into = QString::fromStdString(it->get<std::string>());
    return true;
}

} // namespace

TranslationMeta TranslationMeta::copyWith(const TranslationMetaChanges& changes) const
{
    TranslationMeta copy = *this;
    if (changes.language)
        copy.language = *changes.language;
    if (changes.preferredMode)
        copy.preferredMode = *changes.preferredMode;
    if (changes.srcHash)
        copy.srcHash = *changes.srcHash;
    if (changes.model)
        copy.model = *changes.model;
    if (changes.translatedTitle)
        copy.translatedTitle = *changes.translatedTitle;
    // The map is replaced, not merged: a caller adding one block must pass the old blocks along
    // with it. An empty map that is set clears the cache, while an unset one keeps it.
    if (changes.blocks)
        copy.blocks = *changes.blocks;
    return copy;
}

nlohmann::ordered_json TranslationMeta::toJson() const
{
    nlohmann::ordered_json blockJson = nlohmann::ordered_json::object();
    for (auto it = blocks.cbegin(); it != blocks.cend(); ++it)
        blockJson[utf8(it.key())] = utf8(it.value());
    // ordered_json writes keys in the order they are first assigned, so the order of these lines
    // is the order in the file.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["v"] = v;
    json["language"] = utf8(language);
    json["preferredMode"] = utf8(preferredMode);
    json["srcHash"] = utf8(srcHash);
    json["model"] = utf8(model);
    json["promptVer"] = promptVer;
    json["translatedTitle"] = utf8(translatedTitle);
    json["blocks"] = std::move(blockJson);
    return json;
}

std::optional<TranslationMeta> TranslationMeta::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    TranslationMeta meta;
    meta.v = integerOr(json, "v", 1);
    meta.promptVer = integerOr(json, "promptVer", 1);
    if (!readText(json, "language", meta.language) || !readText(json, "preferredMode", meta.preferredMode) ||
        !readText(json, "srcHash", meta.srcHash) || !readText(json, "model", meta.model) ||
        !readText(json, "translatedTitle", meta.translatedTitle))
        return std::nullopt;
    const auto blocks = json.find("blocks");
    // Blocks of another kind, such as an array, leave the map empty but do not reject the meta,
    // unlike a text key of the wrong kind.
    if (blocks != json.end() && blocks->is_object()) {
        for (auto it = blocks->begin(); it != blocks->end(); ++it) {
            // A string is taken with get, as dump() would add quotes and escapes. Other kinds use
            // their JSON text: 5 becomes "5" and null becomes "null".
            const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
            meta.blocks.insert(QString::fromStdString(it.key()), QString::fromStdString(text));
        }
    }
    return meta;
}

QString TranslationStore::zhPath(const QString& articleFolder)
{
    return QDir(articleFolder).filePath(kZhFileName);
}

QString TranslationStore::metaPath(const QString& articleFolder)
{
    return QDir(articleFolder).filePath(kMetaFileName);
}

std::optional<TranslationMeta> TranslationStore::loadBlocking(const QString& articleFolder)
{
    const QString path = metaPath(articleFolder);
    // exists() follows links and is false for a dangling one, so the isSymLink() test sends such a
    // link on to the read instead of passing it off as an absent file.
    const QFileInfo file(path);
    // An article never translated has no meta: nothing to report.
    if (!file.exists() && !file.isSymLink())
        return std::nullopt;
    try {
        const QByteArray bytes = readReaderFile(path);
        // The final false turns parse exceptions off: malformed JSON comes back as a discarded
        // value and ends in no meta without a log entry, unlike a failed read, which reaches the
        // catch.
        const nlohmann::json json = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
        if (json.is_discarded())
            return std::nullopt;
        return TranslationMeta::fromJson(json);
    } catch (const std::exception&) {
        // An unreadable file is no meta; the translation is made again.
        logCaught(kTag, u"translation meta unreadable: "_s + path);
        return std::nullopt;
    }
}

void TranslationStore::saveBlocking(const QString& articleFolder, const TranslationMeta& meta)
{
    const std::string text = meta.toJson().dump();
    writeReaderFile(metaPath(articleFolder), QByteArray::fromStdString(text));
}

void TranslationStore::writeZhBlocking(const QString& articleFolder, const QString& text)
{
    writeReaderFile(zhPath(articleFolder), text.toUtf8());
}

bool TranslationStore::zhExistsBlocking(const QString& articleFolder)
{
    // A link is never read through, so it is no translation.
    const QFileInfo info(zhPath(articleFolder));
    // isFile() alone would be true for a link to a regular file. A folder of this name does not
    // count either.
    return info.isFile() && !info.isSymLink();
}

QCoro::Task<std::optional<TranslationMeta>> TranslationStore::load(QString articleFolder)
{
    QCoro::Task<std::optional<TranslationMeta>> loading =
        runInBackground([articleFolder] { return loadBlocking(articleFolder); });
    std::optional<TranslationMeta> meta = co_await std::move(loading);
    co_return meta;
}

QCoro::Task<> TranslationStore::save(QString articleFolder, TranslationMeta meta)
{
    // The lambda owns copies of the folder and the meta, so the background work does not refer to
    // this coroutine's frame.
    QCoro::Task<> saving = runInBackground([articleFolder, meta] { saveBlocking(articleFolder, meta); });
    co_await std::move(saving);
}

QCoro::Task<> TranslationStore::writeZh(QString articleFolder, QString text)
{
    QCoro::Task<> writing = runInBackground([articleFolder, text] { writeZhBlocking(articleFolder, text); });
    co_await std::move(writing);
}

QCoro::Task<bool> TranslationStore::zhExists(QString articleFolder)
{
    QCoro::Task<bool> testing = runInBackground([articleFolder] { return zhExistsBlocking(articleFolder); });
    const bool exists = co_await std::move(testing);
    co_return exists;
}

QCoro::Task<> TranslationStore::savePreferredMode(QString articleFolder, TranslationMeta meta, bool zh)
{
    // Only the mode changes; the rest is written as given. `meta` must therefore be current, or
    // blocks saved since it was loaded are overwritten.
    TranslationMeta changed =
        meta.copyWith({.preferredMode = zh ? TranslationMeta::kModeZh : TranslationMeta::kModeOriginal});
    co_await save(std::move(articleFolder), std::move(changed));
}
