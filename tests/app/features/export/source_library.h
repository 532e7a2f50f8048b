/*
 * Wires a complete library over one folder, so that a test can fill it, export from it and restore
 * into it. Members are built in the order they are declared and torn down in reverse, and later
 * ones take references to earlier ones, so reordering them can break construction.
 */
#pragma once

#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/export/backup_restore/import_service.h"
#include "app/features/export/export_service.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/unique_millis.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <memory>

// A library of its own over a folder ("content.sqlite" given, "lumora.conf", "data"), with its
// exports and its restore: where backups come from, or a process's own library.
struct SourceLibrary {
    // The database must not be null, as it is dereferenced while the members are built. The
    // resolver keeps a pointer to this object; that holds because QNetworkAccessManager can be
    // neither copied or moved, and so neither can this struct.
    SourceLibrary(std::unique_ptr<AppDatabase> db, const QString& folder, Clock& clock)
        : database(std::move(db))
        , preferences(folder + QStringLiteral("/lumora.conf"))
        , dataDir(folder + QStringLiteral("/data"))
        , repository(*database, std::make_unique<ParseService>(network, ParseServiceOptions{}),
                     ArticleRepositoryServices{preferences, bus, millis, network},
                     ArticleRepositoryOptions{.dataDirResolver = [this]() -> QCoro::Task<QString> {
                         co_return QString(dataDir);
                     }})
        , exports(repository, *database, preferences, clock)
        , imports(repository, *database, preferences, clock)
    {
        // Creates missing parent folders too, and succeeds when the folder already exists.
        QDir().mkpath(dataDir);
    }

    // Declared first so that it is destroyed last, after the stores that work on it.
    std::unique_ptr<AppDatabase> database;
    QNetworkAccessManager network;
    UniqueMillis millis;
    SaveBus bus;
    Preferences preferences;
    QString dataDir;
    ArticleRepository repository;
    RecycleBin recycleBin{repository.store()};
    CollectionStore collections{repository.store(), preferences};
    AnnotationStore annotationStore{repository.store()};
    ExportService exports;
    ImportService imports;
};
