#pragma once

#include <QIcon>
#include <QString>
#include <any>
#include <functional>

// Where an action's button goes and how it looks.
enum class VaskActionStyle { Primary, Outline, DangerOutline, DangerFilled, Secondary };

// How a sheet may be closed besides its own actions: a click outside it, the back action
// (Escape) and the header's close button.
enum class VaskClosable {
    // All three close it.
    Dismissible,
    // A click outside is ignored.
    Prompted,
    // Only the close button and the sheet's own actions close it.
    Gated,
    // Only the sheet's own actions; no close button.
    Forced,
};

// The sheet as its content and actions see it.
class VaskSheetScope {
public:
    virtual ~VaskSheetScope() = default;
    // Closes the sheet; its caller receives `value` (nothing when empty).
    virtual void close(std::any value = {}) = 0;
};

// One button of a sheet's actions bar.
struct VaskAction {
    QString label;
    // Without a callback the button is shown disabled.
    std::function<void(VaskSheetScope&)> onPressed;
    VaskActionStyle style = VaskActionStyle::Primary;
    // Shown only on the filled buttons (primary, dangerFilled).
    QIcon icon = {};

    // An action that closes the sheet with `value`.
    static VaskAction closing(QString label, VaskActionStyle style, std::any value = {})
    {
        return {std::move(label), [value = std::move(value)](VaskSheetScope& sheet) { sheet.close(value); },
                style};
    }
};
