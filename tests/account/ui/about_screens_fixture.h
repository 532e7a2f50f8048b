#pragma once

#include "account/src/ui/screens/about_screen.h"
#include "account/src/ui/screens/about_widgets.h"
#include "account/src/ui/screens/feedback_history_screen.h"
#include "account/src/ui/screens/feedback_screen.h"
#include "account/src/ui/screens/feedback_widgets.h"
#include "account/src/ui/vask_sheet.h"
#include "account/src/utils/share_service.h"
#include "tests/account/ui/auth_screens_fixture.h"

#include <QBuffer>
#include <QImage>

// The desktop's side of sharing, as a test sees it: what was copied, which names were offered to
// save, and the path the "user" picks.
class RecordingShareDesktop : public ShareDesktop {
public:
    void copyText(const QString& text) override { copied.append(text); }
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
};

// The account library launched over the fake account server with this app's configuration (its
// images served by the fake), the page stack as the root, and a share service over a recording
// desktop.
class AboutScreensFixture : public AuthScreensFixture {
protected:
    AboutScreensFixture() { server_.serveFile("/img/avatar.png", pngBytes(Qt::darkCyan)); }

    ~AboutScreensFixture() override
    {
        // The pages go before the share service and the library they read.
        delete window_.takeCentralWidget();
    }

    static std::string pngBytes(QColor color)
    {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes.toStdString();
    }

    // This app's configuration with its images on the fake server.
    TovaniAccountConfig lumoraConfig(const QString& version = u"1.4.0"_qs, int build = 12)
    {
        TovaniAccountConfig config = lumoraAccountConfig(version, u"1"_qs);
        config.requestVersion = build;
        config.makerProfile.avatarUrl = server_.urlOf("/img/avatar.png");
        config.makerProfile.officialAccountImageUrl = server_.urlOf("/img/qr.png");
        return config;
    }

    void launch(TovaniAccountConfig config)
    {
        launchAccount(std::move(config), [this](ProviderContainer& container) {
            container.override(shareServiceProvider, ProviderContainer::unowned(share_));
        });
    }
    void launch() { launch(lumoraConfig()); }

    // A registered user signed in through the library, as the sign-in screen leaves it.
    void signIn(const std::string& email = "reader@lumora.test")
    {
        server_.addUser(email, "pw-123456", "读者");
        runTask(sessions().login(QString::fromStdString(email), u"pw-123456"_qs));
        ASSERT_TRUE(sessions().session().has_value());
    }

    template <typename T>
    T* push(T* page)
    {
        stack_->pushPage(page);
        waitForPostedEvents();
        return page;
    }
    // Once the page's first load of the app configuration has ended, so no request is left open.
    AboutScreen* openAbout(AboutScreenOptions options = {})
    {
        AboutScreen* page = push(new AboutScreen(account(), std::move(options)));
        EXPECT_TRUE(waitFor([&] { return !account().read(appConfigProvider).state().isLoading(); }));
        return page;
    }
    FeedbackScreen* openFeedback() { return push(new FeedbackScreen(account())); }

    // The title of the open sheet, "" when none.
    QString sheetTitle() const
    {
        const VaskSheet* shown = sheet() ? sheet()->findChild<VaskSheet*>() : nullptr;
        return shown && shown->titleText() ? shown->titleText()->text() : QString();
    }
    // Every text of the open sheet's body, joined by new lines.
    QString sheetTexts() const
    {
        QStringList texts;
        if (const VaskSheet* shown = sheet() ? sheet()->findChild<VaskSheet*>() : nullptr) {
            for (const VaskText* text : shown->body()->findChildren<VaskText*>())
                texts.append(text->text());
            if (const auto* own = qobject_cast<const VaskText*>(shown->body()))
                texts.append(own->text());
        }
        return texts.join(u'\n');
    }
    void closeSheetWith(const QString& button)
    {
        ASSERT_TRUE(
            waitFor([&] { return sheetButton(button) != nullptr; }, std::chrono::seconds(3), "the button"));
        press(sheetButton(button));
        ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    }
    bool barShows(const QString& text) const
    {
        return waitFor([&] { return barText() == text; }, std::chrono::seconds(5), "the message bar");
    }

    RecordingShareDesktop desktop_;
    ShareService share_{desktop_};
};
