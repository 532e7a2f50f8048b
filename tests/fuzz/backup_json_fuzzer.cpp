// The backup reader's JSON path on any bytes, nested as deep as a few bytes can ask: the first two
// bytes give a depth (up to 65535) at which the rest sits, once as an AI thread's messages of an
// article and once at the top of the file. No crash (the reader once overflowed the stack on deep
// values), no undefined behaviour, no unsafe article id read.

#include "app/core/platform/app_storage_paths.h"
#include "app/features/export/backup_restore/backup_reader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Qt::StringLiterals;

namespace {

void require(bool holds, const char* what, const QString& detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "broken: %s\n%s\n", what, detail.left(2000).toUtf8().constData());
    std::abort();
}

std::string nested(std::size_t depth, const std::string& inner)
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

void readAsBackup(const QString& file, const std::string& text)
{
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        out.write(text.data(), qint64(text.size()));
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
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t depth = std::size_t(data[0]) << 8 | data[1];
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 0;
    const QString file = sandbox.filePath(u"backup.json"_s);
    readAsBackup(file,
                 R"({"version":2,"articles":[{"id":"a","highlights":[{"id":"h","aiThreads":[{"messages":)" +
                     nested(depth, rest) + "}]}]}]}");
    readAsBackup(file, nested(depth, rest));
    readAsBackup(file, rest);
    return 0;
}
