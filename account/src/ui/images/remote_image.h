#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// The account library's one way of showing an image from a web address (a developer's avatar, a
// QR code, an app icon). Addresses come from servers and configurations, so only http and https
// addresses with a host are fetched; anything else never leaves the placeholder.
class RemoteImageLoader {
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kTimeout{15000};

    // Whether `url` is an address the loader fetches.
    static bool isLoadable(const QString& url);
    // The decoded image (decoded off the UI thread), or none for an address that is not loadable,
    // a failed or oversized download or bytes that are no image. Never throws; failures are logged.
    [[nodiscard]] static QCoro::Task<std::optional<QImage>> load(QNetworkAccessManager& network, QString url);
};

// Draws what stands in for the image in `box`: while it loads (`loading`) and when it failed.
using RemoteImagePlaceholder = std::function<void(QPainter& painter, const QRectF& box, bool loading)>;

// A fixed-size tile that shows its image, cut to a rounded rectangle, once it has arrived, and the
// placeholder until then and after a failure.
class RemoteImage : public QWidget {
    Q_OBJECT

public:
    enum class State { Loading, Shown, Failed };

    RemoteImage(QNetworkAccessManager& network, const QString& url, QSize size, qreal radius,
                RemoteImagePlaceholder placeholder, QWidget* parent = nullptr);

    State state() const { return state_; }

Q_SIGNALS:
    // The load ended, shown or failed.
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> fetch(QNetworkAccessManager& network, QString url);

    qreal radius_;
    RemoteImagePlaceholder placeholder_;
    QImage image_;
    State state_ = State::Loading;
};
