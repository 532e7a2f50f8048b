#pragma once

#include <QWidget>

class QWebEngineView;

// The web view of a clip over the whole window, below a row with a close button, the site's title
// and "刷新页面", and above the hint on how to sign in. It follows the window's size.
class ClipLoginPanel final : public QWidget {
    Q_OBJECT
public:
    ClipLoginPanel(QWidget& window, QWebEngineView& view, const QString& title, const QString& hint);

Q_SIGNALS:
    void closeRequested();
    void reloadRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
