#pragma once

#include "account/src/utils/clock.h"
#include "app/features/export/batch_import/import_items.h"
#include "app/features/export/batch_import/markdown_file.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringView>
#include <functional>

// The plan of a batch import, made before anything is written: which files become articles with
// which images, which files are left out and why, and about how much the import stores.

inline constexpr int kMaxPlannedArticles = 1000;
inline constexpr qint64 kMaxImportFileBytes = 10 * 1024 * 1024;
inline constexpr qint64 kEstimatedDownloadBytes = 300 * 1024;

enum class PlannedImageAction { copy, download, keep };

struct PlannedImage {
    ImportImageRef ref;
    PlannedImageAction action = PlannedImageAction::keep;
    // The folder's image, for `copy`.
    std::optional<ImportTreeNode> node;
    // The file name in the article's images folder, for `copy` and `download`.
    std::optional<QString> name;
};

struct PlannedArticle {
    ImportFileItem item;
    ParsedMarkdownFile parsed;
    QDateTime date;
    // One per reference, in reference order.
    QList<PlannedImage> images;

    int count(PlannedImageAction action) const;
    int copyCount() const { return count(PlannedImageAction::copy); }
    int downloadCount() const { return count(PlannedImageAction::download); }
    int missingCount() const { return count(PlannedImageAction::keep); }
};

struct ScanInvalidEntry {
    QString name;
    // Chinese, shown as it stands.
    QString reason;
};

struct BatchScanResult {
    QList<PlannedArticle> articles;
    QList<ScanInvalidEntry> invalid;
    // Files after the 1000th planned article were left unexamined.
    bool truncated = false;
    // Each planned file's bytes plus its images: copied sizes, 300 KiB per download.
    qint64 estimatedBytes = 0;
    // Set only by a retry's plan, so retried articles join the same collection.
    std::optional<QString> collectionId;

    int copyCount() const;
    int downloadCount() const;
    int missingCount() const;
    int imageCount() const { return copyCount() + downloadCount() + missingCount(); }
};

using ImportItemReader = std::function<QCoro::Task<QByteArray>(const ImportFileItem&)>;

// Reads, checks and parses the items one at a time, in name order (character codes), until 1000
// articles are planned. Reading goes through `read`; decoding, parsing and planning run on the
// thread pool. A file's failure is an invalid entry; any other error ends the scan and is thrown.
// A file without a date is dated by its modification time, else by `clock` (which must outlive
// the scan).
[[nodiscard]] QCoro::Task<BatchScanResult> buildImportPlan(ImageIndex imageIndex, QList<ImportFileItem> items,
                                                           ImportFileMode mode, ImportItemReader read,
                                                           const Clock& clock);

// The pieces of the plan, each a pure function.

// U+0000, or more than 2 % of the characters in 0–8 or 14–31.
bool looksBinary(QStringView text);

// `path` below `dir`: one leading "./" dropped, empty and "." segments dropped, ".." removing the
// segment before it (or nothing). Percent-escapes stay as they are.
QString normalizeRelative(const QString& dir, const QString& path);

// The text after the last "/" (backslashes read as "/"), of the URI's path when the text is a URI
// with a scheme, so a query and a fragment fall away.
QString importBaseName(const QString& text);

// Without \ / : * ? " < > | and control characters, trimmed; "img" when nothing is left or only
// dots are (".." is no file name).
QString sanitizeImageBase(const QString& text);

// `base`, or h + "_" + base when that is taken (h: the first 8 hex digits of the MD5 of `key`),
// then h + "_" + base + "_" + n; compared without letter case. The answer joins `used`.
QString uniqueImageName(const QString& base, QSet<QString>& used, const QString& key);

// The folder's images, looked up by relative path or by base name without regard to letter case.
class ImageLookup {
public:
    explicit ImageLookup(const ImageIndex& index);
    // The first image of the index, in its order, whose relPath is `relPath`.
    const ImportFileItem* byRelPath(const QString& relPath) const;
    // The image under "name:" + base, else of all images of that name the first by relPath.
    const ImportFileItem* byBaseName(const QString& base) const;

private:
    ImageIndex index_;
    QHash<QString, qsizetype> byFoldedRelPath_;
    QHash<QString, qsizetype> byFoldedName_;
};

// The decision on one reference of an article in folder `dir`. `used` (names taken) and
// `assigned` (name per image or URL) live for one article, so an image or a URL met twice keeps
// its one name.
PlannedImage planImage(const QString& dir, const ImageLookup& images, ImportFileMode mode,
                       const ImportImageRef& ref, QSet<QString>& used, QHash<QString, QString>& assigned);

// One file's bytes checked against the limits, decoded as strict UTF-8, parsed and its images
// planned; or the reason it is left out. Runs anywhere (the plan runs it on the thread pool).
struct ScannedImportFile {
    std::optional<QString> invalidReason;
    // What the parser threw, for the log, when the reason is a parse failure.
    std::optional<QString> parseError;
    ParsedMarkdownFile parsed;
    QList<PlannedImage> images;
    qint64 imageBytes = 0;
};
ScannedImportFile scanImportFile(const QByteArray& bytes, const QString& name, const QString& dir,
                                 const ImageLookup& images, ImportFileMode mode);
