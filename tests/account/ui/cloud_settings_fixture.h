#pragma once

#include "account/src/cloud/cloud_connection_test.h"
#include "account/src/cloud/transport/s3_backend.h"
#include "account/src/cloud/transport/webdav_backend.h"
#include "account/src/config/lumora_account_config.h"
#include "account/src/ui/cloud_credential_confirm_gate.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/cloud_configured_card.h"
#include "account/src/ui/screens/cloud_credential_form_view.h"
#include "account/src/ui/screens/cloud_sync_entry_tile.h"
#include "account/src/ui/screens/cloud_sync_settings_screen.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_sheet_overlay.h"
#include "account/src/ui/vask_switch.h"
#include "account/src/utils/clock.h"
#include "tests/account/lifecycle/lifecycle_fixture.h"
#include "tests/support/screenshots.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// The account library launched with the app's configuration over the fixture's stores and fake
// server, and a root shaped as the app's: the confirm gate around a page stack whose first page
// holds the settings row. The row's connection test runs over real WebDAV and S3 transports.
class CloudSettingsFixture : public LifecycleFixture {
protected:
    CloudSettingsFixture()
    {
        registerWebDavBackend(makers_, network_, Clock::system());
        registerS3Backend(makers_, network_, Clock::system());
        window_.resize(900, 780);
    }

    ~CloudSettingsFixture() override { delete window_.takeCentralWidget(); }

    static TovaniAccountConfig appConfig()
    {
        return lumoraAccountConfig(QStringLiteral("2.0.0"), QStringLiteral("42"));
    }

    // Launches and shows the window. With `recordPushes` the server half only records (see
    // RecordingRemote); otherwise the real one talks to the fake account server.
    void launchApp(bool recordPushes = true)
    {
        runTask(runTovaniApp(
            appConfig(), lifecycle_, &window_, [this] { return makeRoot(); }, options()));
        if (recordPushes)
            TovaniAccount::cloudConfigSync()->setRemote(std::make_unique<RecordingRemote>(calls_));
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        ASSERT_TRUE(waitFor([this] { return tile_ && tile_->loads() >= 1; }, std::chrono::seconds(10),
                            "the row's first read"));
    }

    CloudConnectionTester connectionTest()
    {
        return [this](const CloudProviderAdapter& adapter, CloudCredential credential) {
            ++testsRun_;
            return testCloudConnection(makers_, adapter, std::move(credential));
        };
    }

    QWidget* makeRoot()
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        tile_ = new CloudSyncEntryTile(connectionTest(), QStringLiteral("云盘配置"));
        column->addWidget(tile_);
        column->addStretch(1);
        stack_ = new TovaniPageStack(page);
        gate_ =
            new CloudCredentialConfirmGate(TovaniAccount::cloudConfigSync(), TovaniAccount::config(), stack_);
        return gate_;
    }

    // Clicks the row and waits for the screen to have read the credential.
    CloudSyncSettingsScreen* openScreen()
    {
        QTest::mouseClick(tile_, Qt::LeftButton);
        CloudSyncSettingsScreen* screen = shownScreen();
        EXPECT_NE(screen, nullptr);
        if (screen != nullptr) {
            EXPECT_TRUE(
                waitFor([screen] { return !screen->isLoading(); }, std::chrono::seconds(10), "the reload"));
        }
        return screen;
    }

    CloudSyncSettingsScreen* shownScreen() const { return window_.findChild<CloudSyncSettingsScreen*>(); }

    // Goes back to the row and waits until it has read the credential again.
    void closeScreen(CloudSyncSettingsScreen* screen)
    {
        const int before = tile_->loads();
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return shownScreen() == nullptr && tile_->loads() > before; },
                            std::chrono::seconds(10), "the row's read after the screen closed"));
    }

    static void chooseType(CloudSyncSettingsScreen* screen, const QString& id)
    {
        for (CloudTypeCard* card : screen->typeCards()) {
            if (card->typeId() == id)
                QTest::mouseClick(card, Qt::LeftButton);
        }
    }

    // Replaces the text of a field as a user would: select all, then type.
    static void type(CloudSyncSettingsScreen* screen, const QString& key, const QString& text)
    {
        AuthField* field = screen->form()->field(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->input()->selectAll();
        QTest::keyClick(field->input(), Qt::Key_Delete);
        QTest::keyClicks(field->input(), text);
    }

    static QString fieldText(CloudSyncSettingsScreen* screen, const QString& key)
    {
        AuthField* field = screen->form() ? screen->form()->field(key) : nullptr;
        return field ? field->text() : QStringLiteral("<none>");
    }

    void fillWebDav(CloudSyncSettingsScreen* screen, const QString& url, const QString& user,
                    const QString& password)
    {
        chooseType(screen, QStringLiteral("webdav"));
        type(screen, QStringLiteral("serverUrl"), url);
        type(screen, QStringLiteral("username"), user);
        type(screen, QStringLiteral("password"), password);
    }

    // The message at the bottom of the window; "" when none.
    QString message() const
    {
        VaskMessageBar* bar = VaskMessageBar::current(&window_);
        return bar ? bar->text() : QString();
    }
    bool waitForMessage(const QString& text)
    {
        return waitFor([&] { return message() == text; }, std::chrono::seconds(15), text.toStdString());
    }

    VaskSheetOverlay* sheet() const { return VaskSheetOverlay::topmost(&window_); }
    QList<VaskSheetOverlay*> sheets() const { return window_.findChildren<VaskSheetOverlay*>(); }

    // The button of the open sheet labelled `text`.
    QAbstractButton* sheetButton(const QString& text) const
    {
        if (!sheet())
            return nullptr;
        for (QAbstractButton* candidate : sheet()->findChildren<QAbstractButton*>()) {
            if (candidate->text() == text && candidate->isVisible())
                return candidate;
        }
        return nullptr;
    }

    // Every text the open sheet paints, joined.
    QString sheetText() const
    {
        QStringList texts;
        if (sheet()) {
            for (VaskText* text : sheet()->findChildren<VaskText*>())
                texts.append(text->text());
        }
        return texts.join(u'\n');
    }

    std::optional<CloudCredential> stored() { return runTask(TovaniAccount::currentCredential()); }

    // Saves what the window shows when LUMORA_TEST_SNAPSHOTS names a folder, to look at by eye.
    void snapshot(const QString& name)
    {
        waitForPostedEvents();
        snapshots_.ofWidget(window_, name);
    }

    void useNightColours()
    {
        QPalette night = window_.palette();
        night.setColor(QPalette::Window, QColor(0x16, 0x17, 0x1B));
        night.setColor(QPalette::WindowText, QColor(0xE6, 0xE1, 0xE5));
        window_.setPalette(night);
    }

    // Every file under the log folder and the preferences file, as bytes.
    QByteArray everythingWritten()
    {
        UnifiedLog::waitForWritesForTesting();
        QByteArray all = preferencesFile();
        const std::optional<QString> logs = UnifiedLog::logDirPath();
        if (logs) {
            for (const QString& name : QDir(*logs).entryList(QDir::Files)) {
                QFile file(QDir(*logs).filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    all += file.readAll();
            }
        }
        return all;
    }

    CloudBackendMakers makers_;
    const Screenshots snapshots_{std::chrono::milliseconds(0), "LUMORA_TEST_SNAPSHOTS"};
    int testsRun_ = 0;
    QPointer<CloudSyncEntryTile> tile_;
    QPointer<TovaniPageStack> stack_;
    QPointer<CloudCredentialConfirmGate> gate_;
};
