#pragma once

#include "account/src/utils/preferences.h"
#include "account/src/utils/share_service.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/app/features/reader/fake_reader_bridge.h"
#include "tests/support/wait_for.h"

#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

// Reader screens over a real repository and reading-sessions table in the test's home, a fake
// clock, a preferences file and paper theme of the test's own, and fake page bridges that the
// test plays the page with.
class ReaderScreenTest : public RepositoryTest {
protected:
    // What the screens wrote as they closed ends before the database goes.
    ~ReaderScreenTest() override { waitForWrites(); }

    // A saved article with a body and this reading state, as the library hands it to the reader.
    Article saveArticle(const QString& title = QStringLiteral("慢读的理由"),
                        ArticleStatus status = ArticleStatus::Unread, double progress = 0)
    {
        const Article saved = await(repository_.saveManual(
            title, QStringLiteral("# 小标题\n\n第一段，讲为什么要慢一点读。\n\n第二段，讲怎么做。\n")));
        if (status != ArticleStatus::Unread || progress != 0)
            await(repository_.updateReadProgress(saved.id, static_cast<int>(status), progress));
        return *await(repository_.byId(saved.id));
    }

    ReaderScreenServices services()
    {
        ReaderScreenServices services;
        services.repository = &repository_;
        services.recycleBin = &recycleBin_;
        services.collections = &collections_;
        services.annotationStore = &annotationStore_;
        services.annotations = &annotations_;
        services.sessions = &database_->readingSessionsDao();
        services.preferences = &preferences_;
        services.theme = &theme_;
        services.clock = &clock_;
        services.toast = &toast_;
        services.supportDir = home_.path();
        services.bridgeFactory = bridges_.factory();
        services.scheduleAgentPush = [this] {
            ++agentPushes_;
        };
        services.sheets = ReaderScreenSheets{};
        services.share = &share_;
        return services;
    }

    ReaderScreenConfig pushed(const Article& article) const
    {
        ReaderScreenConfig config;
        config.article = article;
        return config;
    }

    ReaderScreenConfig embedded(const Article& article, ReaderEmbedController* controller = nullptr)
    {
        ReaderScreenConfig config;
        config.article = article;
        config.embedded = true;
        config.embedController = controller;
        config.onToggleInspector = [this] {
            ++inspectorToggles_;
        };
        config.onToggleNavigation = [this] {
            ++navigationToggles_;
        };
        return config;
    }

    std::unique_ptr<ReaderScreen> open(ReaderScreenConfig config)
    {
        auto screen = std::make_unique<ReaderScreen>(std::move(config), services());
        screen->resize(900, 680);
        screen->show();
        return screen;
    }

    // Waits until the screen's page build has handed it a bridge, and returns that page.
    FakeReaderBridge* pageOf(ReaderScreen& screen)
    {
        EXPECT_TRUE(
            waitFor([&] { return screen.bridge() != nullptr || screen.error(); }, std::chrono::seconds(20)));
        return static_cast<FakeReaderBridge*>(screen.bridge());
    }

    // The page finishes loading and the reader hands it the article.
    FakeReaderBridge* load(ReaderScreen& screen)
    {
        FakeReaderBridge* page = pageOf(screen);
        if (!page)
            return nullptr;
        page->finishPage();
        EXPECT_TRUE(waitFor([&] { return !screen.isLoading(); }, std::chrono::seconds(20)));
        return page;
    }

    std::unique_ptr<ReaderScreen> openLoaded(ReaderScreenConfig config)
    {
        auto screen = open(std::move(config));
        load(*screen);
        return screen;
    }

    // The five arguments of the page's loadArticle call.
    static nlohmann::json loadArticleArguments(const FakeReaderBridge& page)
    {
        const QStringList calls = page.scriptsStartingWith(QStringLiteral("window.loadArticle("));
        if (calls.size() != 1)
            return nullptr;
        QString list = calls.first();
        list.remove(0, QStringLiteral("window.loadArticle(").size());
        list.chop(2);
        return nlohmann::json::parse(QString(u'[' + list + u']').toStdString());
    }

    // Hands the screen a message from its page and delivers what the screen queued in answer.
    void post(FakeReaderBridge& page, const nlohmann::json& message)
    {
        page.post(message);
        waitForPostedEvents();
    }

    void scroll(FakeReaderBridge& page, double delta, double scrollY)
    {
        post(page, {{"type", "scrollDelta"}, {"delta", delta}, {"scrollY", scrollY}});
    }

    // Lets writes started without a waiter end: the worker runs jobs in order, so a read handed
    // over now completes after them, and their continuations have run by then.
    void waitForWrites()
    {
        waitForPostedEvents();
        await(database_->query(QStringLiteral("SELECT 1")));
        waitForPostedEvents();
        UnifiedLog::waitForWritesForTesting();
    }

    std::vector<ReadingSessionRow> sessions()
    {
        waitForWrites();
        return await(database_->select(database_->readingSessions()));
    }

    PaperThemeController theme_{preferences_};
    AppToast toast_{clock_};
    QtShareDesktop shareDesktop_;
    ShareService share_{shareDesktop_};
    FakeReaderBridgeFactory bridges_;
    int agentPushes_ = 0;
    int inspectorToggles_ = 0;
    int navigationToggles_ = 0;
};
