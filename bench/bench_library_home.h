#pragma once

#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/library_search.h"
#include "app/features/library/reading_statistics.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/unique_millis.h"

#include <QNetworkAccessManager>
#include <QString>

// An empty library in a folder of the benchmark's own, wired as the app wires it: its database,
// preferences, network, repository and the library's other parts (its data folder "<folder>/data").
struct BenchLibraryHome {
    explicit BenchLibraryHome(const QString& folder);

    QString dataDir;
    AppDatabase db;
    QNetworkAccessManager network;
    Preferences preferences;
    SaveBus bus;
    UniqueMillis millis;
    ArticleRepository repository;
    AnnotationEditor annotations{annotationStore};
    ReadingStatistics statistics{repository.store()};
    LibrarySearch search{repository.store()};
    RecycleBin recycleBin{repository.store()};
    CollectionStore collections{repository.store(), preferences};
    AnnotationStore annotationStore{repository.store()};
};
