#pragma once

#include "app/features/library/article.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

class DesktopWorkspaceHost;

// The order of the workspace's reads of the library. One reload reads the library at a time;
// reloads asked for while one runs are served together by one more after it, so a burst of changes
// costs two reads at most. A change of section and a requested article belong to the first reload
// stored after they were asked for. What changes while a reload runs (a row, the recycle bin) is
// kept for after it, since its read may be older.
class DesktopWorkspaceReloads final : public QObject {
    Q_OBJECT
public:
    explicit DesktopWorkspaceReloads(DesktopWorkspaceHost& host);
    ~DesktopWorkspaceReloads() override;

    // Has the host read the library, or the reload after the running one do it; ends once that
    // reload has been stored or dropped. `navigation`: caused by a change of section;
    // `requestedId`: the article to select when it is listed.
    [[nodiscard]] QCoro::Task<> reload(bool navigation, std::optional<QString> requestedId);
    bool running() const { return reloading_; }

    // A row changed: kept for the running reload to put in place after its read.
    void followRow(const Article& article);
    // The recycle bin changed: counted again now, or after the running reload.
    void recountRecycleBin();

    // A change of section or a requested article waits for its reload.
    bool choicePending() const { return request_ || navigationSince_; }
    // The reload running, or the first one still to come, is to select `id`.
    void requestOfRunning(const QString& id) { request_ = Request{id, reloadsStarted_}; }
    void forgetRequest() { request_.reset(); }

    // What belongs to the reload of `generation`, taken as it is stored: whether it follows a
    // change of section, the article it is to select, and the rows changed while it ran.
    bool takeNavigation(quint64 generation);
    std::optional<QString> takeRequest(quint64 generation);
    QHash<QString, Article> takeChangedRows() { return std::exchange(changedRows_, {}); }

private:
    // Runs reloads while any is asked for, one after the other.
    [[nodiscard]] QCoro::Task<> runAll();
    [[nodiscard]] QCoro::Task<> recount();

    DesktopWorkspaceHost& host_;
    quint64 reloadsStarted_ = 0;
    bool reloading_ = false;
    // Finished when the reload after the running one has ended; none while nobody waits for one.
    std::shared_ptr<QPromise<void>> nextReload_;
    // Rows changed while a reload runs: its read may be older than they are.
    QHash<QString, Article> changedRows_;
    // The recycle bin changed while a reload runs: its count is read again after it.
    bool recountBin_ = false;
    // The generation from which a change of section, or a requested article, waits to be stored.
    std::optional<quint64> navigationSince_;
    struct Request {
        QString id;
        quint64 since = 0;
    };
    std::optional<Request> request_;
};
