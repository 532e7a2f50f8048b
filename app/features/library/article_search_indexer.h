#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>

class AppDatabase;

// Brings the search index up to date in the background: the articles in its queue (all of them once
// the index is made anew, else those a writer left there) have their files read and their grams
// made on the thread pool, and their documents written a batch at a time. Until an article is
// indexed the search reads its file as before, so nothing waits for this.
class ArticleSearchIndexer : public QObject {
    Q_OBJECT
public:
    ArticleSearchIndexer(AppDatabase& database, std::function<QCoro::Task<QString>()> dataDirResolver,
                         QObject* parent = nullptr);

    // Starts a pass unless one is running; a pass running now goes round once more. The first call
    // also retries the articles whose files could not be read.
    void schedule();
    // Whether a pass is running or due.
    bool isBusy() const { return running_; }

    // One pass to its end, for tests and benchmarks: the number of articles indexed.
    [[nodiscard]] QCoro::Task<int> run();

    // A pass that failed because the file stayed busy comes again this many times, each after a
    // longer wait.
    static constexpr int kBusyRetries = 5;
    static constexpr std::chrono::milliseconds kBusyRetryDelay{2000};

private:
    // What one pass did, for its one log line.
    struct PassTally {
        int indexed = 0;
        int unreadable = 0;
        // The first article whose file could not be read, and why.
        QString firstUnreadable;
    };

    QCoro::Task<> runScheduled();
    void retryWhenBusy(const std::exception_ptr& failure);
    // One batch; the number of queued articles it took (0: the queue is done).
    QCoro::Task<qsizetype> indexBatch(PassTally* tally);

    AppDatabase& database_;
    std::function<QCoro::Task<QString>()> dataDirResolver_;
    bool running_ = false;
    bool again_ = false;
    bool retried_ = false;
    int busyRetries_ = 0;
};
