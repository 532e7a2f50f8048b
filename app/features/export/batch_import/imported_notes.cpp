/*
 * Remembers which notes were already imported by mapping a key of source path and body hash to an
 * article id. Loading reads the JSON-lines file into a hash that lookups use; recording appends
 * new lines and extends the same hash. One flag, set by both, tells whether the file ends in a
 * line break, so load has to come before the first record.
 */
#include "app/features/export/batch_import/imported_notes.h"

#include "account/src/network/json_kit.h"

#include <QCryptographicHash>
#include <QFile>

using namespace Qt::StringLiterals;

QString ImportedNotes::keyOf(const QString& sourcePath, const QString& body)
{
    return sourcePath + u'\n' +
           QString::fromLatin1(QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256).toHex());
}

ImportedNotes ImportedNotes::load(const QString& dataDir)
{
    ImportedNotes notes;
    notes.path_ = dataDir + u"/.imported-notes.jsonl"_s;
    QFile file(notes.path_);
    if (!file.open(QIODevice::ReadOnly))
        return notes;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        notes.endsWithLine_ = line.endsWith('\n');
        // With exceptions switched off, a cut line parses to a discarded value instead of
        // throwing, and then fails the object test.
        const Json entry = Json::parse(line.constBegin(), line.constEnd(), nullptr, false);
        if (!entry.is_object() || !entry.contains("key") || !entry["key"].is_string() ||
            !entry.contains("id") || !entry["id"].is_string())
            continue;
        notes.articles_.insert(QString::fromStdString(entry["key"].get<std::string>()),
                               QString::fromStdString(entry["id"].get<std::string>()));
    }
    return notes;
}

std::optional<QString> ImportedNotes::articleFor(const QString& key) const
{
    const auto found = articles_.constFind(key);
    return found == articles_.cend() ? std::nullopt : std::optional(found.value());
}

void ImportedNotes::record(const QList<std::pair<QString, QString>>& saved)
{
    if (saved.isEmpty())
        return;
    // Without this break the first new entry would join an unfinished last line, and the next load
    // would skip both.
    QByteArray lines = endsWithLine_ ? QByteArray() : QByteArray("\n");
    for (const auto& [key, id] : saved) {
        lines += QByteArray::fromStdString(Json{{"key", key.toStdString()}, {"id", id.toStdString()}}.dump());
        lines += '\n';
        articles_.insert(key, id);
    }
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(lines) != lines.size() ||
        !file.flush())
        throw std::runtime_error("cannot write " + path_.toStdString() + ": " +
                                 file.errorString().toStdString());
    endsWithLine_ = true;
}
