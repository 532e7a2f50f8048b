#pragma once

#include "app/ui/line_icons.h"

#include <QString>
#include <QWidget>

class PaperThemeController;
class QLabel;

// What a library screen shows when it has nothing to list: an icon in a circle, a title and a
// centred text under it. It follows the paper theme.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(PaperThemeController& theme, LineIcon icon, const QString& title, const QString& text,
                   QWidget* parent = nullptr);

    QString title() const;
    QString text() const;

private:
    void applyTheme();

    PaperThemeController& theme_;
    LineIcon icon_;
    QLabel* circle_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
};
