#pragma once

#include "account/src/utils/user_facing_error.h"
#include "app/features/inbox/clip/clip_site_config.h"
#include "app/features/library/article_clipper.h"

#include <QList>
#include <QPointer>
#include <optional>

class Clock;
class ClipView;
class QWebEngineProfile;
class QWidget;

// A clip that failed, with a Chinese text for the user. Its text form (what()) is
// "WebClipException: " followed by the text.
class WebClipException : public UserFacingError {
public:
    explicit WebClipException(const QString& msg)
        : UserFacingError(msg, QStringLiteral("WebClipException: ") + msg)
    {}

    const QString& msg() const noexcept { return message(); }
};

struct WebClipperOptions {
    // The sites in the order they are tried; empty: Xiaohongshu, then Zhihu.
    QList<ClipSiteConfig> sites;
    // Where the pages load; null: the shared persistent site profile.
    QWebEngineProfile* profile = nullptr;
};

// Saves pages of the sites that show their articles only to a signed-in browser, by reading them
// in a hidden web view of the window with the user's own cookies (see ClipView). Clips run side by
// side, each in a view of its own; they share only the profile.
class WebClipper final : public ArticleClipper {
public:
    explicit WebClipper(Clock& clock, WebClipperOptions options = {});
    ~WebClipper() override;
    WebClipper(const WebClipper&) = delete;
    WebClipper& operator=(const WebClipper&) = delete;

    // The window clips are shown in; the app shell hands it over once it exists.
    void setHostContext(QWidget* window);

    bool canClip(const QString& url) const override;
    // The first site that takes the URL.
    std::optional<ClipSiteConfig> siteFor(const QString& url) const;
    // Fails with WebClipException.
    [[nodiscard]] QCoro::Task<ParseResult> clip(QString url) override;

    // The clips under way.
    QList<ClipView*> activeClips() const;

private:
    Clock& clock_;
    QList<ClipSiteConfig> sites_;
    QWebEngineProfile* profile_;
    QPointer<QWidget> host_;
    QList<QPointer<ClipView>> clips_;
};
