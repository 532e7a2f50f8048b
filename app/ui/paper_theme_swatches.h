#pragma once

#include "app/core/theme/paper_theme.h"

#include <QWidget>

class PaperThemeController;

// One paper theme as a tile of its own colours; shows whether it is the theme in force.
class PaperThemeSwatch : public QWidget {
    Q_OBJECT

public:
    PaperThemeSwatch(PaperTheme theme, QWidget* parent = nullptr);

    PaperTheme theme() const { return theme_; }
    bool isCurrent() const { return current_; }
    void setCurrent(bool current);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void picked(PaperTheme theme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PaperTheme theme_;
    bool current_ = false;
};

// The row of the four paper themes in index order, with which the user picks one.
class PaperThemePickerRow : public QWidget {
    Q_OBJECT

public:
    explicit PaperThemePickerRow(PaperThemeController& controller, QWidget* parent = nullptr);

    PaperThemeSwatch* swatch(PaperTheme theme) const;

private:
    void sync();

    PaperThemeController& controller_;
    QList<PaperThemeSwatch*> swatches_;
};
