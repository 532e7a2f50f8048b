#pragma once

#include "app/core/startup_ready.h"
#include "app/features/desktop/desktop_library_snapshot.h"
#include "app/features/desktop/workspace/desktop_workspace_seams.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/thoughts/thoughts_badge.h"
#include "tests/app/features/desktop/snapshot_reads.h"
#include "tests/app/features/library/shell_library_fixture.h"
#include "tests/app/features/sync/fake_sync_gateway.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

// Marks a toast of a failure, shown without the check mark, in the recorded toasts.
inline const QString kFailureMark = QStringLiteral("[failure] ");

// New thoughts as the sidebar shows them.
class FakeThoughtsBadge final : public ThoughtsBadge {
public:
    int newCount() const override { return count_; }
    void markSeen() override
    {
        ++seen;
        setCount(0);
    }
    void setCount(int count)
    {
        count_ = count;
        Q_EMIT changed();
    }
    int seen = 0;

private:
    int count_ = 0;
};

// Holds each reload's read of the library until the test lets it through, so reloads can be made
// to finish in any order.
class SnapshotGate {
public:
    SnapshotGate(ArticleRepository& repository, CollectionStore& collections)
        : repository_(repository)
        , collections_(collections)
    {}

    QCoro::Task<DesktopLibrarySnapshot> load(DesktopNavSection section);
    // Reads started so far, and those that have read the library (held or let through).
    int started() const { return int(latches_.size()); }
    int read() const { return read_; }
    // Lets the read with this index finish.
    void release(int index);
    bool holding = true;

private:
    struct Latch;
    ArticleRepository& repository_;
    CollectionStore& collections_;
    std::deque<std::shared_ptr<Latch>> latches_;
    int read_ = 0;
};

// A workspace over a real library in a temporary home (see ShellLibraryTest), with fakes of sync
// and of the thoughts badge, and recorders for toasts, copies and the screens that other features
// supply.
class WorkspaceTest : public ShellLibraryTest {
protected:
    ~WorkspaceTest() override;

    DesktopWorkspaceDeps deps();
    // A started state over this library; `ready` defaults to an already-set start-up.
    std::unique_ptr<DesktopWorkspaceShellState>
    makeState(DesktopLayoutMode mode = DesktopLayoutMode::ThreePane, StartupReady* ready = nullptr);
    // A started three-pane state whose first load has ended; `context` parents its dialogs.
    std::unique_ptr<DesktopWorkspaceShellState> loadedState(QWidget* context = nullptr);
    std::unique_ptr<DesktopWorkspaceShell> makeShell(DesktopLayoutMode mode = DesktopLayoutMode::ThreePane,
                                                     StartupReady* ready = nullptr);

    // Also no library read in flight, the views worked out in the background handed back: a
    // reload that would change something has done so by then.
    void waitUntilQuiet() override;
    // Runs `state.reload()` to its end.
    static void reload(DesktopWorkspaceShellState& state) { runTask(state.reload()); }

    AnnotationEditor annotations_{annotationStore_};
    FakeSyncGateway sync_;
    FakeThoughtsBadge badge_;
    // Each toast shown; those of failures (no check mark) behind kFailureMark.
    QStringList toasts_;
    QStringList copied_;
    DesktopWorkspaceScreens screens_;
    std::function<QCoro::Task<DesktopLibrarySnapshot>(DesktopNavSection)> loadSnapshot_;
    // Every reload's read of the library goes through it.
    SnapshotReads reads_;
};
