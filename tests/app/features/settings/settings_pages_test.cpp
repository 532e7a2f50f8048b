// The settings rows and cards, the temporary cache's size and clearing, and the phone settings
// page mounted on its own at phone size.

#include "account/src/services/secure_store.h"
#include "account/src/utils/preferences.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/ai/ai_service.h"
#include "app/features/settings/settings_controller.h"
#include "app/features/settings/settings_group.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/settings/settings_tile.h"
#include "app/features/settings/temporary_cache.h"
#include "app/ui/app_toast.h"
#include "app/ui/paper_theme_swatches.h"
#include "app/ui/toggle_switch.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_finger.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString& path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// The one visible dialog of a top-level window with `name`, once it shows.
QDialog* visibleDialog(const QString& name)
{
    QDialog* found = nullptr;
    waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == name && top->isVisible())
                found = static_cast<QDialog*>(top);
        return found != nullptr;
    });
    return found;
}

QString toastText(const AppToast& toast)
{
    return toast.visibleToast() != nullptr ? toast.visibleToast()->accessibleName() : QString();
}

class SettingsPagesTest : public testing::Test {
protected:
    SettingsPagesTest() { QDir().mkpath(cacheFolder_); }

    TempHome home_;
    QString cacheFolder_ = home_.path() + u"/tmp/lumora-test"_s;
    Preferences preferences_{home_.path() + u"/config/lumora.conf"_s};
    PaperThemeController theme_{preferences_};
    FakeClock clock_;
    AppToast toast_{clock_};
};

} // namespace

TEST(CacheSizeTextTest, BytesReadInKilobytesBelowOneMebibyte)
{
    const struct {
        qint64 bytes;
        QString text;
    } cases[] = {{-5, u"0 KB"_s},
                 {0, u"0 KB"_s},
                 {100, u"0.1 KB"_s},
                 {512, u"0.5 KB"_s},
                 {1048575, u"1024.0 KB"_s},
                 {1048576, u"1.0 MB"_s},
                 {5 * 1048576 + 524288, u"5.5 MB"_s}};
    for (const auto& c : cases)
        EXPECT_EQ(formatCacheBytes(c.bytes), c.text) << c.bytes;
}

TEST_F(SettingsPagesTest, MeasuringAddsUpFilesBelowWithoutFollowingLinks)
{
    const QString outside = home_.path() + u"/elsewhere"_s;
    writeFile(outside + u"/big.bin"_s, 4000);
    writeFile(cacheFolder_ + u"/a.html"_s, 100);
    writeFile(cacheFolder_ + u"/images/deep/b.png"_s, 412);
    ASSERT_TRUE(QFile::link(outside + u"/big.bin"_s, cacheFolder_ + u"/link-to-file"_s));
    ASSERT_TRUE(QFile::link(outside, cacheFolder_ + u"/link-to-folder"_s));

    EXPECT_EQ(measureFolderBytes(cacheFolder_), 512);
    EXPECT_EQ(measureFolderBytes(home_.path() + u"/no-such-folder"_s), 0);
    EXPECT_THROW(measureFolderBytes(QString()), UserFacingError);
}

TEST_F(SettingsPagesTest, ClearingRemovesEveryEntryButLeavesWhatLinksPointAt)
{
    const QString outside = home_.path() + u"/elsewhere"_s;
    writeFile(outside + u"/keep.txt"_s, 10);
    writeFile(cacheFolder_ + u"/a.html"_s, 100);
    writeFile(cacheFolder_ + u"/snapshots/x/y.json"_s, 100);
    ASSERT_TRUE(QFile::link(outside + u"/keep.txt"_s, cacheFolder_ + u"/link-to-file"_s));
    ASSERT_TRUE(QFile::link(outside, cacheFolder_ + u"/link-to-folder"_s));

    clearFolderEntries(cacheFolder_);

    EXPECT_TRUE(QDir(cacheFolder_).exists()) << "the folder itself stays";
    EXPECT_TRUE(
        QDir(cacheFolder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
    EXPECT_TRUE(QFile::exists(outside + u"/keep.txt"_s));
    EXPECT_NO_THROW(clearFolderEntries(home_.path() + u"/no-such-folder"_s));
    EXPECT_THROW(clearFolderEntries(QString()), UserFacingError);
}

TEST_F(SettingsPagesTest, MeasuringLeavesTheUiThreadFree)
{
    writeFile(cacheFolder_ + u"/a.html"_s, 300);
    TemporaryCache cache([this] { return cacheFolder_; }, toast_);
    QCoro::Task<> measuring = cache.measure();
    EXPECT_FALSE(measuring.isReady()) << "the folder is walked on the thread pool";
    EXPECT_EQ(cache.sizeText(), u"计算中…"_s);
    ASSERT_TRUE(waitFor([&] { return measuring.isReady(); }));
    EXPECT_EQ(cache.sizeText(), u"0.3 KB"_s);
}

TEST_F(SettingsPagesTest, ASwitchRowRunsOnChangedWithTheOppositeAndWithoutItDoesNotReact)
{
    std::optional<bool> changed;
    SettingsTile reacting({.title = u"自动增量同步"_s,
                           .type = TileType::switchTile,
                           .switchValue = true,
                           .onChanged =
                               [&changed](bool value) {
                                   changed = value;
                               }},
                          theme_);
    reacting.resize(360, 52);
    QTest::mouseClick(&reacting, Qt::LeftButton, {}, QPoint(100, 26));
    EXPECT_EQ(changed, std::optional(false));
    EXPECT_TRUE(reacting.switchButton()->isChecked()) << "the switch shows the value it is given";

    bool tapped = false;
    SettingsTile inert({.title = u"x"_s, .onTap = [&tapped] { tapped = true; }, .type = TileType::switchTile},
                       theme_);
    inert.resize(360, 52);
    QTest::mouseClick(&inert, Qt::LeftButton, {}, QPoint(100, 26));
    QTest::mouseClick(inert.switchButton(), Qt::LeftButton);
    EXPECT_FALSE(tapped) << "onTap is not used by a switch row";
    EXPECT_FALSE(inert.switchButton()->isChecked());
    EXPECT_EQ(inert.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SettingsPagesTest, ANavigationRowShowsItsDotOnlyWithAValueText)
{
    int taps = 0;
    SettingsTile row(
        {.title = u"回收站"_s, .onTap = [&taps] { ++taps; }, .type = TileType::navigation, .dot = true},
        theme_);
    row.resize(360, 52);
    row.show();
    EXPECT_FALSE(row.dotMark()->isVisible());
    EXPECT_FALSE(row.valueLabel()->isVisible());
    EXPECT_TRUE(row.chevron()->isVisible());

    row.setValueText(u"3 条新想法"_s);
    EXPECT_TRUE(row.dotMark()->isVisible());
    EXPECT_EQ(row.valueLabel()->text(), u"3 条新想法"_s);
    EXPECT_EQ(row.valueLabel()->font().weight(), QFont::DemiBold);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 26));
    EXPECT_EQ(taps, 1);
    EXPECT_GE(row.height(), SettingsTile::kMinHeight);
}

TEST_F(SettingsPagesTest, ACardHasADividerBetweenTwoRowsAndNoneAfterTheLast)
{
    const auto rows = [this](int count) {
        QList<QWidget*> tiles;
        for (int i = 0; i < count; ++i)
            tiles.append(new SettingsTile({.title = QString::number(i)}, theme_));
        return tiles;
    };
    SettingsGroup one(u"外观主题"_s, rows(1), std::nullopt, theme_);
    SettingsGroup three(std::nullopt, rows(3), u"说明"_s, theme_);
    EXPECT_EQ(one.dividers().size(), 0);
    EXPECT_EQ(three.dividers().size(), 2);
}

namespace {

class SettingsScreenTest : public SettingsPagesTest {
protected:
    SettingsScreenTest()
    {
        window_.resize(390, 844);
        window_.show();
    }

    SettingsScreen* mount(std::function<QString()> folder = {})
    {
        SettingsScreenServices services{.theme = &theme_,
                                        .settings = &settings_,
                                        .ai = &ai_,
                                        .toast = &toast_,
                                        .screens = {},
                                        .cacheFolder = folder ? folder : [this] { return cacheFolder_; },
                                        .onBack = {}};
        auto* screen = new SettingsScreen(std::move(services), &window_);
        screen->resize(window_.size());
        screen->show();
        return screen;
    }
    // Clears through the row and answers the dialog with "立即清理".
    void clearThroughTheRow(SettingsScreen* screen)
    {
        screen->cacheTile()->activate();
        QDialog* dialog = visibleDialog(u"confirmDialog"_s);
        ASSERT_NE(dialog, nullptr);
        auto* confirm = dialog->findChild<QPushButton*>(u"confirmButton"_s);
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->text(), u"立即清理"_s);
        confirm->click();
    }

    InMemorySecureStore secure_;
    SettingsController settings_{preferences_, secure_};
    QNetworkAccessManager network_;
    AiService ai_{network_};
    QWidget window_;
};

} // namespace

TEST_F(SettingsScreenTest, TheAutoSyncRowFlipsTheStoredValueAndFollowsChangesElsewhere)
{
    SettingsScreen* screen = mount();
    ASSERT_TRUE(screen->autoSyncTile()->switchButton()->isChecked());

    screen->autoSyncTile()->activate();
    EXPECT_FALSE(settings_.state().autoSync);
    EXPECT_FALSE(screen->autoSyncTile()->switchButton()->isChecked());
    ASSERT_TRUE(
        waitFor([&] { return preferences_.getBool(AppSettings::kAutoSyncKey) == std::optional(false); }));

    runTask(settings_.setAutoSync(true));
    EXPECT_TRUE(screen->autoSyncTile()->switchButton()->isChecked());
}

TEST_F(SettingsScreenTest, TheAiRowReadsUnconfiguredUntilAKeyIsSaved)
{
    SettingsScreen* screen = mount();
    EXPECT_EQ(screen->aiTile()->valueLabel()->text(), u"未配置"_s);
    EXPECT_EQ(screen->aiTile()->subtitleLabel()->text(),
              u"未配置（内置 DeepSeek / Kimi / Claude 预设，或自定义 Key）"_s);

    runTask(
        settings_.setAiConfig(u"sk-abcdef123456"_s, {}, u"deepseek-chat"_s, AiProtocol::openaiCompatible));
    EXPECT_EQ(screen->aiTile()->valueLabel()->text(), u"待测试"_s);
    EXPECT_EQ(screen->aiTile()->subtitleLabel()->text(), u"未通过连接测试：deepseek-chat (...3456)"_s);

    runTask(settings_.setAiConfig(u"sk-abcdef123456"_s, {}, u"deepseek-chat"_s, AiProtocol::openaiCompatible,
                                  /*testPassed=*/true));
    EXPECT_EQ(screen->aiTile()->valueLabel()->text(), u"已配置"_s);
    EXPECT_EQ(screen->aiTile()->subtitleLabel()->text(), u"已接入：deepseek-chat (...3456)"_s);
}

TEST_F(SettingsScreenTest, TheCacheRowShowsTheSizeAndClearingAsksThenToasts)
{
    writeFile(cacheFolder_ + u"/page.html"_s, 1048576);
    SettingsScreen* screen = mount();
    // Measuring runs off the UI thread and may end before the page is even shown.
    EXPECT_EQ(screen->cacheTile()->valueLabel()->text(),
              screen->cache().measuring() ? u"计算中…"_s : u"1.0 MB"_s);
    // The row hears of the measured size after the measurement ends.
    ASSERT_TRUE(waitFor([&] {
        return !screen->cache().measuring() && screen->cacheTile()->valueLabel()->text() != u"计算中…"_s;
    }));
    EXPECT_EQ(screen->cacheTile()->valueLabel()->text(), u"1.0 MB"_s);

    // "取消" keeps everything.
    screen->cacheTile()->activate();
    QDialog* dialog = visibleDialog(u"confirmDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>(u"cancelButton"_s)->text(), u"取消"_s);
    EXPECT_TRUE(dialog->findChild<QLabel*>() != nullptr);
    dialog->reject();
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(QFile::exists(cacheFolder_ + u"/page.html"_s));

    clearThroughTheRow(screen);
    ASSERT_TRUE(waitFor([&] { return toastText(toast_) == u"临时缓存已清理干净"_s; }));
    EXPECT_FALSE(QFile::exists(cacheFolder_ + u"/page.html"_s));
    EXPECT_EQ(screen->cacheTile()->valueLabel()->text(), u"0 KB"_s);
}

TEST_F(SettingsScreenTest, AMissingFolderShowsZeroAndClearsWithTheSuccessToast)
{
    SettingsScreen* screen = mount([this]() -> QString { return home_.path() + u"/never-made"_s; });
    ASSERT_TRUE(waitFor([&] { return !screen->cache().measuring(); }));
    EXPECT_EQ(screen->cacheTile()->valueLabel()->text(), u"0 KB"_s);

    clearThroughTheRow(screen);
    EXPECT_TRUE(waitFor([&] { return toastText(toast_) == u"临时缓存已清理干净"_s; }));
}

TEST_F(SettingsScreenTest, AnUnavailableFolderKeepsTheLastSizeAndFailsTheClearing)
{
    writeFile(cacheFolder_ + u"/page.html"_s, 512);
    bool available = true;
    SettingsScreen* screen = mount([this, &available] { return available ? cacheFolder_ : QString(); });
    ASSERT_TRUE(waitFor([&] { return screen->cacheTile()->valueLabel()->text() == u"0.5 KB"_s; }));

    available = false;
    runTask(screen->cache().measure());
    EXPECT_EQ(screen->cacheTile()->valueLabel()->text(), u"0.5 KB"_s);
    EXPECT_FALSE(screen->cache().measuring());

    clearThroughTheRow(screen);
    EXPECT_TRUE(waitFor([&] { return toastText(toast_) == u"清理缓存失败: 临时文件夹不可用"_s; }));
    EXPECT_TRUE(QFile::exists(cacheFolder_ + u"/page.html"_s));
}

TEST_F(SettingsScreenTest, ASwatchRecoloursThePageAtOnce)
{
    SettingsScreen* screen = mount();
    auto* label = screen->findChild<QLabel*>(u"settingsThemeLabel"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), paperThemeData(PaperTheme::warmPaper).label);
    auto* row = screen->findChild<PaperThemePickerRow*>();
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->swatch(PaperTheme::night), Qt::LeftButton);
    EXPECT_EQ(theme_.current(), PaperTheme::night);
    EXPECT_EQ(label->text(), paperThemeData(PaperTheme::night).label);
    screen->aiTile()->titleLabel()->ensurePolished();
    EXPECT_EQ(screen->aiTile()->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(SettingsScreenTest, AFingerFlicksTheScreenAndATapStillFlipsARow)
{
    window_.resize(390, 260);
    SettingsScreen* screen = mount();
    auto* area = qobject_cast<QScrollArea*>(scrollAreaAround(screen->autoSyncTile()));
    ASSERT_NE(area, nullptr);
    TestFinger finger;

    ASSERT_TRUE(flickGlides(finger, area));
    ASSERT_TRUE(settings_.state().autoSync) << "the touches of the flick flipped nothing";

    area->ensureWidgetVisible(screen->autoSyncTile(), 0, 0);
    finger.tap(screen->autoSyncTile(), screen->autoSyncTile()->rect().center());
    EXPECT_FALSE(settings_.state().autoSync);
}
