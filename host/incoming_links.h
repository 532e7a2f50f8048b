#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <lumora/host_api.h>
#include <optional>

// The host's side of the app's link stream: keeps the launch link, hands later links to the app's
// listener, and holds them while no listener is registered.
class HostIncomingLinks final : public QObject, public lumora::IncomingLinkSource {
    Q_OBJECT
public:
    // Longer texts are not taken as links; article URLs of real sites stay far below this.
    static constexpr qsizetype kMaxLinkLength = 8192;
    // Links held while no listener is registered; older ones give way.
    static constexpr qsizetype kMaxHeldLinks = 32;

    explicit HostIncomingLinks(QString launchLink = {}, QObject* parent = nullptr);

    // `text` trimmed, when it is short enough and parses as a URL of the "lumora" scheme.
    static std::optional<QString> acceptLink(const QString& text);
    // The first argument after the program name that is a link of the scheme, if any.
    static std::optional<QString> linkFromArguments(const QStringList& arguments);

    QString launchLink() const override { return launchLink_; }
    void setListener(lumora::IncomingLinkListener* listener) override;

    // A link from a later start; anything that is no link of the scheme is reported to the
    // listener as an error instead.
    void deliver(const QString& text);

private:
    void flushHeld();

    QString launchLink_;
    lumora::IncomingLinkListener* listener_ = nullptr;
    // Links, or errors (second = true), in arrival order.
    QQueue<std::pair<QString, bool>> held_;
};
