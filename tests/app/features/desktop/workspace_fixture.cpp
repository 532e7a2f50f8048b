/*
 * Gives the workspace tests their shared set-up: a gate that holds library reads back until a test
 * releases them, and builders that wire a workspace state or shell to the fixture's stores, fakes
 * and recorders. Both builders go through deps(), which assigns screens_ and loadSnapshot_ as they
 * are at that moment, so a test fills them in before it builds. deps() also wraps the snapshot
 * loader in reads_, and the destructor and waitUntilQuiet() rely on that count to know when reads
 * have ended.
 */
#include "tests/app/features/desktop/workspace_fixture.h"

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
    // `holding` is looked at once, as the read starts; clearing it later does not let through
    // reads that already wait.
    if (!holding)
        latch->open = true;
    QCoro::Task<DesktopLibrarySnapshot> loading =
        loadDesktopLibrarySnapshot(repository_, collections_, section);
    // The library is read before the latch is waited on, so a held read returns what the library
    // held then, not at its release.
    DesktopLibrarySnapshot snapshot = co_await std::move(loading);
    ++read_;
    // A release may come while the read still runs. Its signal then has no listener, and without
    // the flag this wait would never end.
    if (!latch->open)
        co_await qCoro(latch.get(), &Latch::opened);
    co_return snapshot;
}

void SnapshotGate::release(int index)
{
    // at() throws for an index whose read has not started yet.
    const std::shared_ptr<Latch>& latch = latches_.at(size_t(index));
    latch->open = true;
    Q_EMIT latch->opened();
}

WorkspaceTest::~WorkspaceTest()
{
    // Reloads still on their way finish against the library before it goes.
    waitFor([this] { return reads_.inFlight() == 0; }, std::chrono::seconds(10),
            "the workspace's library reads to end");
    waitForBackgroundWork();
}

DesktopWorkspaceDeps WorkspaceTest::deps()
{
    DesktopWorkspaceDeps deps;
    deps.repository = &repository_;
    deps.search = &search_;
    deps.recycleBin = &recycleBin_;
    deps.collections = &collections_;
    deps.annotationStore = &annotationStore_;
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
    // Wraps the loader that resolved() returns, so reads are counted whether or not a test set
    // loadSnapshot_.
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

std::unique_ptr<DesktopWorkspaceShellState> WorkspaceTest::loadedState(QWidget* context)
{
    auto state = makeState();
    state->setContext(context);
    EXPECT_TRUE(waitFor([&] { return !state->loading(); }));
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

#include "workspace_fixture.moc"
