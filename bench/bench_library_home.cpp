/*
 * Places a library's database, preferences file and data folder under one given folder, and builds
 * the repository from members declared before it.
 */
#include "bench/bench_library_home.h"

#include "app/features/library/parse_service.h"

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

BenchLibraryHome::BenchLibraryHome(const QString& folder)
    : dataDir(folder + u"/data"_s)
    , db(DatabaseConnection::atPath(folder + u"/content.sqlite"_s), Clock::system())
    , preferences(folder + u"/lumora.conf"_s)
    , repository(db, std::make_unique<ParseService>(network, ParseServiceOptions{}),
                 {preferences, bus, millis, network},
                 {.dataDirResolver = [dir = dataDir]() -> QCoro::Task<QString> {
                     // The lambda holds its own copy of the path.
                     co_return QString(dir);
                 }})
{}
