#include "app_library_loader.h"
#include "main_window.h"
#include "native_plugin_registry.h"
#include "tests/support/qt_printers.h"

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
