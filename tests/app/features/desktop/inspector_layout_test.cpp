// How the workspace makes room for the inspector: the reader column keeps its least width, the
// inspector narrows first, then the sidebar collapses and the list pane gives way after it; wide
// windows keep every column.

#include "app/features/desktop/article_list/desktop_article_list_pane.h"
#include "app/features/desktop/article_list/desktop_article_list_style.h"
#include "app/features/desktop/sidebar/desktop_sidebar.h"
#include "app/features/desktop/workspace/desktop_column_fit.h"
#include "app/features/desktop/workspace/desktop_reader_column.h"
#include "tests/app/features/desktop/workspace_fixture.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the column rules twice over: on the bare workspace state with a width set by hand, and in a
// real shell window whose widgets are measured. The inspector is an empty widget, since only its
// room matters here.
class InspectorLayoutTest : public WorkspaceTest {
protected:
    InspectorLayoutTest()
    {
        // The factory ignores the article, the controller and the close callback; the tests below
        // toggle the inspector through the columns or the keyboard.
        screens_.inspector = [](const Article&, ReaderEmbedController*, std::function<void()>,
                                QWidget* parent) {
            auto* inspector = new QWidget(parent);
            // This width is only the starting point. At 1280 a test below expects the shown
            // inspector to be narrower, so the workspace has to be able to override it.
            inspector->setFixedWidth(kDesktopInspectorWidth);
            return inspector;
        };
        // "a" opens in the reader, which an inspector can stand beside; "bare" is a link without a
        // reader.
        insert(articleRow(u"a"_s, 2));
        insertBareLink(u"bare"_s, 1);
    }
};

TEST_F(InspectorLayoutTest, TheInspectorTakesItsRoomFromSidebarThenListPane)
{
    enum class Step { OpenInspector, ShowSidebar, Narrow };
    struct Case {
        const char* name;
        DesktopLayoutMode mode;
        int width;
        QList<Step> steps;
        // The width set by a Narrow step. 0 means that the case never narrows, and the final width
        // is then `width`.
        int narrowTo = 0;
        bool sidebarCollapsed;
        bool listShown;
        bool inspectorOpen;
    };
    const auto three = DesktopLayoutMode::ThreePane;
    const auto two = DesktopLayoutMode::TwoPane;
    // Read the last three columns as sidebar collapsed, list shown, inspector open. Asking for the
    // sidebar shows the limit: at 1150 it fits once the list gives way, but at 840 it does not fit
    // beside reader and inspector, so the inspector closes and the list comes back.
    const QList<Case> cases{
        {"wide keeps every column", three, 1280, {Step::OpenInspector}, 0, false, true, true},
        {"the sidebar goes first", three, 1150, {Step::OpenInspector}, 0, true, true, true},
        {"two panes that fit", two, 1050, {Step::OpenInspector}, 0, true, true, true},
        {"the smallest window hides the list", two, 840, {Step::OpenInspector}, 0, true, false, true},
        {"a sidebar asked for pushes the list",
         three,
         1150,
         {Step::OpenInspector, Step::ShowSidebar},
         0,
         false,
         false,
         true},
        {"a sidebar that cannot fit closes the inspector",
         two,
         840,
         {Step::OpenInspector, Step::ShowSidebar},
         0,
         false,
         true,
         false},
        {"narrowing hides the list first",
         three,
         1280,
         {Step::OpenInspector, Step::Narrow},
         1000,
         false,
         false,
         true},
        {"narrowing further collapses the sidebar",
         three,
         1280,
         {Step::OpenInspector, Step::Narrow},
         880,
         true,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new state, so a sidebar or inspector toggled by one case cannot
        // leak into the next.
        auto state = makeState(c.mode);
        waitUntilQuiet();
        DesktopWorkspaceColumns& columns = state->columns();
        // The width and the selection come before the steps: opening the inspector works on the
        // selected article and decides by the width known at that moment.
        columns.setAvailableWidth(c.width);
        state->selection().select(u"a"_s);
        for (Step step : c.steps) {
            if (step == Step::OpenInspector)
                columns.toggleInspectorForSelection();
            else if (step == Step::ShowSidebar)
                columns.toggleSidebar();
            else
                columns.setAvailableWidth(c.narrowTo);
        }
        EXPECT_EQ(columns.sidebarCollapsed(), c.sidebarCollapsed);
        EXPECT_EQ(columns.listPaneShown(), c.listShown);
        EXPECT_EQ(columns.inspectorOpen(), c.inspectorOpen);
        // The case that ends with the inspector closed has no inspector width to check and skips
        // this part.
        if (columns.inspectorShown()) {
            const int width = c.narrowTo ? c.narrowTo : c.width;
            // The production rule is asked first; the subtraction below then works out the
            // reader's width independently of it.
            EXPECT_TRUE(desktopReaderFits(width, !columns.sidebarCollapsed(), columns.listPaneShown(), true));
            // Only the columns still shown take room. In the case narrowed to 880, sidebar and
            // list are both gone, so the reader gets 880 less the inspector's width.
            const int reader = width - (columns.sidebarCollapsed() ? 0 : DesktopSidebar::kWidth) -
                               (columns.listPaneShown() ? desktop_list_style::kPaneWidth : 0) -
                               columns.inspectorWidth();
            EXPECT_GE(reader, kDesktopReaderMinWidth);
            EXPECT_GE(columns.inspectorWidth(), kDesktopInspectorMinWidth);
            EXPECT_LE(columns.inspectorWidth(), kDesktopInspectorWidth);
        }
    }
}

// At 1280 every column stays and the inspector narrows so that the reader keeps a page's width;
// a wider window gives the inspector back its full width.
TEST_F(InspectorLayoutTest, TheInspectorNarrowsBeforeTheReaderGetsNarrowerThanAPage)
{
    auto shell = makeShell(DesktopLayoutMode::ThreePane);
    shell->resize(1280, 800);
    shell->show();
    // Widths are measured on real widgets here, so the window has to be on screen and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    ASSERT_TRUE(waitFor([&] { return !shell->state().loading(); }));
    shell->state().selection().select(u"a"_s);
    shell->state().columns().setInspectorOpen(true);
    // The inspector widget may appear only after the open flag is set, so its pointer is taken
    // once it exists.
    ASSERT_TRUE(waitFor([&] { return shell->readerColumn()->inspector() != nullptr; }));
    QWidget* reader = shell->readerColumn()->reader();
    QWidget* inspector = shell->readerColumn()->inspector();
    // This waits because the layout may need a few passes of the event loop. Sidebar and list must
    // still be there afterwards, which proves that the inspector gave up the room.
    EXPECT_TRUE(waitFor([&] { return reader->width() >= kDesktopReaderMinWidth; }));
    EXPECT_FALSE(shell->state().columns().sidebarCollapsed());
    EXPECT_TRUE(shell->listPane()->isVisible());
    EXPECT_LT(inspector->width(), kDesktopInspectorWidth);
    EXPECT_GE(inspector->width(), kDesktopInspectorMinWidth);

    shell->resize(1600, 800);
    EXPECT_TRUE(waitFor([&] { return inspector->width() == kDesktopInspectorWidth; }));
    EXPECT_GE(reader->width(), kDesktopReaderMinWidth);
}

TEST_F(InspectorLayoutTest, WithoutAnInspectorBesideTheReaderTheListStays)
{
    auto state = makeState(DesktopLayoutMode::TwoPane);
    waitUntilQuiet();
    state->columns().setAvailableWidth(840);
    state->selection().select(u"a"_s);
    state->columns().toggleInspectorForSelection();
    // The premise of the test: at 840 the open inspector has pushed the list out. Without it, the
    // list being shown at the end would prove nothing.
    ASSERT_FALSE(state->columns().listPaneShown());
    // A bare link has no reader, so no inspector stands beside it.
    state->selection().select(u"bare"_s);
    // Open and shown are separate: the inspector stays switched on while the bare link is
    // selected, but it takes no room, so the list returns.
    EXPECT_TRUE(state->columns().inspectorOpen());
    EXPECT_FALSE(state->columns().inspectorShown());
    EXPECT_TRUE(state->columns().listPaneShown());
}

TEST_F(InspectorLayoutTest, AtTheSmallestWindowTheReaderKeepsItsWidthAndNothingOverlaps)
{
    auto shell = makeShell(DesktopLayoutMode::TwoPane);
    shell->resize(840, 600);
    shell->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    ASSERT_TRUE(waitFor([&] { return !shell->state().loading(); }));
    shell->state().selection().select(u"a"_s);
    QTest::keyClick(shell.get(), Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(shell->state().columns().inspectorOpen());
    ASSERT_TRUE(waitFor([&] { return shell->readerColumn()->inspector() != nullptr; }));
    // Lets pending layout events run before the geometry is read.
    waitForPostedEvents();

    QWidget* reader = shell->readerColumn()->reader();
    QWidget* inspector = shell->readerColumn()->inspector();
    // Maps a widget's rectangle into the shell's coordinates, so that widgets with different
    // parents can be compared.
    const auto inShell = [&](QWidget* widget) {
        return QRect(widget->mapTo(shell.get(), QPoint()), widget->size());
    };
    EXPECT_TRUE(shell->listPane()->isHidden());
    EXPECT_GE(reader->width(), kDesktopReaderMinWidth);
    // With sidebar and list both out of the way, the inspector need not narrow even at 840.
    EXPECT_EQ(inspector->width(), kDesktopInspectorWidth);
    EXPECT_FALSE(inShell(reader).intersects(inShell(inspector)));
    // QRect::right() is left + width - 1 on both sides, so an 840 wide shell ends at 839 and an
    // inspector flush with the edge passes.
    EXPECT_LE(inShell(inspector).right(), shell->rect().right());

    QTest::keyClick(shell.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(shell->state().columns().inspectorOpen());
    // Closing the inspector with the same shortcut must bring back the list that it had pushed
    // out.
    EXPECT_TRUE(waitFor([&] { return shell->listPane()->isVisible(); }));
}

} // namespace
