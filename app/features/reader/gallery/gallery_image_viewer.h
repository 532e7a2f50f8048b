#pragma once

#include "app/features/reader/gallery/gallery_image_source.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

class AppToast;
class GalleryViewerButton;
class QNetworkAccessManager;
class ShareDesktop;
class ShareService;

// What the viewer works with. The toast is required; without the network remote images fail to
// load, without the desktop "保存" and without the share service "分享" say "保存失败" / "分享失败".
struct GalleryViewerServices {
    AppToast* toast = nullptr;
    ShareDesktop* desktop = nullptr;
    ShareService* share = nullptr;
    QNetworkAccessManager* network = nullptr;
    // Where remote images become files (in "reader_images"); empty: the system's temp folder.
    QString tempDir;
};

// The article's images over the whole window, on black: "关闭" top left, the "2/7" pill top right
// and "定位" (for two or more images), "保存" and "分享" at the bottom. Arrow keys, the wheel and a
// horizontal drag page; Ctrl+wheel and a double-click zoom (no paging while zoomed); a single click
// closes. Each reference is resolved once; local files outside the base folder count as missing.
class GalleryImageViewer final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kZoomedAbove = 1.01;
    static constexpr double kTallRatio = 2.5;
    static constexpr int kPageDragDistance = 60;

    GalleryImageViewer(QStringList images, QString baseFolder, int initialIndex,
                       GalleryViewerServices services, QWidget* window);

    // Opens over `window` and gives the index the user asked to locate ("定位"); none when the
    // viewer was closed otherwise.
    [[nodiscard]] static QCoro::Task<std::optional<int>> show(QWidget* window, QString baseFolder,
                                                              QStringList images, int initialIndex,
                                                              GalleryViewerServices services);

    int count() const { return static_cast<int>(pages_.size()); }
    int currentIndex() const { return current_; }
    QString counterText() const;
    bool zoomed() const;
    bool busy() const { return busy_; }
    QTransform currentTransform() const { return pages_[current_].transform; }
    const GalleryImageSource& currentSource() const { return pages_[current_].source; }
    // What the page shows: "" while loading or shown, else "图片加载失败" / "图片文件不存在".
    QString currentFailureText() const;
    bool currentLoaded() const { return !pages_[current_].image.isNull(); }
    // Null when absent (one image: no "定位"; local: no "用浏览器打开").
    QWidget* closeButton() const;
    QWidget* saveButton() const;
    QWidget* shareButton() const;
    QWidget* locateButton() const;
    QWidget* openInBrowserButton() const;

    // Pages to `index` unless zoomed; false when it did not move.
    bool goTo(int index);
    [[nodiscard]] QCoro::Task<> saveCurrent();
    [[nodiscard]] QCoro::Task<> shareCurrent();
    void locateCurrent();
    void closeViewer();
    // The current image as a file, fetched for a remote one; none when it cannot be had.
    [[nodiscard]] QCoro::Task<std::optional<QString>> materializeCurrent();

Q_SIGNALS:
    // Once: the index to locate, or -1.
    void finished(int locateIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Page {
        QString reference;
        GalleryImageSource source;
        QImage image;
        bool loading = false;
        bool failed = false;
        QTransform transform;
    };

    using FileAction = QCoro::Task<> (GalleryImageViewer::*)(QString file, bool remote);
    // Runs `action` on the current image's file while the viewer is busy: "图片还没准备好" without
    // one; a failure is logged with `failureLog` and shown as `failureText`.
    QCoro::Task<> withCurrentFile(FileAction action, QString failureLog, QString failureText);
    QCoro::Task<> saveFile(QString file, bool remote);
    QCoro::Task<> shareFile(QString file, bool remote);
    void loadPage(int index);
    QCoro::Task<> decodePage(int index);
    // Where the image lies before its zoom: fitted whole, or a tall one at full width.
    QRectF baseRect(const Page& page) const;
    double maxScale(const Page& page) const;
    bool isTall(const Page& page) const;
    void zoomAt(QPointF point, double factor);
    void layoutControls();
    void refreshControls();
    void toastError(const QString& text);
    void finish(int locateIndex);

    GalleryViewerServices services_;
    QString baseFolder_;
    std::vector<Page> pages_;
    int current_ = 0;
    bool busy_ = false;
    bool finished_ = false;
    QPoint pressPos_;
    QPoint lastPos_;
    bool pressed_ = false;
    bool dragged_ = false;
    int wheelPaging_ = 0;
    QTimer singleClick_;
    GalleryViewerButton* close_;
    GalleryViewerButton* counter_;
    GalleryViewerButton* save_;
    GalleryViewerButton* share_;
    GalleryViewerButton* locate_;
    GalleryViewerButton* openInBrowser_;
};
