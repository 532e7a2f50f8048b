#pragma once

#include "app/core/database/table_schema.h"
#include "app/core/database/tables/annotation_sync_states_table.h"
#include "app/core/database/tables/annotation_tables.h"
#include "app/core/database/tables/articles_table.h"
#include "app/core/database/tables/collections_tables.h"
#include "app/core/database/tables/highlights_table.h"
#include "app/core/database/tables/reading_sessions_table.h"
#include "app/core/database/tables/sync_sessions_table.h"

#include <vector>

// The schema version that this build creates and upgrades to (SQLite's user_version).
inline constexpr int kSchemaVersion = 13;

// The ten tables in the order of the schema list, which is also the order of creation.
const std::vector<const TableSchema*>& schemaTables();

const IndexDescription& idxHighlightsArticle();
const IndexDescription& idxHighlightNotesHighlight();
const IndexDescription& idxHighlightAiThreadsHl();
const IndexDescription& idxArticleCollectionsArticle();
const IndexDescription& idxArticleCollectionsCollection();
const IndexDescription& idxReadingSessionsStarted();
// The six indexes in the order of the schema list.
const std::vector<const IndexDescription*>& schemaIndexes();

// The ten tables followed by the six indexes.
std::vector<SchemaEntity> allSchemaEntities();
