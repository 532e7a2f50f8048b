/*
 * Lets Ctrl+Enter in a field click a button, by way of an event filter on the field.
 */
#include "account/src/ui/submit_keys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

class CtrlEnterPress final : public QObject {
public:
    CtrlEnterPress(QWidget* field, QAbstractButton* button)
        : QObject(field)
        , button_(button)
    {
        // The field is watched and is also the parent, so the filter is deleted with it.
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The override comes first: claimed here, no shortcut of the window takes the keys.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || !(key->modifiers() & Qt::ControlModifier))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting makes Qt send the keys on as an ordinary key press, which comes back to
            // this filter and clicks there.
            event->accept();
            return false;
        }
        if (button_ && button_->isEnabled())
            button_->click();
        // The keys are consumed even when the button is disabled or gone, so the field gets no
        // line break from them.
        return true;
    }

private:
    // Turns null when the button is deleted before the field.
    QPointer<QAbstractButton> button_;
};

} // namespace

void pressOnCtrlEnter(QWidget* field, QAbstractButton* button)
{
    new CtrlEnterPress(field, button);
}
