#pragma once

#include "account/src/config/tovani_account_theme.h"
#include "account/src/models/app_version_config.h"
#include "account/src/ui/vask_action.h"
#include "account/src/ui/vask_bottom_bar.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class VaskButton;

// What the user chose on the update sheet; a sheet closed otherwise gives none.
enum class UpdateSheetAction { update, later, ignore };

// The body of the sheet that offers a newer version: what is new, "立即更新", and for an optional
// update "稍后再说" and "忽略此版本". Each control closes the sheet with its action.
class UpdatePromptSheet : public QWidget {
    Q_OBJECT

public:
    UpdatePromptSheet(VaskSheetScope& sheet, AppVersionConfig version, const TovaniAccountTheme& theme,
                      bool forced, bool dark, QWidget* parent = nullptr);

    // "v" + the name, or + the code when the name is empty.
    static QString versionText(const AppVersionConfig& version);
    // The changelog's lines, trimmed, each without its first leading list marker, blank ones dropped.
    static QStringList normalizeChangelogLines(const QString& text);
};

// Opens the update sheet over `context`'s window: a forced one closes only through "立即更新", an
// optional one only through its own controls. At most 0.72 of the window's height.
[[nodiscard]] QCoro::Task<std::optional<UpdateSheetAction>>
showUpdatePromptSheet(QWidget* context, AppVersionConfig version, TovaniAccountTheme theme, bool forced);

// The small card at the bottom of the window that announces a newer version. A click on it (or its
// "立即查看") expands, its × dismisses.
class UpdateBar : public VaskBottomBar {
    Q_OBJECT

public:
    UpdateBar(AppVersionConfig version, const TovaniAccountTheme& theme, bool dark,
              std::function<void()> onExpand, std::function<void()> onDismiss, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TovaniAccountTheme theme_;
    std::function<void()> onExpand_;
    std::function<void()> onDismiss_;
};
