#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// Overrides for resolving the data directory; production code passes none.
struct DataDirectoryOptions {
    std::optional<bool> isDesktopOverride = std::nullopt;
    std::optional<bool> isDebugOverride = std::nullopt;
    std::function<QString()> documentsDirResolver = nullptr;
    std::function<QString()> supportDirResolver = nullptr;
};

// Where the library lives on disk: the data directory holds "content.sqlite" and one folder per
// article under "articles".
class AppStoragePaths {
public:
    static inline const QString kDatabaseFileName = QStringLiteral("content.sqlite");
    static inline const QString kArticlesFolderName = QStringLiteral("articles");
    static inline const QString kContentFileName = QStringLiteral("content.md");
    static inline const QString kImagesFolderName = QStringLiteral("images");
    // The reader's Chinese translation of content.md and its meta, beside it.
    static inline const QString kZhContentFileName = QStringLiteral("content.zh.md");
    static inline const QString kTranslationMetaFileName = QStringLiteral("translations.meta.json");

    // Resolved afresh on every call and created (with its parents) when missing. Throws
    // std::runtime_error when the folder cannot be created.
    static QCoro::Task<QString> resolveDataDirectory(DataDirectoryOptions options = {});

    // `base` joined with "Lumora-Debug" for a debug build, else with "Lumora".
    static QString desktopDataPath(const QString& base, bool debug);

    // True when `articleId` can name a folder of its own: not empty, at most 128 characters of
    // letters, digits, '.', '_' and '-', and neither "." nor "..". Ids arrive from backups and
    // other devices, so nothing else may become a path.
    static bool isSafeArticleId(const QString& articleId);

    // "<dataDir>/articles/<articleId>", or nothing when the id is not safe.
    static std::optional<QString> articleDirectory(const QString& dataDir, const QString& articleId);
};
