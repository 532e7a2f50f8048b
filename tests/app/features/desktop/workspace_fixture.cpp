#include "tests/app/features/desktop/workspace_fixture.h"

#include "app/core/database/iso_time.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;

struct SnapshotGate::Latch : QObject {
    Q_OBJECT
public:
    bool open = false;
Q_SIGNALS:
    void opened();
};

QCoro::Task<DesktopLibrarySnapshot> SnapshotGate::load(DesktopNavSection section)
{
    auto latch = std::make_shared<Latch>();
    latches_.push_back(latch);
    if (!holding)
        latch->open = true;
    QCoro::Task<DesktopLibrarySnapshot> loading = loadDesktopLibrarySnapshot(repository_, section);
    DesktopLibrarySnapshot snapshot = co_await std::move(loading);
    ++read_;
    if (!latch->open)
        co_await qCoro(latch.get(), &Latch::opened);
    co_return snapshot;
}

void SnapshotGate::release(int index)
{
    const std::shared_ptr<Latch>& latch = latches_.at(size_t(index));
    latch->open = true;
    Q_EMIT latch->opened();
}

WorkspaceTest::WorkspaceTest()
    : repository_(*database_,
                  std::make_unique<ParseService>(network_, ParseServiceOptions{parser_.baseUrl(), {}}),
                  ArticleRepositoryServices{preferences_, bus_, millis_, network_},
                  ArticleRepositoryOptions{
                      .dataDirResolver = [this]() -> QCoro::Task<QString> { co_return QString(dataDir_); },
                  })
{
    startLog(clock_);
    ready_.markReady();
}

WorkspaceTest::~WorkspaceTest()
{
    // Reloads still on their way finish against the library before it goes.
    waitFor([this] { return reads_.inFlight() == 0; }, std::chrono::seconds(10),
            "the workspace's library reads to end");
    waitForBackgroundWork();
}

ArticleRow WorkspaceTest::articleRow(const QString& id, int minutesAgo) const
{
    ArticleRow row;
    row.id = id;
    row.url = u"https://example.com/"_s + id;
    row.title = u"文章 "_s + id;
    row.source = u"generic"_s;
    row.contentPath = dataDir_ + u"/articles/"_s + id + u"/content.md"_s;
    row.excerpt = u"摘要 "_s + id;
    row.savedAt = clock_.now().addSecs(-60LL * minutesAgo).toMSecsSinceEpoch();
    row.syncStatus = u"synced"_s;
    row.revision = 1;
    row.updatedAt = isoLocalText(clock_.now().addSecs(-60LL * minutesAgo));
    return row;
}

void WorkspaceTest::insert(const ArticleRow& row)
{
    await(database_->insert(database_->articles(), row));
}

void WorkspaceTest::insertBareLink(const QString& id, int minutesAgo)
{
    ArticleRow row = articleRow(id, minutesAgo);
    row.contentPath = std::nullopt;
    row.source = u"link"_s;
    insert(row);
}

DesktopWorkspaceDeps WorkspaceTest::deps()
{
    DesktopWorkspaceDeps deps;
    deps.repository = &repository_;
    deps.saveBus = &bus_;
    deps.theme = &theme_;
    deps.sync = &sync_;
    deps.thoughtsBadge = &badge_;
    deps.clock = &clock_;
    deps.toast = [this](QWidget*, const QString& text) {
        toasts_.append(text);
    };
    deps.failureToast = [this](QWidget*, const QString& text) {
        toasts_.append(kFailureMark + text);
    };
    deps.copyText = [this](const QString& text) {
        copied_.append(text);
    };
    deps.screens = screens_;
    deps.loadSnapshot = loadSnapshot_;
    DesktopWorkspaceDeps resolved = deps.resolved();
    resolved.loadSnapshot = reads_.counting(resolved.loadSnapshot);
    return resolved;
}

std::unique_ptr<DesktopWorkspaceShellState> WorkspaceTest::makeState(DesktopLayoutMode mode,
                                                                     StartupReady* ready)
{
    auto state = std::make_unique<DesktopWorkspaceShellState>(deps(), mode);
    state->start(ready ? ready : &ready_);
    return state;
}

std::unique_ptr<DesktopWorkspaceShell> WorkspaceTest::makeShell(DesktopLayoutMode mode, StartupReady* ready)
{
    auto shell = std::make_unique<DesktopWorkspaceShell>(ready ? ready : &ready_, mode, deps());
    shell->resize(1280, 820);
    return shell;
}

void WorkspaceTest::waitUntilQuiet()
{
    // A state reads its first article alone before its first load starts. The database answers in
    // order and on this thread in order: once this read is answered, that load has begun.
    await(database_->query(u"SELECT 1"_s));
    reads_.waitUntilEnded();
}

QStringList WorkspaceTest::idsOf(const QList<Article>& articles)
{
    QStringList ids;
    for (const Article& article : articles)
        ids.append(article.id);
    return ids;
}

#include "workspace_fixture.moc"
