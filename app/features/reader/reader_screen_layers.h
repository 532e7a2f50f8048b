#pragma once

#include "app/features/reader/options/reader_options.h"

#include <QString>
#include <QWidget>

class QAbstractButton;
class QTimer;
class QVariantAnimation;
class ReaderErrorView;
class ReaderInspirationCapsule;
class ReaderLoadingCover;
class ReaderSnackBar;
class ReaderTopBar;

// The reader screen's layers, bottom to top: the host of the page's view, the reason there is no
// page, the loading cover, the top bar, the capsule (null in the embedded reader) and the snack
// bar. The screen makes them as its children and lays them out.
struct ReaderScreenLayers {
    QWidget* pageHost = nullptr;
    ReaderErrorView* errorView = nullptr;
    ReaderLoadingCover* cover = nullptr;
    ReaderTopBar* topBar = nullptr;
    ReaderInspirationCapsule* capsule = nullptr;
    ReaderSnackBar* snackBar = nullptr;
};

// What the reader shows while its page is not ready: the skin's background with a turning ring
// in the skin's text colour. The ring waits a moment: most articles show before it would have
// turned once, and each of its frames would have held up the page.
class ReaderLoadingCover final : public QWidget {
    Q_OBJECT
public:
    explicit ReaderLoadingCover(QWidget* parent = nullptr);

    void setOptions(const ReaderOptions& options);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ReaderOptions options_;
    double angle_ = 0;
    bool ringShown_ = false;
    QTimer* ringDelay_;
    QVariantAnimation* spin_;
};

// What the reader shows instead of its page when it cannot show one: the reason, centred, and
// "返回" below it, beside "重试" where trying again may help.
class ReaderErrorView final : public QWidget {
    Q_OBJECT
public:
    explicit ReaderErrorView(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const { return message_; }
    void setOptions(const ReaderOptions& options);
    // Null when back has nowhere to go (the desktop pane).
    void setBackVisible(bool visible);
    void setRetryVisible(bool visible);
    QAbstractButton* backButton() const { return back_; }
    QAbstractButton* retryButton() const { return retry_; }

Q_SIGNALS:
    void backRequested();
    void retryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QString message_;
    ReaderOptions options_;
    class QLabel* text_;
    QAbstractButton* back_;
    QAbstractButton* retry_;
};
