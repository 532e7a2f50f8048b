#pragma once

#include "account/src/utils/user_facing_error.h"
#include "app/features/export/batch_import/import_items.h"
#include "app/features/export/import_dialogs.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// What a batch import can read: Markdown and text files picked one by one, or a folder tree of
// them with the images they may point to, and how their bytes are read.

struct ImportTreeListing {
    QList<ImportTreeNode> nodes;
    // The listing stopped at its cap.
    bool truncated = false;
};

// Fails the read a tree source cannot do (technical text, for the log).
class UnsupportedTreeOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file with more bytes than its read allows; none past the cap were read.
class ImportFileTooLarge : public UserFacingError {
public:
    ImportFileTooLarge(const QString& path, qint64 maxBytes);
};

class ImportTreeSource {
public:
    virtual ~ImportTreeSource() = default;
    [[nodiscard]] virtual QCoro::Task<ImportTreeListing> listTree(int maxNodes) = 0;
    // The node's bytes; throws when they cannot be read, ImportFileTooLarge when there are more
    // than `maxBytes` of them.
    [[nodiscard]] virtual QCoro::Task<QByteArray> read(ImportTreeNode node, qint64 maxBytes) = 0;
};

// A folder on disk, listed and read on the thread pool.
class IoTreeSource final : public ImportTreeSource {
public:
    explicit IoTreeSource(QString root);

    // Depth-first, each folder's entries by name in character codes, a folder before its contents.
    // Links are never followed nor listed, names that begin with "." are skipped (a hidden folder
    // is not entered), unreadable folders are left out; once `maxNodes` nodes are listed, the next
    // entry met (hidden or not) sets `truncated` and ends the walk. Folders count as nodes.
    QCoro::Task<ImportTreeListing> listTree(int maxNodes) override;
    QCoro::Task<QByteArray> read(ImportTreeNode node, qint64 maxBytes) override;

    // The same walk, blocking.
    static ImportTreeListing listNow(const QString& root, int maxNodes);

private:
    QString root_;
};

// The tree source of picked files: nothing to list, and nothing to read.
class EmptyImportTreeSource final : public ImportTreeSource {
public:
    QCoro::Task<ImportTreeListing> listTree(int maxNodes) override;
    QCoro::Task<QByteArray> read(ImportTreeNode node, qint64 maxBytes) override;
};

// The one shared empty tree source.
std::shared_ptr<ImportTreeSource> emptyImportTreeSource();
// The tree source of a granted folder: its handle read as a directory path.
std::shared_ptr<ImportTreeSource> importTreeSourceFor(const QString& handle);

struct FolderItems {
    ImageIndex imageIndex;
    // Markdown and text files, in list order.
    QList<ImportFileItem> items;
};

// Splits listed nodes into Markdown and text items and the image index (the first image of a name
// in walk order keeps the "name:" key; a later image with the same "rel:" key replaces the earlier).
FolderItems assembleFolderItems(const QList<ImportTreeNode>& nodes);

// Folders granted through a host's channel (never on the desktop, whose picker gives paths).
struct SafTreeSource {
    // The last path segment of the handle's URI, percent-decoded, after its last ":" and "/";
    // "导入的文章" when nothing is left.
    static QString folderNameFromHandle(const QString& handle);
};

// The user's selection.
struct SelectedBatchSource {
    ImportFileMode mode = ImportFileMode::files;
    QList<ImportFileItem> items;
    ImageIndex imageIndex;
    std::shared_ptr<ImportTreeSource> treeSource;
    // Shown, and offered as the name of the new collection; "导入的文章" for picked files.
    QString folderName;
    bool truncated = false;

    // An item's bytes: through the tree for a folder's node, else the item's own reader.
    [[nodiscard]] QCoro::Task<QByteArray> read(const ImportFileItem& item) const;
};

// The cap on a folder's listing.
inline constexpr int kImportTreeMaxNodes = 5000;

// `dialogs` and `parent` are used only before the first suspension of either picker.

// Picked Markdown and text files; nullopt when the user cancels or picks none of them.
[[nodiscard]] QCoro::Task<std::optional<SelectedBatchSource>> pickBatchFiles(ImportDialogs& dialogs,
                                                                             QWidget* parent);
// A picked folder, listed (up to 5000 nodes) and split; nullopt when the user cancels.
[[nodiscard]] QCoro::Task<std::optional<SelectedBatchSource>> pickBatchFolder(ImportDialogs& dialogs,
                                                                              QWidget* parent);
