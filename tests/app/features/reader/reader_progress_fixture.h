#pragma once

#include "app/features/reader/reader_progress_tracker.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/wait_for.h"

#include <memory>

// A real repository and reading-sessions table in the test's home, a fake clock, and a tracker
// over them whose screen the test plays (note panel, selection, redraws).
class ReaderProgressTest : public RepositoryTest {
protected:
    // Stores a live row with this reading state and returns it as the reader gets it.
    Article storeArticle(const QString& id, ArticleStatus status = ArticleStatus::Unread, double progress = 0)
    {
        ArticleRow row = liveRow(id);
        row.status = static_cast<qint64>(status);
        row.readProgress = progress;
        insert(row);
        return Article::fromRow(row);
    }

    std::unique_ptr<ReaderProgressTracker> makeTracker(const Article& article, ReaderProgressSetup setup = {})
    {
        return std::make_unique<ReaderProgressTracker>(
            article, setup, repository_, database_->readingSessionsDao(), clock_,
            ReaderProgressHooks{.notePanelOpen = [this] { return notePanelOpen_; },
                                .hasSelection = [this] { return hasSelection_; },
                                .requestSelectionRect = [this] { ++selectionRectRequests_; },
                                .changed =
                                    [this] {
                                        ++redraws_;
                                    }});
    }

    // Lets the writes started without a waiter end: the worker runs jobs in order, so a read
    // handed over now completes after them, and their continuations have run by then.
    void waitForWrites()
    {
        await(database_->query(QStringLiteral("SELECT 1")));
        waitForPostedEvents();
        UnifiedLog::waitForWritesForTesting();
    }

    std::vector<ReadingSessionRow> sessions()
    {
        waitForWrites();
        return await(database_->select(database_->readingSessions()));
    }

    bool notePanelOpen_ = false;
    bool hasSelection_ = false;
    int selectionRectRequests_ = 0;
    int redraws_ = 0;
};
