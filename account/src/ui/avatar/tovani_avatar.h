#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AvatarStore;

// How an avatar looks when no picture is stored, and what a tap does.
struct TovaniAvatarLook {
    // The initial's colour; default: the theme's primary colour.
    std::optional<QColor> foreground = std::nullopt;
    // The initial's circle; default: the theme's strongest surface tone.
    std::optional<QColor> background = std::nullopt;
    // Shown in place of the initial's circle (the avatar takes it over); its size is its own.
    QWidget* fallback = nullptr;
    std::function<void()> onTap = nullptr;
};

// The user's round avatar, 2 × radius wide: the stored picture cut to a circle (scaled to cover
// it), else the fallback, else a circle with the initial. It follows every change of the store
// and reads a new picture off the UI thread; a picture that cannot be read shows the base.
class TovaniAvatar : public QWidget {
    Q_OBJECT

public:
    TovaniAvatar(AvatarStore& store, double radius, QString initial, TovaniAvatarLook look = {},
                 QWidget* parent = nullptr);

    double radius() const { return radius_; }
    const QString& initial() const { return initial_; }
    // The path shown ("" when none), and whether its picture is on screen.
    const QString& shownPath() const { return shownPath_; }
    bool showsPicture() const { return !picture_.isNull(); }
    QWidget* fallback() const { return look_.fallback; }

Q_SIGNALS:
    // A picture was read (or failed to be) for the path shown.
    void pictureSettled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();
    void showPicture(const QImage& picture);

    QPointer<AvatarStore> store_;
    double radius_;
    QString initial_;
    TovaniAvatarLook look_;
    QString shownPath_;
    QImage picture_;
};
