#pragma once

#include "app/ui/line_icons.h"

#include <QString>
#include <QWidget>

class PaperThemeController;
class QLabel;

// Holds the place of a screen that arrives later: its icon, its title and "即将推出", centred, in
// the paper theme in force.
class ComingSoonPane : public QWidget {
    Q_OBJECT
public:
    ComingSoonPane(QString title, LineIcon icon, PaperThemeController& theme, QWidget* parent = nullptr);

    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    QString title_;
    LineIcon icon_;
    PaperThemeController& theme_;
    QLabel* iconTile_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* note_ = nullptr;
};

// A sheet over the window of `context` that says the screen named `title` arrives later.
void showComingSoonSheet(QWidget* context, const QString& title);
