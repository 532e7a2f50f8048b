/*
 * Runs several reads side by side and cuts a table into rowid stretches from which such reads can
 * be made. run() keeps the first read on the caller's session and tries to give each other one a
 * thread with its own connection. Failures are stored by the read's index and rethrown after the
 * threads are joined. Both run() and splitRowids() consult canSpread(), since a second connection
 * needs a file to open and cannot see an open transaction's writes.
 */
#include "app/core/database/reads_at_once.h"

#include <QThread>
#include <algorithm>
#include <exception>
#include <memory>
#include <sqlite3.h>
#include <system_error>
#include <thread>

using namespace Qt::StringLiterals;

namespace reads_at_once {

namespace {

constexpr int kMostStretches = 4;

QString fileOf(SqliteConnection& connection)
{
    // SQLite gives an empty name for an in-memory or temporary database, which canSpread() treats
    // as having no file.
    const char* file = sqlite3_db_filename(connection.handle(), "main");
    return file == nullptr ? QString() : QString::fromUtf8(file);
}

bool canSpread(SqliteConnection& connection)
{
    return !connection.inTransaction() && !fileOf(connection).isEmpty();
}

} // namespace

void run(DbSession& session, const std::vector<Read>& reads)
{
    if (reads.empty())
        return;
    if (reads.size() == 1 || !canSpread(session.connection())) {
        for (const Read& read : reads)
            read(session);
        return;
    }
    const QString file = fileOf(session.connection());
    // One slot per read, sized beforehand, lets the threads store failures without a lock, as no
    // two write to the same element.
    std::vector<std::exception_ptr> failures(reads.size());
    std::vector<std::thread> others;
    others.reserve(reads.size() - 1);
    // Reads that got no thread of their own (the system refused one) run here after the first.
    std::vector<size_t> here{0};
    for (size_t i = 1; i < reads.size(); ++i) {
        try {
            others.emplace_back([&reads, &failures, &file, i] {
                // An exception that left the thread's function would end the program, so it is
                // kept for the caller.
                try {
                    const std::unique_ptr<SqliteConnection> reader = SqliteConnection::openReadOnly(file);
                    DbSession own(*reader);
                    reads[i](own);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            here.push_back(i);
        }
    }
    for (const size_t i : here) {
        try {
            reads[i](session);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
    // Must come before any rethrow: the threads use reads, failures and file by reference, and
    // destroying a joinable thread ends the program.
    for (std::thread& other : others)
        other.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

std::vector<RowidRange> splitRowids(DbSession& session, const QString& table, qint64 minRows)
{
    // The table name is the caller's own constant, never outside input.
    auto bounds =
        session.connection().prepare(u"SELECT min(\"rowid\"), max(\"rowid\") FROM \""_s + table + u'"');
    // An empty table still yields one row, with NULL for both bounds.
    if (!bounds->step() || bounds->isNull(0))
        return {};
    const qint64 first = bounds->int64(0);
    const qint64 last = bounds->int64(1);
    // Counts the rowids between the bounds, gaps included, so it can exceed the number of rows.
    const qint64 span = last - first + 1;
    const int stretches = std::min(kMostStretches, std::max(1, QThread::idealThreadCount()));
    if (span < minRows || stretches < 2 || !canSpread(session.connection()))
        return {RowidRange{first, last}};
    std::vector<RowidRange> ranges;
    // Rounding up keeps the number of ranges within `stretches`: rowids 1 to 10 in 4 stretches
    // give a step of 3 and the ranges 1-3, 4-6, 7-9 and 10-10.
    const qint64 step = (span + stretches - 1) / stretches;
    for (qint64 from = first; from <= last; from += step)
        ranges.push_back({from, std::min(last, from + step - 1)});
    return ranges;
}

} // namespace reads_at_once
