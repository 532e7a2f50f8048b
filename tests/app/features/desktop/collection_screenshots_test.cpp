// Pictures of the collection dialogs, the membership sheet, the palette, the edit form and the
// modal frame for a person to look at: taken only when LUMORA_SCREENSHOT_DIR names a folder, of the
// whole X screen (run under xvfb-run with the xcb platform, so the dialogs are in the picture).

#include "account/src/ui/vask_style.h"
#include "app/core/theme/app_theme.h"
#include "app/features/desktop/desktop_modal_shell.h"
#include "app/features/desktop/workspace/desktop_collection_edit_dialog.h"
#include "app/features/desktop/workspace/desktop_collection_flows.h"
#include "app/features/desktop/workspace/desktop_sync_history_frame.h"
#include "app/features/library/collections/collection_edit_sheet.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/library/collections/collection_thumbnail.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/desktop/workspace_fixture.h"
#include "tests/support/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Holds what the pictures need besides the workspace: the camera, the real dialog flows and a
// toast for the membership sheet. Each dialog is opened through the shell's actions, found with
// openOne, shot and then cancelled or closed, so the library is the same for the second theme.
class CollectionScreenshots : public WorkspaceTest {
protected:
    // Waits for running work first, so that a picture does not catch a half-loaded window.
    void shoot(const QString& name)
    {
        waitUntilQuiet();
        shots_.ofScreen(name);
    }
    // Waits for a visible T below any top-level widget and gives null when none appears, which the
    // callers assert on. findChildren leaves out the widget it starts from, so a T without a
    // parent is not found; a dialog with a parent is found through that parent.
    template <typename T>
    T* openOne()
    {
        T* found = nullptr;
        waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                for (T* widget : top->findChildren<T*>())
                    if (widget->isVisible())
                        found = widget;
            return found != nullptr;
        });
        return found;
    }

    // Long enough for the frame's and the sheets' openings to have ended.
    Screenshots shots_{std::chrono::milliseconds(400)};
    DesktopCollectionDialogFlows flows_;
    AppToast toast_{clock_};
};

} // namespace

TEST_F(CollectionScreenshots, DialogsSheetPaletteAndFrame)
{
    // Comes before any set-up, so an ordinary run costs next to nothing.
    if (!shots_.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    const QStringList titles = {u"长期主义的阅读方法"_s, u"如何做一份好的读书笔记"_s,
                                u"写给未来的自己：关于专注"_s};
    for (int i = 0; i < titles.size(); ++i) {
        // The second argument grows with the index: 30, 730 and 1430, so the three rows differ in
        // more than their titles.
        ArticleRow row = articleRow(u"shot"_s + QString::number(i), 30 + i * 700);
        row.title = titles[i];
        insert(row);
    }
    const Collection reading = runTask(collections_.createCollection(u"架构精读"_s, u"慢慢读的系统设计"_s));
    runTask(collections_.createCollection(u"AI 论文"_s));
    // The first visible sign of this name is an emoji of several code units, which must not be cut
    // apart where a first letter is drawn.
    runTask(collections_.createCollection(u"👍🏽读书会"_s));
    runTask(collections_.addToCollection(u"shot0"_s, reading.id));
    screens_.collectionFlows = &flows_;
    // Set once for both themes: theme_.current() is read when the sheet opens, so the second pass
    // gets the night colours without a new hook.
    screens_.editMembership = [this](QWidget* context, Article article, std::function<void()> onChanged) {
        return showCollectionMembershipSheet(
            context, std::move(article), std::move(onChanged),
            {&collections_, &toast_, AppTheme::forPaperTheme(theme_.current())});
    };
    // This hook returns nothing, so its task is handed on and cannot be awaited here. The loop
    // therefore watches the frame itself to learn when it has closed.
    screens_.openSyncHistory = [this](QWidget* context) {
        QCoro::Task<> showing = showDesktopSyncHistory(context, theme_, {});
        runDesktopWorkspaceTask(std::move(showing));
    };

    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString name = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        theme_.setTheme(paper);
        // Applied to the whole application before the shell is built, so the shell and the dialogs
        // share one theme.
        AppTheme::forPaperTheme(paper).applyTo(*qApp);
        auto shell = makeShell();
        shell->move(0, 0);
        shell->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
        // The list has to be loaded before the membership step below takes its first article.
        ASSERT_TRUE(waitFor([&] { return !shell->state().loading(); }));
        shell->state().setContext(shell.get());

        QCoro::Task<> creating = shell->state().actions().createCollection();
        auto* create = openOne<DesktopCollectionEditDialog>();
        ASSERT_NE(create, nullptr);
        // A name makes the confirm button enabled in the picture.
        create->nameField()->setText(u"慢读"_s);
        shoot(u"collection-create-"_s + name);
        // Cancelled, not confirmed: a stored collection would show up in the pictures of the
        // second theme.
        create->cancelButton()->click();
        runTask(std::move(creating));

        QCoro::Task<> renaming = shell->state().actions().renameCollection(reading);
        auto* rename = openOne<DesktopCollectionEditDialog>();
        ASSERT_NE(rename, nullptr);
        shoot(u"collection-rename-"_s + name);
        rename->cancelButton()->click();
        runTask(std::move(renaming));

        QCoro::Task<> removing = shell->state().actions().deleteCollection(reading);
        QDialog* confirm = nullptr;
        // Looked up by object name, because openOne with plain QDialog would also match other
        // dialogs. The name is also what justifies the static_cast.
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == u"confirmDestructiveDialog"_s && top->isVisible())
                    confirm = static_cast<QDialog*>(top);
            return confirm != nullptr;
        }));
        shoot(u"collection-delete-"_s + name);
        confirm->reject();
        runTask(std::move(removing));

        QCoro::Task<> membership =
            shell->state().actions().addToCollection(shell->state().articles().first());
        auto* sheet = openOne<CollectionMembershipSheet>();
        ASSERT_NE(sheet, nullptr);
        // Being visible is not enough: without this wait the picture could show the sheet before
        // its collections are read.
        ASSERT_TRUE(waitFor([&] { return sheet->loaded(); }));
        shoot(u"collection-membership-"_s + name);
        sheet->close();
        runTask(std::move(membership));

        shell->state().actions().openSyncHistory();
        // The frame is deleted some time after closing. The QPointer turns null then, which is the
        // sign waited for below.
        QPointer<DesktopModalShell> frame = openOne<DesktopModalShell>();
        ASSERT_NE(frame, nullptr);
        shoot(u"modal-sync-history-"_s + name);
        frame->closeFrame();
        ASSERT_TRUE(waitFor([&] { return frame.isNull(); }));
        // The whole screen is shot, so the shell has to be gone before the board is shown.
        shell.reset();

        // The palette's six entries, letters and a cover badge, and the phone's edit form.
        QWidget board;
        // Lets the style sheet paint the background that the page role asks for.
        board.setAttribute(Qt::WA_StyledBackground);
        AppTheme::setRole(&board, WidgetRole::page);
        auto* grid = new QGridLayout(&board);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setSpacing(16);
        const QStringList seeds = {u"col-1"_s, u"col-2"_s, u"col-3"_s, u"col-4"_s, u"col-5"_s, u"col-6"_s};
        // Matched to the seeds by index. The names try the awkward first letters: an emoji with a
        // skin tone, an "e" with a combining accent that reads as one letter, no name at all and a
        // leading blank.
        const QStringList names = {u"架构精读"_s,    u"AI 论文"_s, u"👍🏽读书"_s,
                                   u"e\u0301tude"_s, QString(),    u" x"_s};
        for (int i = 0; i < seeds.size(); ++i) {
            auto* small = new CollectionThumbnail({.collectionId = seeds[i], .name = names[i]});
            small->setDark(paper == PaperTheme::night);
            grid->addWidget(small, 0, i, Qt::AlignCenter);
            // The same collection in a larger size under the small one, so a column shows whether
            // both agree. Only the first has the cover badge, which puts both forms in one row.
            auto* large = new CollectionThumbnail({.collectionId = seeds[i],
                                                   .name = names[i],
                                                   .size = 76,
                                                   .radius = 14,
                                                   .onTap = [] {},
                                                   .showCoverBadge = i == 0});
            large->setDark(paper == PaperTheme::night);
            grid->addWidget(large, 1, i, Qt::AlignCenter);
        }
        const AppTheme applied = AppTheme::forPaperTheme(paper);
        auto* form = new CollectionEditSheetBody(u"架构精读"_s, u"慢慢读的系统设计"_s, false,
                                                 vaskStyleOf(applied, applied.roles().surface));
        form->setAttribute(Qt::WA_StyledBackground);
        AppTheme::setRole(form, WidgetRole::surface);
        // Spans all six thumbnail columns. The grid hands its widgets to the board, so they go
        // with it at the end of each pass.
        grid->addWidget(form, 2, 0, 1, 6);
        board.resize(600, 520);
        board.move(0, 0);
        board.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
        shoot(u"collection-palette-form-"_s + name);
    }
}
