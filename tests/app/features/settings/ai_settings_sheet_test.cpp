// The AI settings sheet over a real settings controller (preferences file and an in-memory secure
// store) and a chat client aimed at the fake chat service.

#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/utils/preferences.h"
#include "app/core/theme/app_theme.h"
#include "app/features/ai/ai_http.h"
#include "app/features/ai/ai_provider_preset.h"
#include "app/features/ai/ai_service.h"
#include "app/features/settings/ai_service_summary.h"
#include "app/features/settings/ai_settings_sheet.h"
#include "app/features/settings/settings_controller.h"
#include "tests/app/features/settings/test_secure_stores.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/screenshots.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kDeepSeek = AiConfig::defaultBaseUrlFor(AiProtocol::openaiCompatible);
const QString kClaude = AiConfig::defaultBaseUrlFor(AiProtocol::anthropic);

class AiSettingsSheetTest : public testing::Test {
protected:
    AiSettingsSheetTest() { window_.resize(900, 760); }

    // Stores what an earlier run saved, then loads a controller over it.
    void storeSettings(const QString& baseUrl, const QString& model, const QString& protocolWire,
                       const QString& key = u"sk-stored-1234"_s)
    {
        preferences_.setString(AppSettings::kAiBaseUrlKey, baseUrl);
        preferences_.setString(AppSettings::kAiModelKey, model);
        preferences_.setString(AppSettings::kAiProtocolKey, protocolWire);
        runTask(secure_->write(AppSettings::kAiApiKeyKey, key));
    }

    SettingsController& controller()
    {
        if (!controller_) {
            controller_ = std::make_unique<SettingsController>(preferences_, *secure_);
            EXPECT_TRUE(waitFor([this] { return controller_->isLoaded(); }));
        }
        return *controller_;
    }

    QPointer<AiSettingsSheet> open()
    {
        window_.show();
        return new AiSettingsSheet(&window_, VaskStyle::of(&window_), controller(), service_);
    }

    static void click(AiSettingsSheet* sheet, const QString& name)
    {
        // Laid out as a person would see it before clicking.
        ASSERT_TRUE(waitForPostedEvents());
        auto* button = sheet->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    TempHome home_;
    Preferences preferences_{home_.path() + u"/config/lumora/lumora.conf"_s};
    std::unique_ptr<SecureStore> secure_ = std::make_unique<InMemorySecureStore>();
    std::unique_ptr<SettingsController> controller_;
    QNetworkAccessManager network_;
    FakeChatServer fake_;
    AiService service_{network_};
    QWidget window_;
};

} // namespace

TEST_F(AiSettingsSheetTest, OpeningDerivesPresetProtocolAndAddressArea)
{
    struct Case {
        const char* name;
        QString baseUrl, model, protocol;
        QString presetId;
        AiProtocol chosen;
        bool areaOpen;
    };
    const Case cases[] = {
        {"the DeepSeek defaults", kDeepSeek, u"deepseek-flash"_s, u"openai"_s, u"deepseek"_s,
         AiProtocol::openaiCompatible, false},
        {"DeepSeek with another model", kDeepSeek, u"deepseek-pro"_s, u"openai"_s, u"deepseek"_s,
         AiProtocol::openaiCompatible, true},
        {"DeepSeek with spaces", u" "_s + kDeepSeek + u" "_s, u"deepseek-flash"_s, u"openai"_s, u"deepseek"_s,
         AiProtocol::openaiCompatible, true},
        {"Claude stored with openai", kClaude, u"claude-sonnet-4-5"_s, u"openai"_s, u"claude"_s,
         AiProtocol::anthropic, true},
        {"a relay keeps its protocol", u"https://relay.example/v1"_s, u"m"_s, u"anthropic"_s, u"custom"_s,
         AiProtocol::anthropic, true},
        {"an unknown protocol reads as openai", u"https://relay.example"_s, u"m"_s, u"Anthropic"_s,
         u"custom"_s, AiProtocol::openaiCompatible, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeSettings(c.baseUrl, c.model, c.protocol);
        controller_.reset();
        QPointer<AiSettingsSheet> sheet = open();
        EXPECT_EQ(sheet->selectedPresetId(), c.presetId);
        EXPECT_EQ(sheet->protocol(), c.chosen);
        EXPECT_EQ(sheet->addressAreaOpen(), c.areaOpen);
        EXPECT_EQ(sheet->findChild<QWidget*>(u"aiAddressArea"_s)->isVisible(), c.areaOpen);
        EXPECT_EQ(sheet->keyField()->text(), u"sk-stored-1234"_s);
        EXPECT_EQ(sheet->keyField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(sheet->urlField()->text(), c.baseUrl);
        delete sheet;
    }
}

TEST_F(AiSettingsSheetTest, CardsChangeAddressModelAndProtocolButKeepTheKey)
{
    storeSettings(kDeepSeek, u"deepseek-flash"_s, u"openai"_s);
    QPointer<AiSettingsSheet> sheet = open();
    sheet->keyField()->setText(u"sk-deepseek-key"_s);
    click(sheet, u"aiTestConnection"_s);
    ASSERT_TRUE(waitFor([&] { return sheet->resultMessage().has_value(); }));

    click(sheet, u"aiPreset_claude"_s);
    EXPECT_EQ(sheet->keyField()->text(), u"sk-deepseek-key"_s);
    EXPECT_EQ(sheet->urlField()->text(), kClaude);
    EXPECT_EQ(sheet->modelField()->text(), u"claude-sonnet-4-5"_s);
    EXPECT_EQ(sheet->protocol(), AiProtocol::anthropic);
    EXPECT_TRUE(sheet->addressAreaOpen());
    EXPECT_FALSE(sheet->resultMessage());
    EXPECT_FALSE(sheet->findChild<QWidget*>(u"aiResultBox"_s)->isVisible());

    // "自定义" keeps fields and protocol; a protocol card changes only the protocol and the hints.
    click(sheet, u"aiPreset_custom"_s);
    EXPECT_EQ(sheet->selectedPresetId(), u"custom"_s);
    EXPECT_EQ(sheet->urlField()->text(), kClaude);
    EXPECT_EQ(sheet->protocol(), AiProtocol::anthropic);
    click(sheet, u"aiProtocol_openai"_s);
    EXPECT_EQ(sheet->protocol(), AiProtocol::openaiCompatible);
    EXPECT_EQ(sheet->selectedPresetId(), u"custom"_s);
    EXPECT_EQ(sheet->urlField()->text(), kClaude);
    EXPECT_EQ(sheet->urlField()->placeholderText(), kDeepSeek);
    EXPECT_EQ(sheet->modelField()->placeholderText(), u"deepseek-flash"_s);

    click(sheet, u"aiAddressToggle"_s);
    EXPECT_FALSE(sheet->findChild<QWidget*>(u"aiAddressArea"_s)->isVisible());
}

TEST_F(AiSettingsSheetTest, KeyFieldEyeAndPaste)
{
    QPointer<AiSettingsSheet> sheet = open();
    sheet->toggleKeyHidden();
    EXPECT_EQ(sheet->keyField()->echoMode(), QLineEdit::Normal);
    sheet->findChild<QAction*>(u"aiKeyEye"_s)->trigger();
    EXPECT_EQ(sheet->keyField()->echoMode(), QLineEdit::Password);

    sheet->keyField()->setText(u"old"_s);
    QApplication::clipboard()->setText(u"  \n "_s);
    click(sheet, u"aiPasteKey"_s);
    EXPECT_EQ(sheet->keyField()->text(), u"old"_s);
    QApplication::clipboard()->setText(u"  sk-pasted-9876 \n"_s);
    click(sheet, u"aiPasteKey"_s);
    EXPECT_EQ(sheet->keyField()->text(), u"sk-pasted-9876"_s);
}

TEST_F(AiSettingsSheetTest, ConnectionTestResults)
{
    QPointer<AiSettingsSheet> sheet = open();
    sheet->keyField()->setText(u"  "_s);
    click(sheet, u"aiTestConnection"_s);
    EXPECT_EQ(sheet->resultMessage(), u"请先输入 API Key"_s);
    EXPECT_FALSE(sheet->resultSuccess());
    EXPECT_TRUE(fake_.requests().empty());

    sheet->choosePreset(u"custom"_s);
    sheet->keyField()->setText(u" sk-live-0001 "_s);
    sheet->urlField()->setText(fake_.baseUrl() + u"/v1"_s);
    fake_.script(FakeChatReply::whole(200, "{}"));
    fake_.script(FakeChatReply::whole(401, R"({"error":{"message":"nope"}})"));
    click(sheet, u"aiTestConnection"_s);
    EXPECT_TRUE(sheet->testRunning());
    EXPECT_FALSE(sheet->findChild<QAbstractButton*>(u"aiTestConnection"_s)->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !sheet->testRunning(); }));
    EXPECT_EQ(sheet->resultMessage(), u"连接成功！模型响应正常。"_s);
    EXPECT_TRUE(sheet->resultSuccess());
    EXPECT_EQ(fake_.requests().back().header("authorization"), "Bearer sk-live-0001");

    click(sheet, u"aiTestConnection"_s);
    ASSERT_TRUE(waitFor([&] { return !sheet->testRunning(); }));
    EXPECT_EQ(sheet->resultMessage(), aiFailureSentence(AiFailureCause::wrongKey));
    EXPECT_FALSE(sheet->resultSuccess());
    EXPECT_TRUE(sheet->findChild<QWidget*>(u"aiResultBox"_s)->isVisible());

    sheet->urlField()->setText(u"ftp://nowhere"_s);
    click(sheet, u"aiTestConnection"_s);
    ASSERT_TRUE(waitFor([&] { return !sheet->testRunning(); }));
    EXPECT_TRUE(sheet->resultMessage()->startsWith(u"测试异常：服务地址无效"_s));
}

TEST_F(AiSettingsSheetTest, SavingStoresDefaultsAndTheKeyOnlyInTheSecureStore)
{
    QPointer<AiSettingsSheet> sheet = open();
    sheet->choosePreset(u"custom"_s);
    sheet->chooseProtocol(AiProtocol::anthropic);
    sheet->keyField()->setText(u" sk-ant-secret-42 "_s);
    sheet->urlField()->setText(u"  "_s);
    sheet->modelField()->setText(u""_s);
    click(sheet, u"aiSave"_s);
    ASSERT_TRUE(waitFor([&] { return !sheet || !sheet->isVisible(); }));

    EXPECT_EQ(controller().state().aiConfig(),
              (AiConfig{u"sk-ant-secret-42"_s, kClaude, u"claude-sonnet-4-5"_s, AiProtocol::anthropic}));
    EXPECT_EQ(runTask(secure_->read(AppSettings::kAiApiKeyKey)), u"sk-ant-secret-42"_s);
    EXPECT_EQ(preferences_.getString(AppSettings::kAiProtocolKey), u"anthropic"_s);
    EXPECT_EQ(preferences_.getString(AppSettings::kAiBaseUrlKey), kClaude);
    QFile file(preferences_.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("sk-ant-secret-42"));
    EXPECT_EQ(summarizeAiService(controller().state()).subtitle,
              u"未通过连接测试：claude-sonnet-4-5 (...t-42)"_s)
        << "saved without a test, it is not called connected";
    EXPECT_EQ(VaskMessageBar::current(&window_), nullptr) << "a keyring keeps the key: nothing to warn of";
}

TEST_F(AiSettingsSheetTest, WithoutAKeyringTheFirstSaveSaysTheKeyLastsOnlyThisRun)
{
    secure_ = std::make_unique<InMemorySecureStore>(/*acrossRuns=*/false);
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first save" : "second save");
        QPointer<AiSettingsSheet> sheet = open();
        sheet->keyField()->setText(u"sk-memory-only"_s);
        click(sheet, u"aiSave"_s);
        ASSERT_TRUE(waitFor([&] { return !sheet || !sheet->isVisible(); }));
        EXPECT_EQ(controller().state().aiConfig().apiKey, u"sk-memory-only"_s);
        const VaskMessageBar* bar = VaskMessageBar::current(&window_);
        if (first) {
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->text(), SecureStore::kMemoryOnlyNotice);
            VaskMessageBar::hideCurrent(&window_);
        } else {
            EXPECT_EQ(bar, nullptr);
        }
    }
}

// "已接入" only for the very values a test passed with: a failed test, or a change after the
// passing one, saves them as untested.
TEST_F(AiSettingsSheetTest, OnlyValuesThatPassedTheTestAreSavedAsConnected)
{
    struct Case {
        const char* name;
        std::vector<int> tests;
        bool changedAfter;
        bool connected;
    };
    const Case cases[] = {
        {"passed", {200}, false, true},
        {"failed", {401}, false, false},
        {"passed, then failed", {200, 500}, false, false},
        {"passed, then the model changed", {200}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<AiSettingsSheet> sheet = open();
        sheet->choosePreset(u"custom"_s);
        sheet->keyField()->setText(u"sk-live-0001"_s);
        sheet->urlField()->setText(fake_.baseUrl() + u"/v1"_s);
        sheet->modelField()->setText(u"model-x"_s);
        for (int status : c.tests) {
            fake_.script(FakeChatReply::whole(status, "{}"));
            click(sheet, u"aiTestConnection"_s);
            ASSERT_TRUE(waitFor([&] { return !sheet->testRunning() && sheet->resultMessage(); }));
        }
        if (c.changedAfter)
            sheet->modelField()->setText(u"model-y"_s);
        click(sheet, u"aiSave"_s);
        ASSERT_TRUE(waitFor([&] { return !sheet || !sheet->isVisible(); }));
        delete sheet;
        const AiServiceSummary summary = summarizeAiService(controller().state());
        EXPECT_EQ(summary.subtitle.startsWith(u"已接入："_s), c.connected) << summary.subtitle.toStdString();
        EXPECT_EQ(summary.valueText, c.connected ? u"已配置"_s : u"待测试"_s);
        EXPECT_EQ(preferences_.getBool(AppSettings::kAiTestPassedKey), c.connected);
    }
}

TEST_F(AiSettingsSheetTest, AFailedSaveKeepsTheSheetOpenAndSaysSo)
{
    secure_ = std::make_unique<RefusingSecureStore>();
    QPointer<AiSettingsSheet> sheet = open();
    sheet->keyField()->setText(u"sk-not-kept"_s);
    click(sheet, u"aiSave"_s);
    ASSERT_TRUE(waitFor([&] { return sheet && sheet->resultMessage().has_value(); }));
    EXPECT_EQ(sheet->resultMessage(), u"保存失败：API Key 未能写入系统凭据存储，请检查钥匙串后重试"_s);
    EXPECT_FALSE(sheet->resultSuccess());
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(sheet && sheet->isVisible());
}

TEST_F(AiSettingsSheetTest, ShowCompletesWhenTheSheetCloses)
{
    window_.show();
    bool done = false;
    auto showing = [&]() -> QCoro::Task<> {
        QCoro::Task<> shown = AiSettingsSheet::show(&window_, controller(), service_);
        co_await std::move(shown);
        done = true;
    };
    QCoro::Task<> running = showing();
    AiSettingsSheet* sheet = window_.findChild<AiSettingsSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(done);
    click(sheet, u"aiPreset_kimi"_s);
    ASSERT_NE(sheet->sheet()->closeButton(), nullptr);
    EXPECT_EQ(sheet->sheet()->closeButton()->toolTip(), u"关闭"_s);
    QTest::mouseClick(sheet->sheet()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return done; }));
    // Nothing was stored.
    EXPECT_FALSE(preferences_.contains(AppSettings::kAiBaseUrlKey));
}

// The sheet in a light and the dark paper theme; with LUMORA_SCREENSHOT_DIR set, pictures of
// both for a person to look at.
TEST_F(AiSettingsSheetTest, DrawnInTheLightAndTheDarkPaperTheme)
{
    const QPalette palette = QApplication::palette();
    const QString styleSheet = qApp->styleSheet();
    storeSettings(u"https://relay.example/v1"_s, u"relay-model"_s, u"anthropic"_s);
    fake_.scriptAll(FakeChatReply::whole(200, "{}"));
    const Screenshots shots(std::chrono::milliseconds(0));
    // Room for the whole sheet, so the picture shows it unscrolled.
    window_.resize(900, 1000);
    for (const PaperTheme theme : {PaperTheme::warmPaper, PaperTheme::night}) {
        const bool night = theme == PaperTheme::night;
        SCOPED_TRACE(night ? "night" : "warm paper");
        AppTheme::forPaperTheme(theme).applyTo(*qApp);
        controller_.reset();
        QPointer<AiSettingsSheet> sheet = open();
        sheet->urlField()->setText(fake_.baseUrl());
        click(sheet, u"aiTestConnection"_s);
        ASSERT_TRUE(waitFor([&] { return sheet->resultSuccess(); }));
        sheet->urlField()->setText(u"https://relay.example/v1"_s);
        ASSERT_TRUE(waitForPostedEvents());

        const QImage panel = sheet->panel()->grab().toImage();
        // The panel's own fill, left of the body.
        const int gray = qGray(panel.pixelColor(8, panel.height() / 2).rgb());
        EXPECT_TRUE(night ? gray < 90 : gray > 200)
            << "gray " << gray << " size " << panel.width() << "x" << panel.height();
        shots.ofWidget(window_, night ? u"ai_settings_night"_s : u"ai_settings_warm_paper"_s);
        delete sheet;
    }
    QApplication::setPalette(palette);
    qApp->setStyleSheet(styleSheet);
}
