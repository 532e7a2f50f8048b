/*
 * Defines the table order and the index statements that SchemaMigration::create runs on a new
 * database file. Each index description and both lists are function-local statics, so they are
 * built on first call, stay at one address until the program ends and do not depend on
 * initialisation order between source files. That fixed address is what lets the lists store plain
 * pointers. allSchemaEntities() flattens both lists into names and statements, in the same order
 * as creation.
 */
#include "app/core/database/schema.h"

using namespace Qt::StringLiterals;

const std::vector<const TableSchema*>& schemaTables()
{
    // A table added here reaches new files only; a file of an older version gets it from a step in
    // SchemaMigration::upgrade, under a raised kSchemaVersion.
    static const std::vector<const TableSchema*> tables{
        &articlesTable(),           &highlightsTable(),         &highlightNotesTable(),
        &highlightAiThreadsTable(), &articleNotesTable(),       &articleAnnotationSyncStatesTable(),
        &collectionsTable(),        &articleCollectionsTable(), &readingSessionsTable(),
        &syncSessionsTable(),
    };
    return tables;
}

const IndexDescription& idxHighlightsArticle()
{
    // The index and table names stand twice, as fields and inside the statement, and must agree.
    // Without IF NOT EXISTS the statement fails if the index is already there.
    static const IndexDescription index{u"idx_highlights_article"_s, u"highlights"_s,
                                        u"CREATE INDEX idx_highlights_article ON highlights (article_id)"_s};
    return index;
}

const IndexDescription& idxHighlightNotesHighlight()
{
    static const IndexDescription index{
        u"idx_highlight_notes_highlight"_s, u"highlight_notes"_s,
        u"CREATE INDEX idx_highlight_notes_highlight ON highlight_notes (highlight_id)"_s};
    return index;
}

const IndexDescription& idxHighlightAiThreadsHl()
{
    static const IndexDescription index{
        u"idx_highlight_ai_threads_hl"_s, u"highlight_ai_threads"_s,
        u"CREATE INDEX idx_highlight_ai_threads_hl ON highlight_ai_threads (highlight_id)"_s};
    return index;
}

const IndexDescription& idxArticleCollectionsArticle()
{
    static const IndexDescription index{
        u"idx_article_collections_article"_s, u"article_collections"_s,
        u"CREATE INDEX idx_article_collections_article ON article_collections (article_id)"_s};
    return index;
}

const IndexDescription& idxArticleCollectionsCollection()
{
    // article_collections has one index per direction: this one serves lookups by collection,
    // idx_article_collections_article those by article.
    static const IndexDescription index{
        u"idx_article_collections_collection"_s, u"article_collections"_s,
        u"CREATE INDEX idx_article_collections_collection ON article_collections (collection_id)"_s};
    return index;
}

const IndexDescription& idxReadingSessionsStarted()
{
    static const IndexDescription index{
        u"idx_reading_sessions_started"_s, u"reading_sessions"_s,
        u"CREATE INDEX idx_reading_sessions_started ON reading_sessions (started_at)"_s};
    return index;
}

const std::vector<const IndexDescription*>& schemaIndexes()
{
    static const std::vector<const IndexDescription*> indexes{
        &idxHighlightsArticle(),         &idxHighlightNotesHighlight(),      &idxHighlightAiThreadsHl(),
        &idxArticleCollectionsArticle(), &idxArticleCollectionsCollection(), &idxReadingSessionsStarted(),
    };
    return indexes;
}

std::vector<SchemaEntity> allSchemaEntities()
{
    std::vector<SchemaEntity> entities;
    for (const TableSchema* table : schemaTables())
        entities.push_back({SchemaEntity::Kind::Table, table->name(), table->createStatement()});
    for (const IndexDescription* index : schemaIndexes())
        entities.push_back({SchemaEntity::Kind::Index, index->name, index->createStatement});
    return entities;
}
