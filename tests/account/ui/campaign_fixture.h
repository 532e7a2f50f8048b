#pragma once

#include "account/src/ui/campaigns/campaign_center.h"
#include "account/src/ui/campaigns/campaign_notice_bar.h"
#include "account/src/ui/campaigns/campaign_prompts.h"
#include "account/src/ui/campaigns/campaign_sheets.h"
#include "account/src/ui/campaigns/campaign_widgets.h"
#include "account/src/ui/images/remote_image.h"
#include "tests/account/ui/gates_fixture.h"
#include "tests/support/url_recorder.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <utility>
#include <vector>

// The start-up gate with its campaign seams filled as the app fills them, over the fake server's
// app configuration. The clock stands at 2026-01-15 10:00; campaigns run through January.
class CampaignFixture : public GatesFixture {
protected:
    using ordered_json = nlohmann::ordered_json;

    struct Event {
        QString name;
        ordered_json input;
    };

    CampaignFixture()
    {
        // A wide picture for the hero images, served by the fake server.
        QImage picture(640, 320, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 640, 320);
        sky.setColorAt(0, QColor(0xF4, 0xA2, 0x61));
        sky.setColorAt(1, QColor(0x2A, 0x9D, 0x8F));
        painter.fillRect(picture.rect(), sky);
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        server_.serveFile("/img/hero.png", png.toStdString());
    }

    std::string heroUrl() const { return server_.urlOf("/img/hero.png").toStdString(); }

    static ordered_json campaign(const std::string& id, const std::string& type, ordered_json extra = {})
    {
        ordered_json c = {{"id", id},
                          {"type", type},
                          {"title", "春季阅读节 " + id},
                          {"subtitle", "精选好书限时免费读"},
                          {"actionText", "立即参加"},
                          {"actionUrl", "https://shop.lumora.test/" + id},
                          {"startTime", "2026-01-01 00:00:00"},
                          {"endTime", "2026-02-01T00:00:00"}};
        for (const auto& [key, value] : extra.items())
            c[key] = value;
        return c;
    }

    // A gate around the shell with the app's campaign step and notice bar.
    AccountStartupGate* launch()
    {
        AccountStartupGateOptions options;
        CampaignPrompts::install(options, container_);
        return startGate(std::move(options));
    }

    // A fresh launch: the window's gate goes, the configuration is fetched anew.
    AccountStartupGate* relaunch()
    {
        delete window_.takeCentralWidget();
        clock_.advance(std::chrono::seconds(30));
        return launch();
    }

    // Waits until the campaign step sleeps on the clock, then lets the delay pass.
    bool passCampaignDelay(std::chrono::milliseconds step = std::chrono::milliseconds(1800))
    {
        if (!waitFor([&] { return clock_.liveTimers() > 0; }, std::chrono::seconds(10), "the campaign delay"))
            return false;
        clock_.advance(step);
        return true;
    }

    // Waits until the launch's work is over (the promotion sheet, when one shows, has closed).
    bool ended(AccountStartupGate* gate)
    {
        return waitFor([&] { return gate->startupEnded(); }, std::chrono::seconds(10), "the start-up work");
    }

    bool sheetOpen()
    {
        return waitFor([&] { return sheet() != nullptr; }, std::chrono::seconds(10), "a sheet");
    }

    bool sheetClosed()
    {
        return waitFor([&] { return sheet() == nullptr; }, std::chrono::seconds(10), "no sheet");
    }

    CampaignNoticeBar* noticeBar(AccountStartupGate* gate) const
    {
        return qobject_cast<CampaignNoticeBar*>(gate->noticeBar());
    }

    // The campaign events logged so far, oldest first.
    std::vector<Event> events()
    {
        std::vector<Event> found;
        for (const auto& record : runTask(UnifiedLog::readRecent(1000))) {
            const QString name = QString::fromStdString(record.value("message", ""));
            if (record.value("type", "") == "behavior" && name.startsWith(u"campaign_"))
                found.push_back({name, record.value("input", ordered_json::object())});
        }
        return found;
    }

    // "event/surface/id" of each campaign event, oldest first.
    QStringList eventLines()
    {
        QStringList lines;
        for (const Event& event : events()) {
            lines.append(event.name + u'/' + QString::fromStdString(event.input.value("surface", "")) + u'/' +
                         QString::fromStdString(event.input.value("campaignId", "")));
        }
        return lines;
    }

    qint64 exposures(const QString& id)
    {
        return preferences_.getInt(u"tovani_account_campaign_exposures_"_qs + id + u"_1011"_qs).value_or(0);
    }

    bool doneFlag(const QString& id)
    {
        return preferences_.getBool(u"tovani_account_campaign_"_qs + id + u"_1011"_qs).value_or(false);
    }

    void setNight(bool night)
    {
        if (night)
            useNightColours();
        else
            window_.setPalette(QPalette());
    }

    UrlRecorder urls_{{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                       QStringLiteral("smb"), QStringLiteral("shop")}};
};
