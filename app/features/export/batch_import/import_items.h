#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// The entries of a batch import's selection: candidate files and the images of a folder.

enum class ImportFileMode { files, folder };

// One entry of a listed folder.
struct ImportTreeNode {
    // Below the chosen folder, "/" between segments, no leading slash (notes/2024/a.md).
    QString relPath;
    QString name;
    bool isDirectory = false;
    qint64 size = 0;
    // Files only.
    std::optional<qint64> modifiedMs;
};

// One candidate file, or one image of a folder's image index.
struct ImportFileItem {
    QString name;
    // Picked files read the file; folder entries answer no bytes (they are read through the tree).
    std::function<QCoro::Task<QByteArray>()> readBytes;
    // Empty for picked files.
    QString relPath;
    // `relPath` before its last "/"; empty without one, for picked files and for images.
    QString dir;
    // 0 when the picker cannot tell.
    qint64 size = 0;
    std::optional<qint64> modifiedMs;
    std::optional<ImportTreeNode> node;
};

// The images of a folder by "rel:" + lower-case relPath and "name:" + lower-case file name, in the
// order their keys were first added (a replaced value keeps its key's place).
class ImageIndex {
public:
    void insert(const QString& key, const ImportFileItem& image);
    const ImportFileItem* find(const QString& key) const;
    bool contains(const QString& key) const { return positions_.contains(key); }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const QList<std::pair<QString, ImportFileItem>>& entries() const { return entries_; }

private:
    QList<std::pair<QString, ImportFileItem>> entries_;
    QHash<QString, qsizetype> positions_;
};

// "md", "markdown" or "txt" / an image extension, lower case without the dot.
bool isMarkdownExtension(const QString& extension);
bool isImageExtension(const QString& extension);
// The text after the last "." in lower case; empty when there is no ".", when the only "." is the
// first character, or when the name ends with ".".
QString importFileExtension(const QString& name);
