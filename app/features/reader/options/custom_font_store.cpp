/*
 * Keeps two things in step: font copies in one folder and a JSON list of them in the preferences.
 * An import copies the file before listing it, a deletion removes the file before its entry, and
 * both end by reading the whole list, changing it and writing it back with saveAll. Copying,
 * removing and loading files run as background work, while the list is read and written in the
 * coroutine itself. The name check in isImportedFileName guards the list as it is read and the
 * paths that resolveFile hands out.
 */
#include "app/features/reader/options/custom_font_store.h"

#include "account/src/async/background_work.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "account/src/utils/utf8.h"
#include "app/features/reader/options/custom_font_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kFontStoreTag = u"Reader"_s;

// An item of the stored list; none when it does not read (the whole list is then dropped).
std::optional<CustomFontMeta> readStoredFont(const nlohmann::json& item)
{
    if (!item.is_object())
        return std::nullopt;
    const auto fileName = item.find("fileName");
    if (fileName == item.end() || !fileName->is_string())
        return std::nullopt;
    CustomFontMeta meta;
    meta.fileName = QString::fromStdString(fileName->get<std::string>());
    meta.displayName = CustomFontStore::kDefaultDisplayName;
    // A null name counts as missing and keeps the default; a number or another type makes the item
    // unreadable.
    if (const auto name = item.find("displayName"); name != item.end() && !name->is_null()) {
        if (!name->is_string())
            return std::nullopt;
        meta.displayName = QString::fromStdString(name->get<std::string>());
    }
    // The fallback is midnight in local time, not UTC, so it may differ from zero milliseconds
    // since the epoch.
    meta.importedAt = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
    if (const auto at = item.find("importedAt"); at != item.end() && !at->is_null()) {
        if (!at->is_string())
            return std::nullopt;
        const QDateTime parsed =
            QDateTime::fromString(QString::fromStdString(at->get<std::string>()), Qt::ISODate);
        // Text that parses to no date keeps the fallback and does not cost the item; a time with a
        // zone is converted to local time.
        if (parsed.isValid())
            meta.importedAt = parsed.toLocalTime();
    }
    return meta;
}

nlohmann::json storedFont(const CustomFontMeta& meta)
{
    // Local time without a zone designator.
    const QDateTime local = meta.importedAt.toLocalTime();
    // Joined by hand because Qt::ISODate leaves out the milliseconds: nine seconds and 45 ms end
    // in "09.045", which readStoredFont parses again.
    const QString at = local.date().toString(Qt::ISODate) + u'T' + local.time().toString(u"HH:mm:ss.zzz"_s);
    return nlohmann::json{
        {"fileName", utf8(meta.fileName)}, {"displayName", utf8(meta.displayName)}, {"importedAt", utf8(at)}};
}

// Copies `source` into `folder` under the first free name from `micros` on, counting up by one
// microsecond: two imports within the same microsecond must not meet. Runs off the UI thread.
QString copyFontInto(const QString& source, const QString& folder, quint64 micros, const QString& extension)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the custom fonts folder");
    // Tested ahead of the loop so that a missing source or a folder gets its own error.
    if (!QFileInfo(source).isFile())
        throw std::runtime_error("the picked font file is not there");
    // With micros 36 and "ttf" the first name is "10.ttf"; if that exists, the next is "11.ttf".
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString name =
            CustomFontStore::toBase36(micros + static_cast<quint64>(attempt)) + u'.' + extension;
        const QString target = QDir(folder).filePath(name);
        if (QFileInfo::exists(target))
            continue;
        QFile file(source);
        // QFile::copy does not overwrite, so an import never replaces a file already in the
        // folder.
        if (!file.copy(target))
            throw std::runtime_error("copying the font failed: " + file.errorString().toStdString());
        return name;
    }
    throw std::runtime_error("no free name for the font in its folder");
}

} // namespace

// The extension comes without its dot, which the message supplies; a file without a suffix leaves
// the text ending in that dot.
CustomFontFormatError::CustomFontFormatError(const QString& extension)
    : UserFacingError(u"不支持的字体格式：."_s + extension)
{}

const QStringList& CustomFontStore::acceptedExtensions()
{
    static const QStringList extensions = {u"ttf"_s, u"otf"_s, u"woff"_s, u"woff2"_s};
    return extensions;
}

// The pattern has no room for a slash, a backslash or a second dot, so "../a.ttf" fails, as does
// "A1.ttf" for its capital. Its extensions must match acceptedExtensions, or an import would
// produce files that list() leaves out.
bool CustomFontStore::isImportedFileName(const QString& fileName)
{
    static const QRegularExpression form(u"^[0-9a-z]+\\.(ttf|otf|woff|woff2)$"_s);
    return form.match(fileName).hasMatch();
}

QString CustomFontStore::toBase36(quint64 value)
{
    // QString::number gives lower-case digits, which isImportedFileName requires: 35 becomes "z"
    // and 36 becomes "10".
    return QString::number(value, 36);
}

QString CustomFontStore::previewFamilyOf(const QString& fileName)
{
    // Built from the file name, not the display name, so two fonts shown under the same name still
    // have separate families.
    return kPreviewFamilyPrefix + fileName;
}

CustomFontStore::CustomFontStore(QString directory, Preferences& preferences, Clock& clock, QObject* parent)
    : QObject(parent)
    , directory_(std::move(directory))
    , preferences_(preferences)
    , clock_(clock)
{}

QCoro::Task<QList<CustomFontMeta>> CustomFontStore::list() const
{
    QList<CustomFontMeta> fonts;
    const QString text = preferences_.getString(kListKey).value_or(QString());
    if (text.trimmed().isEmpty())
        co_return fonts;
    // With exceptions switched off, malformed text gives a discarded value, which the array test
    // below catches.
    const nlohmann::json stored = nlohmann::json::parse(utf8(text), nullptr, false);
    if (!stored.is_array()) {
        UnifiedLog::warn(kFontStoreTag, u"custom font list unreadable, read as empty"_s);
        co_return fonts;
    }
    for (const nlohmann::json& item : stored) {
        const std::optional<CustomFontMeta> meta = readStoredFont(item);
        if (!meta) {
            UnifiedLog::warn(kFontStoreTag, u"custom font list has a bad item, read as empty"_s);
            // Returns a new list because `fonts` may already hold the items before the bad one.
            co_return QList<CustomFontMeta>();
        }
        // Imports and deletions write back what is returned here, so a skipped entry leaves the
        // preferences with the next of them.
        if (!isImportedFileName(meta->fileName)) {
            UnifiedLog::warn(kFontStoreTag, u"custom font list names a file outside its form, left out"_s);
            continue;
        }
        fonts.append(*meta);
    }
    co_return fonts;
}

QCoro::Task<CustomFontMeta> CustomFontStore::importFont(QString sourcePath)
{
    const QFileInfo source(sourcePath);
    // For "novel.v2.TTF" the suffix is "ttf" and the display name taken below is "novel.v2".
    const QString extension = source.suffix().toLower();
    if (!acceptedExtensions().contains(extension))
        throw CustomFontFormatError(extension);

    const QDateTime now = clock_.now();
    // The clock is read in milliseconds, so the last three digits are zero. The thousand attempts
    // of copyFontInto fill just that gap: 5 ms gives 5000 to 5999.
    const quint64 micros = static_cast<quint64>(now.toMSecsSinceEpoch()) * 1000u;
    const QString folder = directory_;
    // Captures by value, since the work runs on another thread and must not reach into the store
    // or this coroutine.
    QCoro::Task<QString> copying = runInBackground([sourcePath, folder, micros, extension] {
        return copyFontInto(sourcePath, folder, micros, extension);
    });
    const QString fileName = co_await boundTo(this, std::move(copying));

    CustomFontMeta meta{.fileName = fileName, .displayName = source.completeBaseName(), .importedAt = now};
    // From here the copy exists, so a failure to read or save the list has to remove it. A handler
    // cannot contain co_await, which is why the removal runs directly.
    try {
        QCoro::Task<QList<CustomFontMeta>> reading = list();
        QList<CustomFontMeta> fonts = co_await std::move(reading);
        fonts.prepend(meta);
        saveAll(fonts);
    } catch (...) {
        // The copy no entry names would stay behind for good.
        QFile::remove(QDir(folder).filePath(fileName));
        throw;
    }
    co_return meta;
}

QCoro::Task<> CustomFontStore::deleteFont(QString fileName)
{
    // A well-formed name whose file is already gone skips both branches, and its entry is still
    // cleared below.
    if (const std::optional<QString> path = resolveFile(fileName)) {
        const QString target = *path;
        QCoro::Task<bool> removing = runInBackground([target] { return QFile::remove(target); });
        const bool removed = co_await boundTo(this, std::move(removing));
        // A failed removal is only logged: the entry goes all the same, and the file stays in the
        // folder unlisted.
        if (!removed)
            UnifiedLog::warn(kFontStoreTag, u"custom font file could not be removed: "_s + fileName);
    } else if (!isImportedFileName(fileName)) {
        UnifiedLog::warn(kFontStoreTag, u"custom font delete refused for a name outside its form"_s);
    }
    QCoro::Task<QList<CustomFontMeta>> reading = list();
    QList<CustomFontMeta> fonts = co_await std::move(reading);
    // Drops each entry with this name, duplicates included; the list is saved even when none
    // matched.
    fonts.removeIf([&fileName](const CustomFontMeta& meta) { return meta.fileName == fileName; });
    saveAll(fonts);
}

std::optional<QString> CustomFontStore::resolveFile(const QString& fileName) const
{
    // The form is tested before the name is joined to the folder; keep this order, as deleteFont
    // removes whatever path comes back.
    if (!isImportedFileName(fileName))
        return std::nullopt;
    const QString path = QDir(directory_).absoluteFilePath(fileName);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

QCoro::Task<> CustomFontStore::ensurePreviewLoaded(CustomFontMeta meta) const
{
    const QString family = previewFamilyOf(meta.fileName);
    if (isPreviewRegistered(family))
        co_return;
    const std::optional<QString> path = resolveFile(meta.fileName);
    if (!path)
        co_return;
    const QString file = *path;
    // Opening and registering share one result, so either failure leads to the same warning and no
    // exception.
    QCoro::Task<bool> loading = runInBackground([file, family] {
        QFile font(file);
        if (!font.open(QIODevice::ReadOnly))
            return false;
        return registerPreviewFont(font.readAll(), family);
    });
    // No member is used after this await; `meta` is the coroutine's own copy.
    const bool loaded = co_await std::move(loading);
    if (!loaded)
        UnifiedLog::warn(kFontStoreTag,
                         u"custom font could not be loaded for its preview: "_s + meta.fileName);
}

// Replaces the whole stored text. The order given is the order list() returns, and an empty list
// is stored as "[]".
void CustomFontStore::saveAll(const QList<CustomFontMeta>& fonts)
{
    nlohmann::json array = nlohmann::json::array();
    for (const CustomFontMeta& meta : fonts)
        array.push_back(storedFont(meta));
    preferences_.setString(kListKey, QString::fromStdString(array.dump()));
}
