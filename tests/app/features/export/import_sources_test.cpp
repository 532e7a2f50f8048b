/*
 * Checks how a picked folder or a set of picked files becomes an import selection. The tests build
 * real files in temporary folders, list them through a tree source, split the listing into items
 * and an image index, and read the bytes back through the selection. Scripted dialogs stand in for
 * the pickers, so each test sets an answer before it starts a pick. The later cases cover the
 * listing cap, folder names taken from handles, and reads that a tree must refuse.
 */
#include "app/features/export/backup_directory.h"
#include "app/features/export/batch_import/import_sources.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers the pickers with what the test chose.
class ScriptedDialogs final : public ImportDialogs {
public:
    // Both answers start empty, and an empty answer is how a cancelled picker looks to the code
    // under test.
    QStringList files;
    QString directory;
    QStringList chooseFiles(QWidget*) override { return files; }
    QString chooseDirectory(QWidget*) override { return directory; }
};

// Creates the parent folders first, because opening a file for writing does not. A failed ASSERT
// leaves only this helper, and the calling test runs on. The file is closed on return, so its
// bytes are on disk for the next step.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Builds a node by hand, with size 0 and no time, so a read can be asked for a path that no
// listing produced.
ImportTreeNode fileNode(const QString& relPath, const QString& name)
{
    return ImportTreeNode{relPath, name, false, 0, std::nullopt};
}

// Keeps the order of the nodes, so comparing the result checks the walk order as well as the
// names.
QStringList relPaths(const QList<ImportTreeNode>& nodes)
{
    QStringList paths;
    for (const ImportTreeNode& node : nodes)
        paths.append(node.relPath);
    return paths;
}

// Writes each entry as key=path in the index's own order, so one list comparison covers keys,
// targets and order.
QStringList keysOf(const ImageIndex& index)
{
    QStringList keys;
    for (const auto& [key, image] : index.entries())
        keys.append(key + u'=' + image.relPath);
    return keys;
}

// The walk is depth first: a folder comes before its contents, and these before the next sibling.
// Names compare by character code, which puts B.md ahead of a.md and img/sub ahead of img/x.png.
TEST(ImportSourcesTest, WalkOrderSkipsHiddenNamesAndLinks)
{
    QTemporaryDir root;
    writeFile(root.filePath(u"a.md"_s));
    writeFile(root.filePath(u"B.md"_s));
    writeFile(root.filePath(u".obsidian/x.md"_s));
    writeFile(root.filePath(u".hidden.md"_s));
    writeFile(root.filePath(u"img/x.png"_s), "12345");
    writeFile(root.filePath(u"img/sub/y.png"_s));
    writeFile(root.filePath(u"zz.md"_s));
    // One link points at a file and one at a folder. Neither may appear in the listing, and
    // nothing below linkdir may either, or the img files would be listed twice.
    ASSERT_TRUE(QFile::link(root.filePath(u"a.md"_s), root.filePath(u"link.md"_s)));
    ASSERT_TRUE(QFile::link(root.filePath(u"img"_s), root.filePath(u"linkdir"_s)));

    const ImportTreeListing listing = runTask(IoTreeSource(root.path()).listTree(kImportTreeMaxNodes));
    EXPECT_EQ(relPaths(listing.nodes), (QStringList{u"B.md"_s, u"a.md"_s, u"img"_s, u"img/sub"_s,
                                                    u"img/sub/y.png"_s, u"img/x.png"_s, u"zz.md"_s}));
    EXPECT_FALSE(listing.truncated);
    // Index 5 is img/x.png in the order checked above, and its size of 5 is the length of "12345".
    // Index 2 is the folder img, which carries no modification time.
    const ImportTreeNode& image = listing.nodes[5];
    EXPECT_EQ(image.name, u"x.png"_s);
    EXPECT_FALSE(image.isDirectory);
    EXPECT_EQ(image.size, 5);
    EXPECT_TRUE(image.modifiedMs);
    EXPECT_TRUE(listing.nodes[2].isDirectory);
    EXPECT_FALSE(listing.nodes[2].modifiedMs);
}

TEST(ImportSourcesTest, FolderSplitsIntoItemsAndImageIndex)
{
    QTemporaryDir root;
    writeFile(root.filePath(u"a.md"_s));
    writeFile(root.filePath(u".obsidian/workspace.md"_s));
    writeFile(root.filePath(u"img/x.png"_s));
    const ImportTreeListing listing = runTask(IoTreeSource(root.path()).listTree(kImportTreeMaxNodes));
    EXPECT_EQ(relPaths(listing.nodes), (QStringList{u"a.md"_s, u"img"_s, u"img/x.png"_s}));
    // The folder node img ends up in neither part: Markdown and text files become items, images go
    // to the index.
    const FolderItems folder = assembleFolderItems(listing.nodes);
    ASSERT_EQ(folder.items.size(), 1);
    EXPECT_EQ(folder.items[0].relPath, u"a.md"_s);
    EXPECT_EQ(folder.items[0].dir, QString());
    // One image gives two keys, one for its relative path and one for its bare name.
    EXPECT_EQ(keysOf(folder.imageIndex),
              (QStringList{u"rel:img/x.png=img/x.png"_s, u"name:x.png=img/x.png"_s}));

    // The first image of a name keeps the name key; a later one with the same path key replaces it.
    const QList<ImportTreeNode> nodes{
        {u"a/pic.png"_s, u"pic.png"_s, false, 1, 1},
        {u"b/pic.PNG"_s, u"pic.PNG"_s, false, 2, 1},
        {u"b/Pic.png"_s, u"Pic.png"_s, false, 3, 1},
        {u"notes/2024/n.markdown"_s, u"n.markdown"_s, false, 4, 1},
        {u"read.me"_s, u"read.me"_s, false, 5, 1},
        {u".png"_s, u".png"_s, false, 6, 1},
        {u"t.TXT"_s, u"t.TXT"_s, false, 7, 1},
    };
    // Keys are lowercased. a/pic.png takes both of its keys; b/pic.PNG adds rel:b/pic.png but
    // finds name:pic.png taken; b/Pic.png has that same path key and takes it over. That leaves
    // three entries, and .png without a base name gives none.
    const FolderItems split = assembleFolderItems(nodes);
    EXPECT_EQ(keysOf(split.imageIndex),
              (QStringList{u"rel:a/pic.png=a/pic.png"_s, u"name:pic.png=a/pic.png"_s,
                           u"rel:b/pic.png=b/Pic.png"_s}));
    // Only n.markdown and t.TXT remain as items: the extension matches in either case, and read.me
    // is no Markdown name.
    ASSERT_EQ(split.items.size(), 2);
    EXPECT_EQ(split.items[0].dir, u"notes/2024"_s);
    EXPECT_EQ(split.items[1].name, u"t.TXT"_s);
    // An item made from a node yields no bytes by itself; its content comes from the selection's
    // read, as the picked folder test does it.
    EXPECT_TRUE(runTask(split.items[0].readBytes()).isEmpty()) << "folder items are read through the tree";
}

TEST(ImportSourcesTest, ListingStopsAtItsCap)
{
    // Exactly 5000 files fill the cap without counting as truncated; one more sets the flag while
    // the list stays at 5000.
    for (const int files : {5000, 5001}) {
        QTemporaryDir root;
        for (int i = 0; i < files; ++i)
            writeFile(root.filePath(u"n"_s + QString::number(i).rightJustified(5, u'0') + u".md"_s), {});
        const ImportTreeListing listing = runTask(IoTreeSource(root.path()).listTree(kImportTreeMaxNodes));
        EXPECT_EQ(listing.nodes.size(), 5000) << files;
        EXPECT_EQ(listing.truncated, files == 5001) << files;
    }
    // Folders count, and the cap is met before the hidden-name test.
    QTemporaryDir root;
    writeFile(root.filePath(u"d/-a.md"_s));
    writeFile(root.filePath(u"d/.z"_s));
    // The minus sign sorts before the dot, so the walk meets d, then -a.md, then .z. With a cap of
    // 2 the list is full when .z comes up, which counts as truncated although .z is hidden. With a
    // cap of 3 there is room, and .z is just skipped.
    EXPECT_TRUE(IoTreeSource::listNow(root.path(), 2).truncated);
    EXPECT_FALSE(IoTreeSource::listNow(root.path(), 3).truncated);
}

TEST(ImportSourcesTest, PickedFolder)
{
    QTemporaryDir home;
    const QString vault = home.filePath(u"Vault"_s);
    writeFile(vault + u"/notes/a.md"_s, "# A");
    writeFile(vault + u"/notes/b.png"_s);
    ScriptedDialogs dialogs;
    EXPECT_FALSE(runTask(pickBatchFolder(dialogs, nullptr))) << "cancelled";

    dialogs.directory = vault;
    const std::optional<SelectedBatchSource> picked = runTask(pickBatchFolder(dialogs, nullptr));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->mode, ImportFileMode::folder);
    EXPECT_EQ(picked->folderName, u"Vault"_s);
    EXPECT_FALSE(picked->truncated);
    ASSERT_EQ(picked->items.size(), 1);
    // The two entries are the path key and the name key of b.png.
    EXPECT_EQ(picked->imageIndex.size(), 2);
    EXPECT_EQ(runTask(picked->read(picked->items[0])), QByteArray("# A"));

    // A folder that cannot be listed gives a selection without items; the name is the last segment.
    dialogs.directory = u"C:\\Notes\\Inbox"_s;
    // The backslashes count as separators for the name, although on a Unix system the whole string
    // is one file name.
    const std::optional<SelectedBatchSource> windows = runTask(pickBatchFolder(dialogs, nullptr));
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->folderName, u"Inbox"_s);
    EXPECT_TRUE(windows->items.isEmpty());

    // The backup picker answers without a task and hands the chosen string on unchanged, even
    // though no such folder exists here.
    const std::optional<BackupDirectoryChoice> choice = pickBackupDirectory(dialogs, nullptr);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->flavor, u"path"_s);
    EXPECT_EQ(choice->handle, u"C:\\Notes\\Inbox"_s);
}

// The handle is percent-decoded before its last segment is taken: primary%3ADocuments%2FNotes
// reads primary:Documents/Notes and gives Notes. When nothing or only blanks follow the colon, or
// there is no tree part or no valid URL, the default name is used.
TEST(ImportSourcesTest, ChannelFolderNames)
{
    const std::vector<std::pair<QString, QString>> cases{
        {u"content://com.example.documents/tree/primary%3ADocuments%2FNotes"_s, u"Notes"_s},
        {u"content://com.example.documents/tree/primary%3A"_s, u"导入的文章"_s},
        {u"content://com.example.documents/tree/primary%3A%20%20"_s, u"导入的文章"_s},
        {u"content://com.example.documents"_s, u"导入的文章"_s},
        {u"content://com.example.documents/tree/%E7%AC%94%E8%AE%B0"_s, u"笔记"_s},
        {u"/Users/me/Vault"_s, u"Vault"_s},
        {u"http://[broken"_s, u"导入的文章"_s},
    };
    for (const auto& [handle, name] : cases)
        EXPECT_EQ(SafTreeSource::folderNameFromHandle(handle), name) << handle.toStdString();
}

TEST(ImportSourcesTest, PickedFilesKeepOnlyMarkdownAndText)
{
    QTemporaryDir dir;
    const QStringList names{u"Notes.MD"_s, u"photo.png"_s, u"b.markdown"_s, u"README"_s, u"c.txt"_s, u"md"_s};
    QStringList paths;
    for (const QString& name : names) {
        paths.append(dir.filePath(name));
        // Each file holds its own name, so a size or a read shows which file it came from:
        // Notes.MD has 8 bytes.
        writeFile(paths.constLast(), name.toUtf8());
    }
    ScriptedDialogs dialogs;
    dialogs.files = paths;
    const std::optional<SelectedBatchSource> picked = runTask(pickBatchFiles(dialogs, nullptr));
    ASSERT_TRUE(picked);
    QStringList kept;
    for (const ImportFileItem& item : picked->items)
        kept.append(item.name);
    // The picks keep their order. The bare name md passes although it has no dot, while README
    // does not.
    EXPECT_EQ(kept, (QStringList{u"Notes.MD"_s, u"b.markdown"_s, u"c.txt"_s, u"md"_s}));
    EXPECT_EQ(picked->mode, ImportFileMode::files);
    EXPECT_EQ(picked->folderName, u"导入的文章"_s);
    EXPECT_TRUE(picked->imageIndex.isEmpty());
    EXPECT_FALSE(picked->truncated);
    // Files picked one by one have no place in a tree, so the relative path, node and time stay
    // unset.
    const ImportFileItem& notes = picked->items[0];
    EXPECT_EQ(notes.size, 8);
    EXPECT_TRUE(notes.relPath.isEmpty());
    EXPECT_FALSE(notes.node);
    EXPECT_FALSE(notes.modifiedMs);
    EXPECT_EQ(runTask(picked->read(notes)), QByteArray("Notes.MD"));

    // A pick with nothing importable in it gives no selection, just like a cancelled one.
    dialogs.files = {dir.filePath(u"photo.png"_s), dir.filePath(u"README"_s)};
    EXPECT_FALSE(runTask(pickBatchFiles(dialogs, nullptr))) << "no Markdown file picked";
    dialogs.files = {};
    EXPECT_FALSE(runTask(pickBatchFiles(dialogs, nullptr))) << "cancelled";

    // A picked file that vanished reads as a failure; its unknown size is 0.
    dialogs.files = {dir.filePath(u"gone.md"_s)};
    // The selection is made from the name alone, so a file that does not exist is still accepted
    // and fails only when it is read.
    const std::optional<SelectedBatchSource> gone = runTask(pickBatchFiles(dialogs, nullptr));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->items[0].size, 0);
    EXPECT_THROW(runTask(gone->read(gone->items[0])), std::runtime_error);
}

TEST(ImportSourcesTest, TreesReadOnlyTheirOwnFiles)
{
    // Caught by hand because the message is checked too; ADD_FAILURE reports a read that did not
    // throw.
    try {
        runTask(emptyImportTreeSource()->read(fileNode(u"a.md"_s, u"a.md"_s), 1 << 20));
        ADD_FAILURE() << "the empty tree read something";
    } catch (const UnsupportedTreeOperation& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u"files 模式没有树节点"_s);
    }
    // Listing the empty tree is allowed and gives no nodes; only reading throws.
    EXPECT_TRUE(runTask(emptyImportTreeSource()->listTree(kImportTreeMaxNodes)).nodes.isEmpty());

    QTemporaryDir home;
    writeFile(home.filePath(u"secret.md"_s), "secret");
    writeFile(home.filePath(u"root/a.md"_s), "a");
    IoTreeSource tree(home.filePath(u"root"_s));
    EXPECT_EQ(runTask(tree.read(fileNode(u"a.md"_s, u"a.md"_s), 1 << 20)), QByteArray("a"));
    // secret.md exists one level above the tree's root, so the refusal cannot come from a file
    // that was not found.
    EXPECT_THROW(runTask(tree.read(fileNode(u"../secret.md"_s, u"secret.md"_s), 1 << 20)),
                 std::runtime_error);
    EXPECT_THROW(runTask(tree.read(fileNode(u"/etc/passwd"_s, u"passwd"_s), 1 << 20)), std::runtime_error);
    // A 3 GB file (sparse) is refused at its cap, not read whole.
    {
        // The inner block closes the file before the read. Its size, 3 << 30 or 3221225472 bytes,
        // is also beyond a signed 32-bit integer.
        QFile huge(home.filePath(u"root/huge.png"_s));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(3) << 30));
    }
    try {
        runTask(tree.read(fileNode(u"huge.png"_s, u"huge.png"_s), 1 << 20));
        ADD_FAILURE() << "the huge file was read";
    } catch (const ImportFileTooLarge& error) {
        // The limit in the text follows from the cap passed to read: 1 << 20 bytes are 1 MB.
        EXPECT_EQ(error.message(), u"文件超过 1 MB 上限"_s);
    }
    // A file that became a link after the listing is not followed.
    ASSERT_TRUE(QFile::remove(home.filePath(u"root/a.md"_s)));
    // The link takes the old name and its target is readable, so only the check for links can make
    // this read fail.
    ASSERT_TRUE(QFile::link(home.filePath(u"secret.md"_s), home.filePath(u"root/a.md"_s)));
    EXPECT_THROW(runTask(tree.read(fileNode(u"a.md"_s, u"a.md"_s), 1 << 20)), std::runtime_error);
}

} // namespace
