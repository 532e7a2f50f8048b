// A snapshot of the automatic backup as the restore reads it: any bytes are inflated under the
// cap and, when they inflate, read as the JSON backup the import analyses. No crash, no undefined
// behaviour, nothing inflated past the cap, no unsafe article id read.

#include "app/core/platform/app_storage_paths.h"
#include "app/features/export/auto_backup/snapshot_codec.h"
#include "app/features/export/backup_restore/backup_reader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kSnapshotFuzzCap = 4 << 20;

void require(bool holds, const char* what, const QString& detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "broken: %s\n%s\n", what, detail.left(2000).toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray gzip(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray json;
    try {
        json = snapshot_codec::decode(gzip, kSnapshotFuzzCap);
    } catch (const SnapshotReadError& error) {
        require(error.message() == u"快照读取失败，请重新选择"_s, "a read error without its text",
                error.message());
        return 0;
    }
    require(json.size() <= kSnapshotFuzzCap, "inflated past the cap", QString::number(json.size()));
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 0;
    const QString file = sandbox.filePath(u"snapshot.json"_s);
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 0;
        out.write(json);
    }
    const ImportLimits limits{
        .maxTextEntryBytes = 1 << 20, .maxArticleDataBytes = 1 << 20, .maxImageBytes = 1 << 20};
    try {
        const backup_reader::BackupReading reading =
            backup_reader::readBackup(file, 1'700'000'000'000, limits);
        for (const ArticleImportPayload& payload : reading.payloads)
            require(AppStoragePaths::isSafeArticleId(payload.row.id), "an unsafe id was read",
                    payload.row.id);
    } catch (const std::exception&) {
        return 0;
    }
    return 0;
}
