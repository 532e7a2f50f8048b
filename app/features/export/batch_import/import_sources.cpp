/*
 * Turns the user's choice, single files or a folder, into a SelectedBatchSource whose bytes can be
 * read later. A folder is walked into a flat list of nodes, which is then split into text items
 * and an image index; picked files skip the tree and carry their own readers. Picking gathers
 * names and sizes only, and SelectedBatchSource::read later chooses between tree and reader. The
 * coroutines pass their disk work to runInBackground in lambdas that own copies of their inputs,
 * so a job doesn't depend on the object or caller that started it.
 */
#include "app/features/export/batch_import/import_sources.h"

#include "account/src/async/background_work.h"
#include "app/features/export/backup_directory.h"
#include "app/features/export/batch_import/import_plan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Fills the reader slot of folder items. Their bytes come through the tree source instead, because
// SelectedBatchSource::read sees their node.
QCoro::Task<QByteArray> folderItemNoBytes()
{
    co_return QByteArray();
}

const QString kPickedFilesFolderName = u"导入的文章"_s;

// Never more than one byte past `maxBytes` is read, however large the file has grown.
QByteArray readImportFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    // Refuses a file known to be too large before any of it is read. The size may still change
    // afterwards, so the bytes are counted again below.
    if (file.size() > maxBytes)
        throw ImportFileTooLarge(path, maxBytes);
    // The extra byte tells a file of exactly the cap, which is accepted, from one that has grown
    // past it.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    if (bytes.size() > maxBytes)
        throw ImportFileTooLarge(path, maxBytes);
    return bytes;
}

// A node's path stays below the root it was listed from: no "..", no absolute path, no link at
// its end (the folder may have changed since it was listed).
QString importNodePath(const QString& root, const QString& relPath)
{
    const QStringList segments = relPath.split(u'/');
    // An absolute path such as "/a/b" splits into an empty first segment, so the segment test
    // rejects it, as it does "a//b" and "a/".
    const bool inside = !relPath.isEmpty() && !relPath.contains(u'\\') &&
                        std::none_of(segments.begin(), segments.end(), [](const QString& segment) {
                            return segment.isEmpty() || segment == u"."_s || segment == u".."_s;
                        });
    if (!inside)
        throw std::runtime_error("tree node outside its folder: " + relPath.toStdString());
    const QString path = root + u'/' + relPath;
    if (QFileInfo(path).isSymLink())
        throw std::runtime_error("tree node became a link: " + relPath.toStdString());
    return path;
}

QFileInfoList sortedImportEntries(const QString& directory)
{
    QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    // A fixed order makes the walk repeatable. It decides which nodes fit under the cap and which
    // image keeps a shared "name:" key.
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    return entries;
}

QString lastHandleSegment(const QString& handle)
{
    QString path = handle;
    path.replace(u'\\', u'/');
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace

// The shift turns bytes into whole mebibytes: 10485760 >> 20 is 10.
ImportFileTooLarge::ImportFileTooLarge(const QString& path, qint64 maxBytes)
    : UserFacingError(u"文件超过 %1 MB 上限"_s.arg(maxBytes >> 20),
                      u"more than %1 bytes: "_s.arg(maxBytes) + path)
{}

IoTreeSource::IoTreeSource(QString root)
    : root_(std::move(root))
{}

ImportTreeListing IoTreeSource::listNow(const QString& root, int maxNodes)
{
    ImportTreeListing listing;
    // An explicit stack: a deep tree must not end the walk by exhausting a pool thread's stack.
    struct Level {
        QFileInfoList entries;
        qsizetype next = 0;
        QString prefix;
    };
    std::vector<Level> levels;
    levels.push_back(Level{sortedImportEntries(root), 0, QString()});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.entries.size()) {
            levels.pop_back();
            continue;
        }
        // Copied, and `next` advanced, before anything is pushed: push_back may move the levels in
        // memory and leave `level` dangling, so `level` must not be used after it.
        const QFileInfo entry = level.entries[level.next++];
        // Tested only when another entry exists, so a tree of exactly `maxNodes` entries ends with
        // `truncated` still false.
        if (listing.nodes.size() >= maxNodes) {
            listing.truncated = true;
            break;
        }
        const QString name = entry.fileName();
        if (name.startsWith(u'.'))
            continue;
        const QString relPath = level.prefix.isEmpty() ? name : level.prefix + u'/' + name;
        // Must come before isDir(), which follows links: a link to a parent folder would otherwise
        // send the walk round until the cap.
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            listing.nodes.append(ImportTreeNode{relPath, name, true, 0, std::nullopt});
            levels.push_back(Level{sortedImportEntries(entry.filePath()), 0, relPath});
        } else if (entry.isFile()) {
            listing.nodes.append(
                ImportTreeNode{relPath, name, false, entry.size(), entry.lastModified().toMSecsSinceEpoch()});
        }
    }
    return listing;
}

QCoro::Task<ImportTreeListing> IoTreeSource::listTree(int maxNodes)
{
    // The job gets its own copy of the path, and nothing after the await touches this object.
    const QString root = root_;
    auto walk = [root, maxNodes] {
        return listNow(root, maxNodes);
    };
    ImportTreeListing listing = co_await runInBackground(std::move(walk));
    co_return listing;
}

QCoro::Task<QByteArray> IoTreeSource::read(ImportTreeNode node, qint64 maxBytes)
{
    const QString root = root_;
    auto readNode = [root, relPath = node.relPath, maxBytes] {
        // The path check runs in the same job, just before the file is opened, because the folder
        // may have changed since the listing.
        return readImportFile(importNodePath(root, relPath), maxBytes);
    };
    QByteArray bytes = co_await runInBackground(std::move(readNode));
    co_return bytes;
}

QCoro::Task<ImportTreeListing> EmptyImportTreeSource::listTree(int)
{
    co_return ImportTreeListing{};
}

QCoro::Task<QByteArray> EmptyImportTreeSource::read(ImportTreeNode, qint64)
{
    throw UnsupportedTreeOperation("files 模式没有树节点");
    // Never reached, but it makes the function a coroutine, so the exception is kept in the task
    // and surfaces at co_await, not at the call.
    co_return QByteArray();
}

std::shared_ptr<ImportTreeSource> emptyImportTreeSource()
{
    // A local static is built once, even when several threads arrive together.
    static const std::shared_ptr<ImportTreeSource> empty = std::make_shared<EmptyImportTreeSource>();
    return empty;
}

std::shared_ptr<ImportTreeSource> importTreeSourceFor(const QString& handle)
{
    return std::make_shared<IoTreeSource>(handle);
}

FolderItems assembleFolderItems(const QList<ImportTreeNode>& nodes)
{
    FolderItems folder;
    for (const ImportTreeNode& node : nodes) {
        // Skipped before the extension test, so a folder named "x.md" is not taken for an article.
        if (node.isDirectory)
            continue;
        const QString extension = importFileExtension(node.name);
        const bool markdown = isMarkdownExtension(extension);
        if (!markdown && !isImageExtension(extension))
            continue;
        const qsizetype slash = node.relPath.lastIndexOf(u'/');
        // The folder part is the base for an article's relative image paths: "notes/a.md" gives
        // "notes", and a file at the root gives an empty string. Images don't need one.
        ImportFileItem item{node.name,    folderItemNoBytes,
                            node.relPath, markdown && slash >= 0 ? node.relPath.left(slash) : QString(),
                            node.size,    node.modifiedMs,
                            node};
        if (markdown) {
            folder.items.append(std::move(item));
            continue;
        }
        // Both keys are in lower case, the form ImageLookup::byBaseName asks for: "Pics/A.PNG" is
        // stored as "rel:pics/a.png" and "name:a.png".
        folder.imageIndex.insert(u"rel:"_s + node.relPath.toLower(), item);
        const QString nameKey = u"name:"_s + node.name.toLower();
        if (!folder.imageIndex.contains(nameKey))
            folder.imageIndex.insert(nameKey, item);
    }
    return folder;
}

QString SafTreeSource::folderNameFromHandle(const QString& handle)
{
    const QUrl url(handle, QUrl::StrictMode);
    // The path stays encoded until its last segment is cut out, so an escaped "/" doesn't split it
    // early. "/tree/primary%3ANotes%2FTrips" gives "primary%3ANotes%2FTrips", decoded to
    // "primary:Notes/Trips", then cut after ":" and "/" to "Trips".
    QString path = url.isValid() ? url.path(QUrl::FullyEncoded) : QString();
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.isEmpty())
        return kPickedFilesFolderName;
    QString name = QUrl::fromPercentEncoding(lastHandleSegment(path).toUtf8());
    name = name.sliced(name.lastIndexOf(u':') + 1);
    name = name.sliced(name.lastIndexOf(u'/') + 1).trimmed();
    return name.isEmpty() ? kPickedFilesFolderName : name;
}

QCoro::Task<QByteArray> SelectedBatchSource::read(const ImportFileItem& item) const
{
    // Folder items must go this way, since their own reader returns no bytes.
    if (mode == ImportFileMode::folder && item.node)
        return treeSource->read(*item.node, kMaxImportFileBytes);
    return item.readBytes();
}

QCoro::Task<std::optional<SelectedBatchSource>> pickBatchFiles(ImportDialogs& dialogs, QWidget* parent)
{
    const QStringList picked = dialogs.chooseFiles(parent);
    // The picker's order; only Markdown and text files, by the last dot-separated piece.
    auto keepText = [picked] {
        QList<ImportFileItem> kept;
        for (const QString& path : picked) {
            const QFileInfo info(path);
            const QString name = info.fileName();
            // A name without a dot is tested whole, since split() then returns it as the only
            // piece.
            if (!isMarkdownExtension(name.split(u'.').constLast().toLower()))
                continue;
            auto readBytes = [path]() -> QCoro::Task<QByteArray> {
                // Copied before the first suspension: the lambda may be gone when the read ends.
                auto readFile = [file = path] {
                    return readImportFile(file, kMaxImportFileBytes);
                };
                QByteArray bytes = co_await runInBackground(std::move(readFile));
                co_return bytes;
            };
            // A file that has vanished is kept with size 0, and its failure shows when it is read.
            // Without a node, read() uses the item's own reader.
            kept.append(ImportFileItem{name, std::move(readBytes), QString(), QString(),
                                       info.exists() ? info.size() : 0, std::nullopt, std::nullopt});
        }
        return kept;
    };
    QList<ImportFileItem> items = co_await runInBackground(std::move(keepText));
    if (items.isEmpty())
        co_return std::nullopt;
    co_return SelectedBatchSource{ImportFileMode::files,   std::move(items),       ImageIndex(),
                                  emptyImportTreeSource(), kPickedFilesFolderName, false};
}

QCoro::Task<std::optional<SelectedBatchSource>> pickBatchFolder(ImportDialogs& dialogs, QWidget* parent)
{
    const std::optional<BackupDirectoryChoice> chosen = pickBackupDirectory(dialogs, parent);
    if (!chosen)
        co_return std::nullopt;
    const std::shared_ptr<ImportTreeSource> tree = importTreeSourceFor(chosen->handle);
    const ImportTreeListing listing = co_await tree->listTree(kImportTreeMaxNodes);
    // Takes only the nodes; `listing` itself stays here because its `truncated` flag is needed for
    // the result.
    auto split = [nodes = listing.nodes] {
        return assembleFolderItems(nodes);
    };
    FolderItems folder = co_await runInBackground(std::move(split));
    // A "saf" handle is a URI whose last segment needs decoding; any other handle is cut as a
    // plain path.
    const QString folderName = chosen->flavor == u"saf"_s
                                   ? SafTreeSource::folderNameFromHandle(chosen->handle)
                                   : lastHandleSegment(chosen->handle);
    // The selection shares ownership of the tree, so the nodes in its items can still be read
    // after this coroutine ends.
    co_return SelectedBatchSource{
        ImportFileMode::folder, std::move(folder.items), std::move(folder.imageIndex), tree, folderName,
        listing.truncated};
}
