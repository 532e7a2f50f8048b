#pragma once

#include "account/src/ui/avatar/avatar_crop_view.h"
#include "account/src/ui/modal_answer.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

class AvatarStore;
class QAbstractButton;
class QLabel;

// The crop page: the picked image under a round mask, panned by dragging and zoomed with the
// wheel or a touchpad pinch; "确认" writes the square under the circle as a 512 × 512 PNG in the
// avatars folder and closes with its path. Decoding and encoding run off the UI thread. An image
// that cannot be read closes the page with "图片加载失败，请重试"; a crop that cannot be written
// says "裁剪失败，请重试" and the user may try again.
class AvatarCropPage : public QWidget {
    Q_OBJECT

public:
    AvatarCropPage(AvatarStore& store, QString sourcePath, QWidget* parent = nullptr);

    // The new picture's path; nothing on cancel or when the image cannot be read.
    const ModalAnswer<QString>& result() const { return result_; }

    bool isLoaded() const { return !image_.isNull(); }
    bool isBusy() const { return busy_; }
    const QImage& image() const { return image_; }
    const AvatarCropView& view() const { return view_; }
    QWidget* canvas() const;
    QAbstractButton* confirmButton() const { return confirm_; }
    QAbstractButton* cancelButton() const { return cancel_; }

    // What "确认" does.
    [[nodiscard]] QCoro::Task<> confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Canvas;

    QCoro::Task<> decode();
    void finish(std::optional<QString> path);
    void setBusy(bool busy);

    AvatarStore& store_;
    QString sourcePath_;
    ModalAnswer<QString> result_;
    AvatarCropView view_;
    QImage image_;
    bool busy_ = false;
    bool started_ = false;
    Canvas* canvas_;
    QWidget* loading_;
    QAbstractButton* cancel_;
    QAbstractButton* confirm_;
};
