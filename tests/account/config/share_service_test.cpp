/*
 * Drives ShareService and presentShareAppSheet with a desktop that only records what it is asked
 * to do. Each share runs to its end in runTask, after which the tests look at three traces: the
 * desktop's lists, the toasts passed to the handler, and the records read back from the log. The
 * fixture resets and starts the log before each test, since the last two tests count the records
 * in it.
 */
#include "account/src/config/lumora_account_config.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/share_app.h"
#include "account/src/utils/share_service.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The desktop as far as sharing goes: what was copied, asked and shown.
class RecordingDesktop : public ShareDesktop {
public:
    // Throws before it records when refuse is set, so copied holds just the texts that got
    // through.
    void copyText(const QString& text) override
    {
        if (refuse)
            throw std::runtime_error("clipboard unavailable");
        copied.append(text);
    }
    // Notes the suggested name, then returns answer as it stands; its default nullopt plays a user
    // who cancels the dialog.
    std::optional<QString> chooseSavePath(const QString& suggestedName, QWidget*) override
    {
        suggested.append(suggestedName);
        return answer;
    }
    void showFolder(const QString& folder) override { shown.append(folder); }

    QStringList copied;
    QStringList suggested;
    QStringList shown;
    std::optional<QString> answer;
    bool refuse = false;
};

class ShareServiceTest : public testing::Test {
protected:
    ShareServiceTest()
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"0.1.0"_s, u"Lumora"_s));
        share_.setToastHandler([this](const QString& text) { toasts_.append(text); });
    }

    // Only the exports folder is created here. A name with ../ in it reaches a sibling folder,
    // which must exist already. An existing file is overwritten.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = QDir(home_.makeFolder(u"exports"_s)).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    // A file that can't be opened reads as empty, so a missing copy shows up as a failed
    // comparison.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Looks through 100 recent records, and treats a record without a tag as having an empty one.
    std::vector<nlohmann::ordered_json> records(const std::string& tag)
    {
        std::vector<nlohmann::ordered_json> found;
        for (const auto& record : runTask(UnifiedLog::readRecent(100))) {
            if (record.value("tag", "") == tag)
                found.push_back(record);
        }
        return found;
    }

    TempHome home_;
    FakeClock clock_;
    RecordingDesktop desktop_;
    // Has to stay below desktop_, which it is constructed with: members are built in declaration
    // order and destroyed in reverse.
    ShareService share_{desktop_};
    QStringList toasts_;
};

} // namespace

TEST_F(ShareServiceTest, SharingTextCopiesItAndSaysSo)
{
    runTask(share_.shareText(u"好文章"_s, u"推荐"_s));
    EXPECT_EQ(desktop_.copied, QStringList{u"好文章"_s});
    EXPECT_EQ(toasts_, QStringList{u"已复制"_s});
}

TEST_F(ShareServiceTest, TheQtDesktopCopiesToTheClipboard)
{
    QtShareDesktop desktop;
    desktop.copyText(u"剪贴板里的字"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"剪贴板里的字"_s);
}

TEST_F(ShareServiceTest, SharingAFileSavesACopyWhereTheUserChooses)
{
    const QString source = writeFile(u"library.zip"_s, "zip bytes");

    // answer is still unset, so this is the cancelled dialog: a name is suggested, but no path
    // comes back and no folder is shown.
    EXPECT_EQ(runTask(share_.shareFile(source)), std::nullopt);
    EXPECT_EQ(desktop_.suggested, QStringList{u"library.zip"_s});
    EXPECT_TRUE(desktop_.shown.isEmpty());

    const QString target = home_.makeFolder(u"Documents"_s) + u"/我的文库.zip"_s;
    // Climbs out of exports into Documents and leaves an older file at the target, so that the
    // copy has something to replace.
    writeFile(u"../Documents/我的文库.zip"_s, "older file");
    desktop_.answer = target;
    EXPECT_EQ(runTask(share_.shareFile(source)), target);
    EXPECT_EQ(read(target), QByteArray("zip bytes"));
    EXPECT_EQ(desktop_.shown, QStringList{home_.path() + u"/Documents"_s});
    EXPECT_EQ(read(source), QByteArray("zip bytes"));

    // The target's folder does not exist. That comes out as an exception, because nullopt already
    // stands for a cancelled choice.
    desktop_.answer = home_.path() + u"/missing-folder/x.zip"_s;
    EXPECT_THROW(runTask(share_.shareFile(source)), std::runtime_error);
    EXPECT_THROW(runTask(share_.shareFile(home_.path() + u"/nothing.zip"_s)), std::runtime_error);
}

TEST_F(ShareServiceTest, RecommendingTheAppSharesItsTextAndLogsTheEvent)
{
    const TovaniAccountConfig config = lumoraAccountConfig(u"0.1.0"_s, u"1"_s);

    runTask(presentShareAppSheet(config, share_));

    EXPECT_EQ(desktop_.copied, QStringList{config.resolvedShareText()});
    EXPECT_EQ(toasts_, QStringList{u"已复制"_s});
    const auto events = records("behavior");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["op"], "share_app");
    // Comparing the dumped text also fixes the order of the keys, which ordered_json keeps as
    // inserted. custom_text is false as long as the config has no shareText of its own.
    EXPECT_EQ(events[0]["input"].dump(), R"({"app":"content","custom_text":false})");
}

TEST_F(ShareServiceTest, AFailedShareIsLoggedAndGoesNoFurther)
{
    desktop_.refuse = true;
    TovaniAccountConfig config = lumoraAccountConfig(u"0.1.0"_s, u"1"_s);
    config.shareText = u"自己的话"_s;

    // The task ends normally although copyText throws: the exception is caught on the way and
    // becomes the log record checked below.
    runTask(presentShareAppSheet(config, share_));

    EXPECT_TRUE(toasts_.isEmpty());
    // The event is recorded even when the share fails, and custom_text is true now that shareText
    // is set.
    EXPECT_EQ(records("behavior").at(0)["input"]["custom_text"], true);
    const auto errors = records("share_app");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["message"], "调起系统分享失败");
    EXPECT_EQ(errors[0]["err"]["msg"], "clipboard unavailable");
}
