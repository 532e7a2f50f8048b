#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

class AppDatabase;
class Clock;

// The whole live library as one read-only document for an outside AI agent: every live article
// with its reading state, highlights (with thoughts and AI threads) and article notes.
class ContentSnapshot {
public:
    ContentSnapshot(qint64 exportedAtMs, QList<Article> articles, QHash<QString, QList<Highlight>> highlights,
                    QHash<QString, QList<ArticleNote>> articleNotes);

    qint64 exportedAtMs() const { return exportedAtMs_; }
    const QList<Article>& articles() const { return articles_; }

    // {"kind": "content-snapshot", "schemaVersion": 1, "exportedAt", "articles"}; every key always
    // present (null where a value is absent), an article missing from a map with empty lists.
    nlohmann::ordered_json toJson() const;
    // The compact JSON of toJson (non-ASCII as is, reals always with a decimal point) and one "\n",
    // as UTF-8.
    QByteArray encode() const;

private:
    qint64 exportedAtMs_;
    QList<Article> articles_;
    QHash<QString, QList<Highlight>> highlights_;
    QHash<QString, QList<ArticleNote>> articleNotes_;
};

// Reads the snapshot from the library: the live articles with every live highlight and article
// note in one read transaction (the lists in the repository's orders), then "now".
class ContentSnapshotBuilder {
public:
    ContentSnapshotBuilder(AppDatabase& database, Clock& clock);

    [[nodiscard]] QCoro::Task<ContentSnapshot> build();
    // build, then encode on the thread pool: the UI thread only hands the lists over.
    [[nodiscard]] QCoro::Task<QByteArray> buildEncoded();

private:
    AppDatabase& database_;
    Clock& clock_;
};
