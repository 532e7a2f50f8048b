/*
 * Checks how a batch import is planned: which files become articles, which are refused and with
 * what reason, and whether each image is copied, downloaded or left alone. Most plans are made
 * from in-memory files through planFiles, while two tests write a real folder, list it with
 * IoTreeSource and turn the nodes into items and an image index before planning. The rules for
 * images and names are also tested directly, with sets of names that carry over from one call to
 * the next, so the order of those calls matters. Fake clocks keep the dates reproducible.
 */
#include "app/features/export/batch_import/import_plan.h"
#include "app/features/export/batch_import/import_sources.h"
#include "tests/support/event_loop_gaps.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Creates the missing parent folders first, since QFile does not. The file is closed on return, so
// a folder listing made afterwards sees its full size.
void writeVaultFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A picked file whose bytes live in memory; `size` as the picker reports it.
ImportFileItem memoryItem(const QString& name, const QByteArray& bytes, qint64 size = -1)
{
    // Captures the bytes by copy, so the item can be read after the caller's array is gone. A
    // negative size means the true length, and any other value lets the reported size differ from
    // what is read.
    auto read = [bytes]() -> QCoro::Task<QByteArray> {
        co_return bytes;
    };
    return ImportFileItem{name,         read,        QString(), QString(), size < 0 ? bytes.size() : size,
                          std::nullopt, std::nullopt};
}

// Reads through the item's own readBytes, so a test can make a single file fail by replacing that
// function.
ImportItemReader ownReader()
{
    return [](const ImportFileItem& item) {
        return item.readBytes();
    };
}

// Plans in files mode with an empty image index, so no image can be found to copy. The generous
// time limit leaves room for files at the size limit.
BatchScanResult planFiles(QList<ImportFileItem> items, const Clock& clock)
{
    return runTask(buildImportPlan(ImageIndex(), std::move(items), ImportFileMode::files, ownReader(), clock),
                   std::chrono::seconds(120));
}

// Undated files take the fake clock's now, never the wall clock's.
BatchScanResult planFiles(QList<ImportFileItem> items)
{
    const FakeClock clock;
    return planFiles(std::move(items), clock);
}

// Gives an empty string when the name is not among the refused files, so comparing it with a
// reason also proves that the file is listed.
QString invalidReason(const BatchScanResult& plan, const QString& name)
{
    for (const ScanInvalidEntry& entry : plan.invalid)
        if (entry.name == name)
            return entry.reason;
    return {};
}

// The first 8 hex digits of the MD5 of the key's UTF-8 bytes, worked out here independently of the
// planner to state the names it should give on a clash.
QString hashPrefix(const QString& key)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
}

// A vault as note tools leave them: nested folders, a settings folder, links, images referred to
// in every way, and files that are no UTF-8 text.
TEST(ImportPlanTest, PlansAVault)
{
    QTemporaryDir root;
    const QString vault = root.filePath(u"Vault"_s);
    // The three images differ in size (1000, 200 and 30 bytes), so the estimated total further
    // down shows which were counted and how often.
    writeVaultFile(vault + u"/assets/a.png"_s, QByteArray(1000, 'a'));
    writeVaultFile(vault + u"/media/x/pic.png"_s, QByteArray(200, 'p'));
    writeVaultFile(vault + u"/media/shot.png"_s, QByteArray(30, 's'));
    writeVaultFile(vault + u"/.obsidian/ignored.md"_s, "# hidden");
    // Seven references in this order: a relative path, a bare name in other letter case, an embed
    // with a width, an embed of a note, an HTML tag, a web address and a name that exists nowhere.
    const QByteArray note = "# Note\n![](../assets/a.png) ![](A.PNG) ![[pic.png|200]] ![[Other note]]\n"
                            "<IMG SRC='../media/shot.png'> ![](https://h.example/x.png) ![](missing.png)";
    writeVaultFile(vault + u"/notes/note.md"_s, note);
    // A byte order mark stands before the front matter, which must still be recognised for the
    // title and date to be taken from it.
    writeVaultFile(vault + u"/bom.md"_s, "\xEF\xBB\xBF---\ntitle: 有标记\ndate: 2024-03-05\n---\nbody");
    // The bytes E9 and E8 are Latin-1 letters and do not form valid UTF-8 here.
    writeVaultFile(vault + u"/latin1.md"_s, "caf\xE9 cr\xE8me");
    // The length is given because the text contains a NUL, at which a plain literal would end
    // after 4 bytes.
    writeVaultFile(vault + u"/nul.md"_s, QByteArray("text\0text", 9));
    writeVaultFile(vault + u"/notes.txt"_s, "plain");
    // One link to a file and one to a folder. Neither appears in the plan, not even among the
    // refused files, so links are not followed and no article is planned twice.
    ASSERT_TRUE(QFile::link(vault + u"/bom.md"_s, vault + u"/linked.md"_s));
    ASSERT_TRUE(QFile::link(vault + u"/notes"_s, vault + u"/linked-folder"_s));

    // Shared, because the source and the copy of it held by the reader below both refer to the
    // tree.
    const auto tree = std::make_shared<IoTreeSource>(vault);
    const ImportTreeListing listing = runTask(tree->listTree(kImportTreeMaxNodes));
    FolderItems folder = assembleFolderItems(listing.nodes);
    const SelectedBatchSource source{
        ImportFileMode::folder, folder.items, folder.imageIndex, tree, u"Vault"_s, listing.truncated};
    ImportItemReader read = [source](const ImportFileItem& item) {
        return source.read(item);
    };
    const FakeClock clock;
    const BatchScanResult plan =
        runTask(buildImportPlan(source.imageIndex, source.items, source.mode, std::move(read), clock));

    // Articles are ordered by file name, not by path. By path notes.txt would come before
    // notes/note.md, since '.' sorts before '/'.
    ASSERT_EQ(plan.articles.size(), 3);
    EXPECT_EQ(plan.articles[0].item.name, u"bom.md"_s);
    EXPECT_EQ(plan.articles[0].parsed.title, u"有标记"_s);
    EXPECT_EQ(plan.articles[0].date, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(plan.articles[1].item.name, u"note.md"_s);
    EXPECT_EQ(plan.articles[2].item.name, u"notes.txt"_s);
    EXPECT_EQ(invalidReason(plan, u"latin1.md"_s), u"编码不支持（仅 UTF-8）"_s);
    EXPECT_EQ(invalidReason(plan, u"nul.md"_s), u"疑似二进制文件"_s);
    // Only the two undecodable texts are listed as refused. The images, the hidden note and the
    // links are passed over silently.
    EXPECT_EQ(plan.invalid.size(), 2);

    const PlannedArticle& article = plan.articles[1];
    EXPECT_EQ(article.parsed.title, u"Note"_s);
    // The note has no front matter, so its date is the file's modification time.
    EXPECT_EQ(article.date, QDateTime::fromMSecsSinceEpoch(*article.item.modifiedMs)) << "dated by the file";
    struct Expected {
        PlannedImageAction action;
        QString node;
        QString name;
    };
    // One entry per reference, in text order. The first two lead to the same image and so share
    // one name. The embed of a note and the missing file are both kept as written, without node or
    // name.
    const std::vector<Expected> expected{
        {PlannedImageAction::copy, u"assets/a.png"_s, u"a.png"_s},
        {PlannedImageAction::copy, u"assets/a.png"_s, u"a.png"_s},
        {PlannedImageAction::copy, u"media/x/pic.png"_s, u"pic.png"_s},
        {PlannedImageAction::keep, QString(), QString()},
        {PlannedImageAction::copy, u"media/shot.png"_s, u"shot.png"_s},
        {PlannedImageAction::download, QString(), u"x.png"_s},
        {PlannedImageAction::keep, QString(), QString()},
    };
    // Stops the test here on a different count, since the loop below indexes both lists together.
    ASSERT_EQ(article.images.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const PlannedImage& image = article.images[static_cast<qsizetype>(i)];
        EXPECT_EQ(image.action, expected[i].action) << i;
        EXPECT_EQ(image.node ? image.node->relPath : QString(), expected[i].node) << i;
        EXPECT_EQ(image.name.value_or(QString()), expected[i].name) << i;
    }
    EXPECT_EQ(article.images[4].ref.kind, ImportImageRefKind::html);
    EXPECT_EQ(article.copyCount(), 4);
    EXPECT_EQ(article.downloadCount(), 1);
    EXPECT_EQ(article.missingCount(), 2);
    // Every reference is in exactly one group: 4 copied, 1 downloaded and 2 missing.
    EXPECT_EQ(plan.imageCount(), 7);
    // Bytes of the three files, the four copies and one download.
    const qint64 fileBytes = plan.articles[0].item.size + note.size() + 5;
    // a.png is counted twice, once for each reference to it. The download has no known size and is
    // taken as a flat 307200 bytes (300 KiB), and the two missing images add nothing.
    EXPECT_EQ(plan.estimatedBytes, fileBytes + 1000 + 1000 + 200 + 30 + 307200);
    EXPECT_FALSE(plan.truncated);
    EXPECT_FALSE(plan.collectionId);
}

// The limit is inclusive and checked on two figures. reported.md holds 5 bytes but claims one too
// many, while read.md claims 0 and turns out one byte too long when read.
TEST(ImportPlanTest, SizeLimitOnReportedAndReadBytes)
{
    QByteArray exactly(kMaxImportFileBytes, 'a');
    const BatchScanResult plan = planFiles({
        memoryItem(u"exact.md"_s, exactly),
        memoryItem(u"reported.md"_s, "small", kMaxImportFileBytes + 1),
        memoryItem(u"read.md"_s, exactly + 'b', 0),
    });
    ASSERT_EQ(plan.articles.size(), 1);
    EXPECT_EQ(plan.articles[0].item.name, u"exact.md"_s);
    // Refused files add nothing to the estimate.
    EXPECT_EQ(plan.estimatedBytes, kMaxImportFileBytes);
    EXPECT_EQ(invalidReason(plan, u"reported.md"_s), u"正文超过 10MB 上限"_s);
    EXPECT_EQ(invalidReason(plan, u"read.md"_s), u"正文超过 10MB 上限"_s);
}

TEST(ImportPlanTest, ArticleCapInNameOrder)
{
    // Builds the files in descending order, so the plan has to sort them. The numbers are padded
    // to four digits so that name order equals number order, where n10 would otherwise come before
    // n2.
    const auto items = [](int count, QList<ImportFileItem> after = {}) {
        QList<ImportFileItem> list;
        for (int i = count - 1; i >= 0; --i)
            list.append(memoryItem(u"n"_s + QString::number(i).rightJustified(4, u'0') + u".md"_s, "text"));
        return list + after;
    };
    const BatchScanResult many = planFiles(items(1200));
    EXPECT_EQ(many.articles.size(), 1000);
    EXPECT_TRUE(many.truncated);
    EXPECT_EQ(many.articles.constFirst().item.name, u"n0000.md"_s);
    EXPECT_EQ(many.articles.constLast().item.name, u"n0999.md"_s);

    EXPECT_FALSE(planFiles(items(1000)).truncated);
    // Whatever follows the 1000th article, valid or not, is neither planned nor listed.
    const BatchScanResult invalidAfter = planFiles(items(1000, {memoryItem(u"z.png"_s, "x")}));
    // z.png sorts after n0999.md, so the cap is already reached when its turn comes. It marks the
    // plan as cut short although it would never have become an article.
    EXPECT_TRUE(invalidAfter.truncated);
    EXPECT_TRUE(invalidAfter.invalid.isEmpty());
    // Invalid entries do not count towards the 1000.
    const BatchScanResult invalidBefore = planFiles(items(1000, {memoryItem(u"a.png"_s, "x")}));
    // a.png sorts before n0000.md even though it was appended last. It is examined first and
    // listed as refused, and all 1000 articles still fit.
    EXPECT_FALSE(invalidBefore.truncated);
    EXPECT_EQ(invalidBefore.articles.size(), 1000);
    EXPECT_EQ(invalidBefore.invalid.size(), 1);
}

TEST(ImportPlanTest, TextChecks)
{
    // Both texts are 100 bytes long. Two control characters in a hundred still pass as text and
    // three make the file binary, which puts the threshold between 2% and 3%.
    const QByteArray twoControls = QByteArray(98, 'a') + "\x01\x02";
    const QByteArray threeControls = QByteArray(97, 'a') + "\x01\x02\x1f";
    auto failing = memoryItem(u"unreadable.md"_s, {});
    // The unreachable co_return makes this lambda a coroutine. The exception then surfaces where
    // the task is awaited, not in the call that creates it.
    failing.readBytes = []() -> QCoro::Task<QByteArray> {
        throw std::runtime_error("disk gone");
        co_return QByteArray();
    };
    // tabs.md holds whitespace controls except for one letter, and these do not count as binary.
    // The bad UTF-8 comes in three kinds: a three-byte character cut after two bytes, an encoded
    // surrogate, and a slash written in more bytes than it needs.
    const BatchScanResult plan = planFiles({
        memoryItem(u"two.md"_s, twoControls),
        memoryItem(u"three.md"_s, threeControls),
        memoryItem(u"tabs.md"_s, "a\t\n\v\f\r" + QByteArray(10, '\r')),
        memoryItem(u"blank.md"_s, "\n  \n\t\n"),
        memoryItem(u"bom-only.md"_s, "\xEF\xBB\xBF  \n"),
        memoryItem(u"cut.md"_s, "text \xE4\xB8"),
        memoryItem(u"surrogate.md"_s, "text \xED\xA0\x80"),
        memoryItem(u"overlong.md"_s, "text \xC0\xAF"),
        memoryItem(u"md"_s, "text"),
        memoryItem(u".md"_s, "text"),
        memoryItem(u"note.MD"_s, "text"),
        failing,
    });
    QStringList planned;
    for (const PlannedArticle& article : plan.articles)
        planned.append(article.item.name);
    // The extension is matched without regard to letter case, and the unreadable file does not
    // keep the others from being planned.
    EXPECT_EQ(planned, (QStringList{u"note.MD"_s, u"tabs.md"_s, u"two.md"_s}));
    EXPECT_EQ(invalidReason(plan, u"three.md"_s), u"疑似二进制文件"_s);
    EXPECT_EQ(invalidReason(plan, u"blank.md"_s), u"空文件"_s);
    // The byte order mark is dropped before the check for content, so a file with nothing but the
    // mark and whitespace counts as empty.
    EXPECT_EQ(invalidReason(plan, u"bom-only.md"_s), u"空文件"_s);
    EXPECT_EQ(invalidReason(plan, u"cut.md"_s), u"编码不支持（仅 UTF-8）"_s);
    EXPECT_EQ(invalidReason(plan, u"surrogate.md"_s), u"编码不支持（仅 UTF-8）"_s);
    EXPECT_EQ(invalidReason(plan, u"overlong.md"_s), u"编码不支持（仅 UTF-8）"_s);
    EXPECT_EQ(invalidReason(plan, u"md"_s), u"不是 Markdown 或文本文件"_s);
    // A leading dot alone makes no extension: .md is refused just like md, which has no dot at
    // all.
    EXPECT_EQ(invalidReason(plan, u".md"_s), u"不是 Markdown 或文本文件"_s);
    EXPECT_EQ(invalidReason(plan, u"unreadable.md"_s), u"读取失败"_s);
}

// In-memory items carry no modification time and this text has no front matter, so the clock is
// the only source left for the date.
TEST(ImportPlanTest, PickedFilesAreDatedNow)
{
    FakeClock clock(QDateTime(QDate(2026, 2, 3), QTime(4, 5)));
    const BatchScanResult plan = planFiles({memoryItem(u"a.md"_s, "![](a.png) ![](/abs.png)")}, clock);
    ASSERT_EQ(plan.articles.size(), 1);
    EXPECT_EQ(plan.articles[0].date, clock.now());
    EXPECT_EQ(plan.articles[0].missingCount(), 2) << "picked files have no folder to copy from";
}

// The span and matched text are arbitrary, because the checks on planImage depend only on the
// target and the kind.
ImportImageRef refTo(const QString& target, ImportImageRefKind kind = ImportImageRefKind::markdown)
{
    return ImportImageRef{0, 1, u"r"_s, target, kind};
}

TEST(ImportPlanTest, PlansEachImage)
{
    // Three files share the name photo.png apart from letter case, in the order x, y, z. That
    // order decides which one a bare name finds.
    const QList<ImportTreeNode> nodes{
        {u"notes"_s, u"notes"_s, true, 0, std::nullopt},  {u"assets/a.png"_s, u"a.png"_s, false, 10, 1},
        {u"x/photo.png"_s, u"photo.png"_s, false, 20, 1}, {u"y/photo.png"_s, u"photo.png"_s, false, 30, 1},
        {u"z/Photo.png"_s, u"Photo.png"_s, false, 40, 1},
    };
    const ImageLookup images(assembleFolderItems(nodes).imageIndex);
    // Both collections live through the whole test: used holds the names given out and assigned
    // remembers the name of each address or image. Moving or removing a plan() call can change the
    // names expected after it.
    QSet<QString> used;
    QHash<QString, QString> assigned;
    const auto plan = [&](const QString& target, ImportFileMode mode = ImportFileMode::folder,
                          ImportImageRefKind kind = ImportImageRefKind::markdown) {
        // The article lies in the folder notes, so relative targets are resolved from there.
        return planImage(u"notes"_s, images, mode, refTo(target, kind), used, assigned);
    };

    const QString first = u"https://a.example/p/x.png?size=2#top"_s;
    const QString second = u"https://b.example/x.png"_s;
    // The name comes from the last part of the path, without query and fragment. The second
    // address also ends in x.png, so it gets the hash of its whole address in front.
    EXPECT_EQ(plan(first).name, u"x.png"_s);
    EXPECT_EQ(plan(second).name, hashPrefix(second) + u"_x.png"_s);
    EXPECT_EQ(plan(first).name, u"x.png"_s) << "one address, one name";
    // An address without a path offers no name, so "img" is used. The next one ends in two dots,
    // falls back to "img" as well, finds it taken and gets its hash prefix.
    EXPECT_EQ(plan(u"https://c.example"_s).name, u"img"_s);
    EXPECT_EQ(plan(u"https://c.example/a/.."_s).name, hashPrefix(u"https://c.example/a/.."_s) + u"_img"_s)
        << "a name of dots alone";
    // Percent escapes are decoded for the name: E5 9B BE is the UTF-8 form of 图.
    EXPECT_EQ(plan(u"https://d.example/%E5%9B%BE.png"_s).name, u"图.png"_s);

    // Backslashes separate folders too: from notes, one step up and into assets gives
    // assets/a.png.
    const PlannedImage relative = plan(u"..\\assets\\a.png"_s);
    EXPECT_EQ(relative.action, PlannedImageAction::copy);
    EXPECT_EQ(relative.node->relPath, u"assets/a.png"_s);
    EXPECT_EQ(relative.name, u"a.png"_s);
    EXPECT_EQ(plan(u"./../assets/A.PNG"_s).name, u"a.png"_s) << "path without letter case, same image";
    // notes/photo.png does not exist, so the bare name is looked up across the whole vault.
    EXPECT_EQ(plan(u"photo.png"_s).node->relPath, u"x/photo.png"_s) << "first of the name in walk order";
    EXPECT_EQ(plan(u"PHOTO.PNG"_s).node->relPath, u"x/photo.png"_s);
    // A path that leads to a file wins over the lookup by name, which would have given
    // x/photo.png.
    EXPECT_EQ(plan(u"../y/photo.png"_s).node->relPath, u"y/photo.png"_s);
    // An embed's base name is taken after its path is normalised; a Markdown image's before.
    EXPECT_EQ(plan(u"q/photo.png/."_s, ImportFileMode::folder, ImportImageRefKind::wikiLink).node->relPath,
              u"x/photo.png"_s);
    // Taken from the raw target, the base name is ".", which matches no image.
    EXPECT_EQ(plan(u"q/photo.png/."_s).action, PlannedImageAction::keep);

    // Absolute paths are kept although a.png is in the index, so the lookup by name is not tried
    // for them. nothing.png is relative and simply not found.
    for (const QString& target :
         {u"/Users/me/a.png"_s, u"C:/pics/a.png"_s, u"c:\\pics\\a.png"_s, u"nothing.png"_s}) {
        const PlannedImage kept = plan(target);
        EXPECT_EQ(kept.action, PlannedImageAction::keep) << target.toStdString();
        EXPECT_FALSE(kept.name);
        EXPECT_FALSE(kept.node);
    }
    // The same target is copied in folder mode, but in files mode there is no folder to resolve it
    // against.
    EXPECT_EQ(plan(u"../assets/a.png"_s, ImportFileMode::files).action, PlannedImageAction::keep);
}

TEST(ImportPlanTest, NameHelpers)
{
    QSet<QString> used{u"photo.png"_s, hashPrefix(u"k"_s) + u"_photo.png"_s};
    // Names are compared without letter case, so both Photo.PNG and its prefixed form are taken,
    // and a counter is added at the very end. The result is entered in used, which is why the same
    // call then gives _2.
    EXPECT_EQ(uniqueImageName(u"Photo.PNG"_s, used, u"k"_s), hashPrefix(u"k"_s) + u"_Photo.PNG_1"_s);
    EXPECT_EQ(uniqueImageName(u"Photo.PNG"_s, used, u"k"_s), hashPrefix(u"k"_s) + u"_Photo.PNG_2"_s);

    // Separators, characters that Windows forbids in file names, control characters and outer
    // spaces are removed. If nothing or only dots remain the name becomes "img", while "..a" stays
    // because it has a letter.
    const std::vector<std::pair<QString, QString>> sanitized{
        {u" a/b\\c:d*e?f\"g<h>i|j\u0001k.png "_s, u"abcdefghijk.png"_s},
        {u"///"_s, u"img"_s},
        {u".."_s, u"img"_s},
        {u" . "_s, u"img"_s},
        {u"..a"_s, u"..a"_s},
    };
    for (const auto& [in, out] : sanitized)
        EXPECT_EQ(sanitizeImageBase(in), out) << in.toStdString();

    // Steps above the root stop at the root, and empty or "." parts vanish. Percent escapes stay
    // as they are at this stage.
    const std::vector<std::tuple<QString, QString, QString>> relative{
        {u"notes"_s, u"../assets/a.png"_s, u"assets/a.png"_s},
        {u"notes"_s, u"./img//./x.png"_s, u"notes/img/x.png"_s},
        {QString(), u"../../a.png"_s, u"a.png"_s},
        {u"a/b"_s, u"../../../c%20d.png"_s, u"c%20d.png"_s},
        {QString(), u"././a.png"_s, u"a.png"_s},
    };
    for (const auto& [dir, path, out] : relative)
        EXPECT_EQ(normalizeRelative(dir, path), out) << path.toStdString();

    // Cuts off query and fragment, and accepts either kind of slash.
    EXPECT_EQ(importBaseName(u"https://h.example/a/b.png?x=1#y"_s), u"b.png"_s);
    EXPECT_EQ(importBaseName(u"dir\\sub\\c.png"_s), u"c.png"_s);
    EXPECT_EQ(importBaseName(u"plain.png"_s), u"plain.png"_s);
}

TEST(ImportPlanTest, EstimatedBytesOfOneArticle)
{
    QTemporaryDir root;
    writeVaultFile(root.filePath(u"one.png"_s), QByteArray(1234, 'o'));
    writeVaultFile(root.filePath(u"two.png"_s), QByteArray(567, 't'));
    const QByteArray text = "![](one.png) ![](two.png) ![](https://h.example/p.png) ![](none.png)";
    writeVaultFile(root.filePath(u"a.md"_s), text);
    const auto tree = std::make_shared<IoTreeSource>(root.path());
    const FolderItems folder = assembleFolderItems(runTask(tree->listTree(kImportTreeMaxNodes)).nodes);
    // Folder items are read through the tree by their node, which must therefore be set. The read
    // is given the size limit too.
    ImportItemReader read = [tree](const ImportFileItem& item) {
        return tree->read(*item.node, kMaxImportFileBytes);
    };
    const FakeClock clock;
    const BatchScanResult plan = runTask(
        buildImportPlan(folder.imageIndex, folder.items, ImportFileMode::folder, std::move(read), clock));
    ASSERT_EQ(plan.articles.size(), 1);
    EXPECT_EQ(plan.copyCount(), 2);
    EXPECT_EQ(plan.downloadCount(), 1);
    EXPECT_EQ(plan.missingCount(), 1);
    // The text itself, the two copies at their real sizes and the flat 307200 for the download.
    // The missing image counts as 0.
    EXPECT_EQ(plan.estimatedBytes, text.size() + 1234 + 567 + 307200);
}

// A 10 MiB file of unclosed openers and images is read, parsed and planned off the UI thread.
TEST(ImportPlanTest, ALargeFileNeverStallsTheUiThread)
{
    // Each round adds 56 bytes: three complete images, then three openers that are never closed,
    // which tempt a parser to search far ahead every time. The loop stops within 64 bytes of the
    // limit after about 187,000 rounds, so the last round still fits.
    QByteArray text = "# Big\n";
    while (text.size() < kMaxImportFileBytes - 64)
        text += "![](img/a.png) ![[b.png]] <img src=\"c.png\"> ![ <img ![[ ";
    text.truncate(kMaxImportFileBytes);
    // Started after the text is built and stopped right after planning, so only the planning is
    // measured.
    EventLoopGaps gaps;
    const BatchScanResult plan = planFiles({memoryItem(u"big.md"_s, text)});
    gaps.stop();
    ASSERT_EQ(plan.articles.size(), 1);
    EXPECT_GT(plan.articles[0].images.size(), 100000);
    // Without a single beat the event loop would not have run, and the longest gap below would
    // mean nothing.
    EXPECT_GT(gaps.beats(), 0);
    EXPECT_LT(gaps.longestMs(), 50) << "the UI thread's longest stretch without its event loop";
}

} // namespace
