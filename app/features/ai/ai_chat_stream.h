#pragma once

#include "app/features/ai/ai_config.h"
#include "app/features/ai/ai_sse.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// What a chat stream sends, ready to go.
struct AiChatRequest {
    QString apiKey;
    QUrl endpoint;
    QString model;
    AiProtocol protocol = AiProtocol::openaiCompatible;
    QByteArray body;
    int messageCount = 0;
    // Until the response head has arrived.
    std::chrono::milliseconds connectLimit{15000};
    // Set: the request fails when this long passes without a byte from the service, at any point
    // of the answer (a service that stalls mid-answer would otherwise hold it open for good).
    std::optional<std::chrono::milliseconds> silenceLimit = std::nullopt;
};

// One streamed answer of a chat service. Nothing is sent before start(); then `piece` carries
// each text piece as it arrives, and exactly one of `finished` or `failed` (with a Chinese
// message for the user) ends it. cancel(), or destroying the stream, ends the request and closes
// its connection without another signal. `ended` follows either of them. Listeners may cancel or
// deleteLater() it from any slot.
class AiChatStream : public QObject {
    Q_OBJECT

public:
    // A stream that fails with `failure` as soon as it starts, sending nothing.
    static std::unique_ptr<AiChatStream> failing(QString failure);
    AiChatStream(QNetworkAccessManager& network, AiChatRequest request);
    ~AiChatStream() override;

    // Sends the request; later calls do nothing.
    void start();
    void cancel();
    // Started and not yet ended or cancelled.
    bool isRunning() const { return state_ == State::running; }
    // What it sends (empty for a stream that fails at start).
    const AiChatRequest& request() const { return request_; }

Q_SIGNALS:
    void piece(const QString& text);
    void finished();
    void failed(const QString& message);
    void ended();

private:
    enum class State { idle, running, ended };

    explicit AiChatStream(QString failure);
    void send();
    void onHead();
    void onData();
    void onFinished();
    void onHeadTimeout();
    void onSilence();
    void heardFromService();
    // False when the stream ended (or was cancelled or destroyed) while handling the line.
    bool handleLine(const QString& line);
    void succeed(const QString& suffix);
    void fail(const QString& message);
    void dropReply();
    // `text` with the key masked: a service may echo it in an error.
    QString withoutKey(QString text) const;

    QNetworkAccessManager* network_ = nullptr;
    AiChatRequest request_;
    std::optional<QString> setupFailure_;
    State state_ = State::idle;
    QPointer<QNetworkReply> reply_;
    QTimer headTimer_;
    QTimer silenceTimer_;
    QElapsedTimer stopwatch_;
    bool requestSent_ = false;
    bool headSeen_ = false;
    bool timedOut_ = false;
    int status_ = 0;
    QString contentType_;
    QByteArray errorBody_;
    // The first bytes of a successful answer, to tell a web page from an event stream.
    QByteArray answerStart_;
    AiSseLineReader lines_;
    qint64 chars_ = 0;
};
