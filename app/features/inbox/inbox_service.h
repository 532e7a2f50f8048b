#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class ArticleRepository;
class Clock;

namespace lumora {
class NativeChannel;
class NativeChannelRegistry;
} // namespace lumora

// Takes in URLs from outside: those other apps share through the native channel
// "content/incoming" are saved, and a new article link found on the clipboard when the app comes
// back to the foreground is offered to the library's clipboard banner. Lives on the UI thread.
class InboxService : public QObject {
    Q_OBJECT

public:
    static constexpr int kOfferGapSeconds = 60;

    // Saves into `repository`; `clock` spaces the clipboard offers; `channels` are the host's, where
    // "content/incoming" is looked up once. `channels` may be null: then nothing is ever shared in.
    InboxService(ArticleRepository& repository, Clock& clock, const lumora::NativeChannelRegistry* channels,
                 QObject* parent = nullptr);

    // Drains what is pending on the channel, without waiting; a missing channel is ignored.
    void init();
    // Called by the native side of the channel; "onUrlsReady" drains again, any other method is ignored.
    [[nodiscard]] QCoro::Task<> onChannelMethod(QString method);

    // Checks the clipboard each time the application becomes active; later calls do nothing.
    void startClipboardWatch();
    // One look at the clipboard; the watch runs it on every activation.
    [[nodiscard]] QCoro::Task<> checkClipboard();

    // The link the banner offers, none while nothing is offered.
    std::optional<QString> clipboardUrl() const { return clipboardUrl_; }
    // The banner clears the offer when the user saves or dismisses it.
    void clearClipboardUrl();
    // A saved or dismissed link is not offered again while the app runs.
    void markClipboardHandled(const QString& url);

Q_SIGNALS:
    void clipboardUrlChanged();

private:
    QCoro::Task<> drain();
    void handleShared(const QString& url);
    void setClipboardUrl(std::optional<QString> url);

    ArticleRepository& repository_;
    Clock& clock_;
    lumora::NativeChannel* channel_ = nullptr;
    std::optional<QString> clipboardUrl_;
    std::optional<QString> lastOfferedUrl_;
    QDateTime lastOfferedAt_;
    QSet<QString> handledUrls_;
    bool watching_ = false;
};
