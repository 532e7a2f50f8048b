/*
 * Searches the descendants of top-level windows, returning the first match or null.
 */
#include "tests/support/visible_widgets.h"

#include <QAbstractButton>
#include <QApplication>

// The match is exact, mnemonics included: "Save" does not find a button labelled "&Save".
QAbstractButton* visibleButton(const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->text() == text)
                return button;
        }
    }
    return nullptr;
}
