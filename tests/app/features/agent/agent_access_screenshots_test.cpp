// Pictures of the agent access screen in its three states (not configured, a Baidu storage, a
// WebDAV storage after a copy), in warm paper and night, for a person to look at: taken only when
// LUMORA_SCREENSHOT_DIR names a folder, of the whole X screen (run under xvfb-run with the xcb
// platform).

#include "app/core/theme/app_theme.h"
#include "app/features/agent/agent_access_screen.h"
#include "tests/app/features/agent/agent_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class AgentAccessScreenshots : public AgentLibraryTest {
protected:
    Screenshots shots_{std::chrono::milliseconds(400)};
    CloudBackendMakers makers_;
    std::optional<CloudCredential> credential_;
    ContentCloudSync sync_{pushServices(makers_, [this] { return credential_; })};
};

} // namespace

TEST_F(AgentAccessScreenshots, TheThreeStatesInWarmPaperAndNight)
{
    if (!shots_.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    const std::vector<std::pair<QString, std::optional<CloudCredential>>> states = {
        {u"none"_s, std::nullopt},
        {u"baidu"_s, CloudCredential(u"baidu"_s, Json{{"accessToken", "a"}, {"refreshToken", "r"}})},
        {u"webdav"_s, CloudCredential(u"webdav"_s, Json{{"serverUrl", "https://dav.jianguoyun.com/dav/"},
                                                        {"username", "reader@example.com"},
                                                        {"password", "app-password-1"}})},
    };
    app_.preferences().setInt(u"agent_cloud_last_sync_ms"_s, clock_.nowMs());
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString themeName = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        app_.themes().setTheme(paper);
        AppTheme::forPaperTheme(paper).applyTo(*qApp);
        for (const auto& [stateName, credential] : states) {
            credential_ = credential;
            AgentAccessScreen screen({.theme = &app_.themes(),
                                      .cloudSync = &sync_,
                                      .preferences = &app_.preferences(),
                                      .clock = &clock_,
                                      .currentCredential = [this] { return answerCredential(credential_); },
                                      .onBack =
                                          [] {
                                          }});
            screen.move(0, 0);
            screen.resize(640, 1000);
            screen.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
            ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
            if (stateName == u"webdav"_s)
                screen.copyButton()->click();
            shots_.ofScreen(u"agent-"_s + stateName + u'-' + themeName);
            if (stateName == u"webdav"_s) {
                // The masked secret, the two buttons and the switch below the prompt.
                screen.findChild<QScrollArea*>()->ensureWidgetVisible(screen.pushButton(), 0, 260);
                shots_.ofScreen(u"agent-webdav-lower-"_s + themeName);
            }
        }
    }
}
