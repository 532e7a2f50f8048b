#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The desktop's side of sharing: the clipboard, the save-as dialog and the file manager.
class ShareDesktop {
public:
    virtual ~ShareDesktop() = default;

    virtual void copyText(const QString& text) = 0;
    // Asks where to save a file named `suggestedName`; absent when the user cancels.
    virtual std::optional<QString> chooseSavePath(const QString& suggestedName, QWidget* parent) = 0;
    virtual void showFolder(const QString& folder) = 0;
};

// Qt's clipboard, QFileDialog and the desktop's file manager.
class QtShareDesktop final : public ShareDesktop {
public:
    void copyText(const QString& text) override;
    std::optional<QString> chooseSavePath(const QString& suggestedName, QWidget* parent) override;
    void showFolder(const QString& folder) override;
};

// Sharing on a desktop without a share sheet: text goes to the clipboard with the toast "已复制";
// a file (an export, an image card) is saved where the user chooses, and its folder is shown.
class ShareService {
public:
    static inline const QString kCopiedToast = QStringLiteral("已复制");

    // Shows one short message over the current screen.
    using ToastHandler = std::function<void(const QString&)>;

    explicit ShareService(ShareDesktop& desktop);

    // The app's toast; until it is set nothing is shown.
    void setToastHandler(ToastHandler toast);

    // `subject` titles the share where the platform has a place for it; the clipboard has none.
    [[nodiscard]] QCoro::Task<> shareText(QString text, QString subject = {});
    // The saved copy's path; absent when the user cancelled. Throws std::runtime_error when the
    // copy cannot be written. The copy is made off the UI thread.
    [[nodiscard]] QCoro::Task<std::optional<QString>> shareFile(QString path, QWidget* parent = nullptr);

private:
    ShareDesktop& desktop_;
    ToastHandler toast_;
};
