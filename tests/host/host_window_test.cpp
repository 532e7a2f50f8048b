// The window the host opens, on a real display server: only there does a web view need an
// OpenGL surface, and only there could a second native window show as a flash.

#include "app_library_loader.h"
#include "incoming_links.h"
#include "main_window.h"
#include "native_plugin_registry.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_home.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The web view's page is drawn by a child widget that the view makes once its page renders.
bool rendersItsPage(const QWebEngineView* view)
{
    return view->focusProxy() != nullptr;
}

} // namespace

// A web view needs the window's OpenGL surface. The window has it from its first show, so the
// view arriving later does not make Qt tear the native window down and build a second one.
TEST(HostWindowTest, AWebViewArrivingLaterKeepsTheFirstNativeWindow)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPointer<QWindow> first = window.windowHandle();
    const WId firstId = window.winId();

    auto* view = new QWebEngineView;
    window.setCentralWidget(view);
    view->setHtml(u"<p>text</p>"_s);
    ASSERT_TRUE(spinUntil([view] { return rendersItsPage(view); }, 30'000));

    EXPECT_FALSE(first.isNull()) << "the first native window was destroyed";
    EXPECT_EQ(window.windowHandle(), first.data());
    EXPECT_EQ(window.winId(), firstId);
}

// The whole hand-over: the host's window keeps its frame until the app library sets it up, the
// app puts its root view in, the reader's web view arrives in the same native window, closing the
// window ends the event loop, and the app's shutdown takes down what it built.
TEST(HostWindowTest, TheAppLibraryTakesOverTheWindowAndClosingItQuits)
{
    TempHome home;
    HostIncomingLinks links;
    NativePluginRegistry registry;
    registerNativePlugins(registry);
    AppLibraryLoader loader(QString::fromUtf8(LUMORA_APP_LIBRARY_PATH));
    MainWindow window;
    EXPECT_EQ(window.size(), MainWindow::kInitialSize);
    EXPECT_FALSE(window.isVisible());

    ASSERT_TRUE(loader.start({lumora::kHostApiVersion, &window, &registry, &links}))
        << loader.errorString().toStdString();

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(1280, 820));
    EXPECT_EQ(window.minimumSize(), QSize(840, 600));
    EXPECT_EQ(window.windowTitle(), u"Lumora"_s);
    const QPointer<QWindow> first = window.windowHandle();
    const WId firstId = window.winId();
    // The start-up sequence shows the root once the account library has started; at a first start
    // it asks for the privacy consent before anything else is built.
    ASSERT_TRUE(spinUntil([&window] { return window.centralWidget() != nullptr; }, 10'000));
    QAbstractButton* agree = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] { return (agree = window.findChild<QAbstractButton*>(u"privacyConsentAgree"_s)) != nullptr; },
        10'000));
    EXPECT_EQ(window.findChild<QWebEngineView*>(), nullptr) << "nothing of the shell before consent";
    const QImage shown = window.centralWidget()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 5), QColor::fromRgba(0xFFF9F7F2)) << "the warm paper theme";
    agree->click();

    // The guide article is written at the first start; until then the link finds nothing.
    QWebEngineView* reader = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            reader = window.findChild<QWebEngineView*>();
            if (!reader)
                links.deliver(u"lumora://article?id=lumora-guide"_s);
            spinUntil([&] { return window.findChild<QWebEngineView*>() != nullptr; }, 500);
            reader = window.findChild<QWebEngineView*>();
            return reader && rendersItsPage(reader);
        },
        60'000));
    EXPECT_FALSE(first.isNull()) << "the first native window was destroyed";
    EXPECT_EQ(window.windowHandle(), first.data());
    EXPECT_EQ(window.winId(), firstId);

    QTimer::singleShot(0, &window, [&window] { window.close(); });
    bool timedOut = false;
    QTimer::singleShot(10'000, qApp, [&timedOut] {
        timedOut = true;
        QApplication::exit(1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut) << "closing the main window must end the program";

    loader.shutdown();
    EXPECT_TRUE(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
        << "the app's views go before the window";
}
