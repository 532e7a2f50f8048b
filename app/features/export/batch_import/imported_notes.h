#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The notes without a URL that batch imports saved, by where each came from and what it said, so
// that importing the same files again does not save them twice. One line of JSON per note in
// "<data>/.imported-notes.jsonl", appended after each commit; a line a crash cut short is skipped.
// Blocking: load and record on the thread pool.
class ImportedNotes {
public:
    // The note's path in its selection (its folder-relative path, else its file name) and the
    // SHA-256 of its body.
    static QString keyOf(const QString& sourcePath, const QString& body);

    // The record of the data directory; empty when there is none yet.
    static ImportedNotes load(const QString& dataDir);

    // The article a note of that key became, when one did.
    std::optional<QString> articleFor(const QString& key) const;
    // Appends (key, article id) pairs; throws when the file cannot be written.
    void record(const QList<std::pair<QString, QString>>& saved);

private:
    QString path_;
    QHash<QString, QString> articles_;
    // The file ends with a whole line (or is empty): a crash may have cut the last one short.
    bool endsWithLine_ = true;
};
