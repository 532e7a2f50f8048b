/*
 * Checks three host parts without starting the app: which channels the native registry knows, how
 * the loader reports a library that is not there, and when window drawing falls back to software.
 */
#include "app_library_loader.h"
#include "main_window.h"
#include "native_plugin_registry.h"
#include "tests/support/qt_printers.h"
#include "window_drawing.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(HostTest, TheLinuxHostHasNoNativeSideForTheAppsOwnChannels)
{
    NativePluginRegistry registry;
    registerNativePlugins(registry);
    // A null result is how the registry says that nobody registered the channel.
    EXPECT_EQ(registry.find(u"content/incoming"_s), nullptr);
    EXPECT_EQ(registry.find(u"content/backup_dir"_s), nullptr);
}

TEST(HostTest, AMissingAppLibraryIsReportedNotCrashed)
{
    MainWindow window;
    NativePluginRegistry registry;
    // The path does not exist, so start must return false and leave a reason in errorString.
    AppLibraryLoader loader(u"/nonexistent/liblumora_app.so"_s);
    EXPECT_FALSE(loader.start({lumora::kHostApiVersion, &window, &registry}));
    EXPECT_FALSE(loader.errorString().isEmpty());
}

TEST(HostTest, OpenGLIsLeftOutOnlyWhereItCouldOnlyBeSoftwareAndNothingElseWasChosen)
{
    struct Case {
        WindowDrawingFacts facts;
        bool software;
    };
    // Each row gives the platform name, whether a GPU is present and whether the environment
    // already chose, then the expected answer. So xcb without a GPU draws in software, but not
    // once the environment has chosen.
    const Case cases[] = {
        {{u""_s, true, false}, false},
        {{u"xcb"_s, true, false}, false},
        {{u"wayland"_s, true, false}, false},
        {{u"xcb"_s, false, false}, true},
        {{u""_s, false, false}, true},
        {{u"offscreen"_s, true, false}, true},
        {{u"offscreen:fontengine=freetype"_s, true, false}, true},
        {{u"minimal"_s, true, false}, true},
        // A backend or GL integration named in the environment wins.
        {{u"xcb"_s, false, true}, false},
        {{u"offscreen"_s, true, true}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawsInSoftware(c.facts), c.software)
            << c.facts.platform.toStdString() << " gpu=" << c.facts.gpuPresent
            << " env=" << c.facts.chosenInEnvironment;
    }
}
