#pragma once

#include <QImage>
#include <QWidget>

// The stored avatar over the whole window: the picture in a 280 × 280 circle on a black backdrop
// at 72 %; a click anywhere closes it. A picture that cannot be read closes it right after it
// was drawn.
class AvatarPreview : public QWidget {
    Q_OBJECT

public:
    // Opens over `context`'s window and reads `path` off the UI thread; null without a window.
    static AvatarPreview* open(QWidget* context, const QString& path);

    bool showsPicture() const { return !picture_.isNull(); }

Q_SIGNALS:
    // The picture was read, or the preview is closing because it could not be.
    void settled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit AvatarPreview(QWidget* window);
    void showPicture(const QImage& picture);

    QImage picture_;
};
