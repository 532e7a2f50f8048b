/*
 * Sorts a sheet's actions by style into up to three rows of buttons and connects them to the
 * sheet. The constructor picks the actions for a row, makeButton turns each into a coloured,
 * connected button, and the constructor then sets its size and place. A click passes the stored
 * scope to the action's callback, which may close the sheet through it. The row lists filled on
 * the way also tell later rows whether a gap is needed above them.
 */
#include "account/src/ui/vask_actions_bar.h"

#include "account/src/lifecycle/error_routing.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_flow_layout.h"

#include <QBoxLayout>
#include <optional>

namespace {

constexpr int kGap = 12;

std::optional<VaskAction> firstOf(const QList<VaskAction>& actions, VaskActionStyle style)
{
    for (const VaskAction& action : actions) {
        if (action.style == style)
            return action;
    }
    return std::nullopt;
}

QList<VaskAction> allOf(const QList<VaskAction>& actions, VaskActionStyle style)
{
    QList<VaskAction> found;
    for (const VaskAction& action : actions) {
        if (action.style == style)
            found.append(action);
    }
    return found;
}

// Buttons that share a row equally, whatever their labels.
void shareWidth(VaskButton* button)
{
    // The Ignored policy takes the label's length out of the layout's reckoning, so equal stretch
    // factors give equal widths. The minimum then keeps a button from shrinking to nothing.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setMinimumWidth(64);
}

} // namespace

// The scope is kept by reference and used at every click, so it must outlive the bar.
VaskActionsBar::VaskActionsBar(VaskSheetScope& scope, const QList<VaskAction>& actions,
                               const VaskStyle& style, QWidget* parent)
    : QWidget(parent)
    , scope_(scope)
{
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(20, 12, 20, 16);
    rows->setSpacing(0);

    const std::optional<VaskAction> dangerOutline = firstOf(actions, VaskActionStyle::DangerOutline);
    const QList<VaskAction> outlines = allOf(actions, VaskActionStyle::Outline);
    const std::optional<VaskAction> primary = firstOf(actions, VaskActionStyle::Primary);
    if (dangerOutline || !outlines.isEmpty() || primary) {
        auto* main = new QHBoxLayout();
        main->setSpacing(0);
        if (dangerOutline) {
            VaskButton* button = makeButton(*dangerOutline, style);
            // This button keeps the width its label asks for, at least 88, while stretched
            // neighbours divide the rest. In 360 pixels, with this one at 88, an outline and a
            // primary get (360 - 88 - 2 * 12) / 2 = 124 each.
            button->setMinimumSize(88, 48);
            button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            main->addWidget(button);
            main->addSpacing(kGap);
        }
        for (qsizetype i = 0; i < outlines.size(); ++i) {
            if (i > 0)
                main->addSpacing(kGap);
            VaskButton* button = makeButton(outlines[i], style);
            shareWidth(button);
            main->addWidget(button, 1);
        }
        if (primary) {
            // Without outlines no gap is due here: a danger button has already added its own
            // behind it, and otherwise the primary stands first.
            if (!outlines.isEmpty())
                main->addSpacing(kGap);
            VaskButton* button = makeButton(*primary, style);
            shareWidth(button);
            main->addWidget(button, 1);
        }
        // Reads the buttons back from the layout, so the list has the visible order. Gaps are
        // layout items without a widget, and the cast skips them.
        for (int i = 0; i < main->count(); ++i) {
            if (auto* button = qobject_cast<VaskButton*>(main->itemAt(i)->widget()))
                mainRow_.append(button);
        }
        rows->addLayout(main);
    }

    if (const std::optional<VaskAction> dangerFilled = firstOf(actions, VaskActionStyle::DangerFilled)) {
        if (!mainRow_.isEmpty())
            rows->addSpacing(8);
        danger_ = makeButton(*dangerFilled, style);
        danger_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        rows->addWidget(danger_);
    }

    const QList<VaskAction> secondaries = allOf(actions, VaskActionStyle::Secondary);
    if (!secondaries.isEmpty()) {
        // Asks what was really placed above; secondary actions on their own start at the top
        // margin without a gap.
        if (!mainRow_.isEmpty() || danger_)
            rows->addSpacing(4);
        auto* wrap = new QWidget(this);
        auto* flow = new VaskFlowLayout(8, wrap);
        for (const VaskAction& action : secondaries) {
            VaskButton* button = makeButton(action, style);
            flow->addWidget(button);
            secondary_.append(button);
        }
        rows->addWidget(wrap);
    }
}

VaskButton* VaskActionsBar::makeButton(const VaskAction& action, const VaskStyle& style)
{
    // The starting values are the secondary look, a text button. `fill` stays an invalid colour
    // except for the filled kinds, the ones for which VaskButton reads it.
    VaskButton::Kind kind = VaskButton::Kind::Text;
    QColor content = style.onSurfaceVariant;
    QColor fill;
    switch (action.style) {
    case VaskActionStyle::Primary:
        kind = VaskButton::Kind::Filled;
        content = style.onPrimary;
        fill = style.primary;
        break;
    case VaskActionStyle::DangerFilled:
        kind = VaskButton::Kind::Filled;
        content = style.onError;
        fill = style.error;
        break;
    case VaskActionStyle::Outline:
        kind = VaskButton::Kind::Outlined;
        content = style.primary;
        break;
    case VaskActionStyle::DangerOutline:
        kind = VaskButton::Kind::Outlined;
        content = style.error;
        break;
    case VaskActionStyle::Secondary:
        break;
    }
    auto* button = new VaskButton(action.label, kind, content, fill, style.onSurface, this);
    button->setFont(style.label());
    if (kind == VaskButton::Kind::Filled && !action.icon.isNull())
        button->setIcon(action.icon);
    // Returns before connecting, so an action without a callback leaves a disabled button and an
    // empty function is never called.
    if (!action.onPressed) {
        button->setEnabled(false);
        return button;
    }
    // Copies the callback, since `action` may refer to a temporary copy in the constructor that is
    // gone before the first click.
    connect(button, &QAbstractButton::clicked, this,
            guardedSlot([this, onPressed = action.onPressed] { onPressed(scope_); }));
    return button;
}
