#include "app_library_loader.h"
#include "main_window.h"
#include "native_plugin_registry.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(HostTest, TheLinuxHostHasNoNativeSideForTheAppsOwnChannels)
{
    NativePluginRegistry registry;
    registerNativePlugins(registry);
    EXPECT_EQ(registry.find(u"content/incoming"_s), nullptr);
    EXPECT_EQ(registry.find(u"content/backup_dir"_s), nullptr);
}

TEST(HostTest, AMissingAppLibraryIsReportedNotCrashed)
{
    MainWindow window;
    NativePluginRegistry registry;
    AppLibraryLoader loader(u"/nonexistent/liblumora_app.so"_s);
    EXPECT_FALSE(loader.start({lumora::kHostApiVersion, &window, &registry}));
    EXPECT_FALSE(loader.errorString().isEmpty());
}

// The whole hand-over: the host's window keeps its frame until the app library sets it up, the
// app puts its root view in, and closing the window ends the event loop.
TEST(HostTest, TheAppLibraryTakesOverTheWindowAndClosingItQuits)
{
    TempHome home;
    MainWindow window;
    EXPECT_EQ(window.size(), MainWindow::kInitialSize);
    EXPECT_FALSE(window.isVisible());

    NativePluginRegistry registry;
    registerNativePlugins(registry);
    AppLibraryLoader loader(QString::fromUtf8(LUMORA_APP_LIBRARY_PATH));
    ASSERT_TRUE(loader.start({lumora::kHostApiVersion, &window, &registry}))
        << loader.errorString().toStdString();

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(1280, 820));
    EXPECT_EQ(window.minimumSize(), QSize(840, 600));
    EXPECT_EQ(window.windowTitle(), u"Lumora"_s);
    // The start-up sequence shows the root once the account library has started.
    QElapsedTimer waited;
    waited.start();
    while (!window.centralWidget() && waited.elapsed() < 10'000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_NE(window.centralWidget(), nullptr);
    const QImage shown = window.centralWidget()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor::fromRgba(0xFFF9F7F2))
        << "the warm paper theme";

    QTimer::singleShot(0, &window, [&window] { window.close(); });
    bool timedOut = false;
    QTimer::singleShot(10'000, qApp, [&timedOut] {
        timedOut = true;
        QApplication::exit(1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut) << "closing the main window must end the program";
}
