#pragma once

#include "app/core/platform/app_storage_paths.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// What TranslationMeta::copyWith replaces; a field left out keeps its value. The format and
// prompt versions are never replaced: a file keeps the values it was created with.
struct TranslationMetaChanges {
    std::optional<QString> language = std::nullopt;
    std::optional<QString> preferredMode = std::nullopt;
    std::optional<QString> srcHash = std::nullopt;
    std::optional<QString> model = std::nullopt;
    std::optional<QString> translatedTitle = std::nullopt;
    std::optional<QMap<QString, QString>> blocks = std::nullopt;
};

// The article's "translations.meta.json": the cache of translated blocks and what the reader
// remembers about the translation. A default-constructed value is the default meta.
struct TranslationMeta {
    static inline const QString kModeZh = QStringLiteral("zh");
    static inline const QString kModeOriginal = QStringLiteral("original");

    int v = 1;          // format version
    QString language{}; // an ArticleLanguage name; empty until detected
    QString preferredMode = kModeOriginal;
    QString srcHash{}; // stableHash of the source Markdown the blocks came from, in decimal
    QString model{};   // the chat model of the last run
    int promptVer = 1;
    QString translatedTitle{};
    QMap<QString, QString> blocks{}; // block key to translated block

    bool prefersZh() const { return preferredMode == kModeZh; }

    TranslationMeta copyWith(const TranslationMetaChanges& changes) const;

    // The keys in the file's order: v, language, preferredMode, srcHash, model, promptVer,
    // translatedTitle, blocks.
    nlohmann::ordered_json toJson() const;
    // None unless `json` is an object whose text keys hold texts (or null, or nothing). The two
    // versions take any number, truncated; "blocks" counts only as an object, its values taken as
    // text whatever their kind.
    static std::optional<TranslationMeta> fromJson(const nlohmann::json& json);

    bool operator==(const TranslationMeta&) const = default;
};

// The two translation files beside an article's content.md: the Chinese text "content.zh.md" and
// the meta "translations.meta.json". Every operation takes the article folder, as the page build
// found it in place (ArticleFolder); neither file is read or written through a link. The
// asynchronous ones do their file work off the UI thread; the blocking ones are for work already
// there.
class TranslationStore {
public:
    static inline const QString kZhFileName = AppStoragePaths::kZhContentFileName;
    static inline const QString kMetaFileName = AppStoragePaths::kTranslationMetaFileName;

    static QString zhPath(const QString& articleFolder);
    static QString metaPath(const QString& articleFolder);

    // The meta, or none when the file is missing, unreadable (logged), not JSON or not a meta.
    // Never fails.
    [[nodiscard]] static QCoro::Task<std::optional<TranslationMeta>> load(QString articleFolder);
    // Replaces the meta file with the meta's compact JSON, flushed to disk.
    [[nodiscard]] static QCoro::Task<> save(QString articleFolder, TranslationMeta meta);
    // Replaces "content.zh.md" with `text` as UTF-8, flushed to disk.
    [[nodiscard]] static QCoro::Task<> writeZh(QString articleFolder, QString text);
    [[nodiscard]] static QCoro::Task<bool> zhExists(QString articleFolder);
    // Saves `meta` with the preferred mode "zh" or "original".
    [[nodiscard]] static QCoro::Task<> savePreferredMode(QString articleFolder, TranslationMeta meta,
                                                         bool zh);

    static std::optional<TranslationMeta> loadBlocking(const QString& articleFolder);
    // Throws std::runtime_error when the file cannot be written.
    static void saveBlocking(const QString& articleFolder, const TranslationMeta& meta);
    static void writeZhBlocking(const QString& articleFolder, const QString& text);
    static bool zhExistsBlocking(const QString& articleFolder);
};
