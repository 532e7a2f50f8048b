#pragma once

#include "account/src/ui/vask_action.h"
#include "account/src/ui/vask_style.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class VaskActionsBar;
class VaskCloseButton;
class VaskText;

// Builds a sheet's body; the sheet owns what it returns.
using VaskBodyBuilder = std::function<QWidget*(VaskSheetScope&)>;

// What a sheet shows besides its body.
struct VaskSheetContent {
    std::optional<QString> title = std::nullopt;
    std::optional<QString> subtitle = std::nullopt;
    QIcon titleIcon = {};
    // The close button, shown only with a title.
    bool showClose = true;
    QList<VaskAction> actions = {};
    // The body scrolls when it is taller than the room left.
    bool contentScrolls = true;
    // The title is cut with an ellipsis after this many lines.
    int titleMaxLines = 2;
};

// The sheet's view, top to bottom: a header (title icon, title and subtitle, close button), the
// body and the actions bar. It paints no background of its own: the modal that holds it does.
class VaskSheet : public QWidget {
    Q_OBJECT

public:
    VaskSheet(VaskSheetScope& scope, VaskSheetContent content, const VaskBodyBuilder& body,
              const VaskStyle& style, QWidget* parent = nullptr);

    // Null when absent.
    VaskText* titleText() const { return title_; }
    VaskText* subtitleText() const { return subtitle_; }
    VaskCloseButton* closeButton() const { return close_; }
    QWidget* body() const { return body_; }
    VaskActionsBar* actionsBar() const { return actions_; }

private:
    QWidget* makeHeader(VaskSheetScope& scope, const VaskSheetContent& content, const VaskStyle& style);

    VaskText* title_ = nullptr;
    VaskText* subtitle_ = nullptr;
    VaskCloseButton* close_ = nullptr;
    QWidget* body_ = nullptr;
    VaskActionsBar* actions_ = nullptr;
};
