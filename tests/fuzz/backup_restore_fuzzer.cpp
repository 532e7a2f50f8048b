// The restore's reading of a backup file (either format, recognised as the restore recognises it)
// and the file side of writing it, on any bytes: no crash, no undefined behaviour, no input that
// keeps it busy for long, nothing written outside "<data>/articles/<safe id>", and no article left
// half written when staging its files fails.

#include "app/core/platform/app_storage_paths.h"
#include "app/features/export/backup_restore/backup_reader.h"
#include "app/features/export/backup_restore/staged_article_files.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Unlike assert, this check also holds in builds with NDEBUG. The abort is what makes libFuzzer
// keep the input as a finding.
void require(bool holds, const char* what, const QString& detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "broken: %s\n%s\n", what, detail.left(2000).toUtf8().constData());
    std::abort();
}

// Every file and link of the sandbox outside the backup itself lies in a safe article folder.
void checkWrittenInside(const QString& root)
{
    // Hidden brings in dot folders and System brings in broken links, which a plain listing would
    // skip. Links are listed but not followed, as FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(root).relativeFilePath(it.next());
        if (relative == u"backup"_s || relative == u"data"_s || relative == u"data/articles"_s)
            continue;
        const QStringList parts = relative.split(u'/');
        // The size test comes first because parts[2] would be out of range on a shorter path.
        // "data/articles/a1/x.md" passes if "a1" is a safe id; "data/x.md" has two parts and
        // fails.
        require(parts.size() >= 3 && parts[0] == u"data"_s && parts[1] == u"articles"_s &&
                    AppStoragePaths::isSafeArticleId(parts[2]),
                "written outside an article folder", relative);
        require(!it.fileInfo().isSymLink(), "a link was written", relative);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 0;
    const QString backup = sandbox.filePath(u"backup"_s);
    {
        // The inner scope closes the file, so its bytes are flushed before readBackup opens the
        // same path.
        QFile file(backup);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QString dataDir = sandbox.filePath(u"data"_s);
    QDir().mkpath(dataDir);
    const ImportLimits limits{
        .maxTextEntryBytes = 1 << 20, .maxArticleDataBytes = 1 << 20, .maxImageBytes = 1 << 20};

    backup_reader::BackupReading reading;
    try {
        // The constant argument, in place of a clock reading, lets a saved input replay the same
        // way.
        reading = backup_reader::readBackup(backup, 1'700'000'000'000, limits);
    } catch (const std::exception&) {
        // Throwing is an accepted answer to malformed bytes; only a crash or a broken check
        // counts.
        return 0;
    }
    std::unique_ptr<BackupArchive> archive;
    if (reading.isZip) {
        try {
            // For the other format the archive stays null, and that null is passed on to
            // restoredContent and the staging source.
            archive = std::make_unique<BackupArchive>(backup);
        } catch (const std::exception&) {
            return 0;
        }
    }
    for (const ArticleImportPayload& payload : std::as_const(reading.payloads)) {
        require(AppStoragePaths::isSafeArticleId(payload.row.id), "an unsafe id was read", payload.row.id);
        const QString folder = dataDir + u"/articles/"_s + payload.row.id;
        // Two payloads may carry the same id, so the folder can already be there from an earlier
        // one.
        const bool existed = QFileInfo::exists(folder);
        // Declared outside the try so the handler can roll back. It is still empty if
        // restoredContent or stage threw.
        std::optional<StagedArticleFiles> staged;
        try {
            const StagedArticleFiles::Source source{
                .articleId = payload.row.id,
                .content = backup_reader::restoredContent(payload, archive.get(), limits),
                .translationZh = payload.translationZh,
                .translationMeta = payload.translationMeta,
                .imageEntries = payload.imageEntries,
                .archive = archive.get(),
                .limits = limits};
            staged = StagedArticleFiles::stage(dataDir, source);
            staged->swapIn();
            staged->commit();
        } catch (const std::exception&) {
            if (staged)
                staged->rollBack();
            // If a first "a1" was committed and a second one fails, existed is true and the folder
            // may stay.
            require(existed || !QFileInfo::exists(folder), "a failed article left its folder",
                    payload.row.id);
        }
        // Runs after success and failure alike, while staged is still alive, so the cleanup cannot
        // be left to its destructor.
        require(!QFileInfo::exists(dataDir + u"/.restore-staging"_s), "staging left behind", payload.row.id);
    }
    checkWrittenInside(sandbox.path());
    return 0;
}
