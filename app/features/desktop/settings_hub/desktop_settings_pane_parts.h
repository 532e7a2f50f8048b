#pragma once

#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>

class PaperThemeController;
class QLabel;
class QVBoxLayout;

// A page of one of the hub's own panes: its content scrolls with 28 at the sides and bottom and 4
// at the top, the header (title and subtitle) first, then 20 of space, then the sections. The
// background is a cool grey in the light themes and the page colour in the dark one.
class DesktopSettingsPanePage : public QScrollArea {
    Q_OBJECT

public:
    DesktopSettingsPanePage(const QString& title, const QString& subtitle, PaperThemeController& theme,
                            QWidget* parent = nullptr);

    // A small label, 8 of space, then the card.
    void addSection(const QString& label, QWidget* card);
    PaperThemeController& theme() const { return theme_; }

private:
    void applyTheme();

    PaperThemeController& theme_;
    QVBoxLayout* sections_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QList<QLabel*> labels_;
};

// A card of a pane: white (the surface colour in the dark theme), a border in the border colour
// at 80 %, corner radius 12, content clipped.
class DesktopSettingsPaneCard : public QWidget {
    Q_OBJECT

public:
    explicit DesktopSettingsPaneCard(PaperThemeController& theme, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // A 1-high line in the border colour at 60 %.
    void addDivider();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PaperThemeController& theme_;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
};

// A row of a pane's card: its title and subtitle, a trailing control on the right, and, when a
// tap action is given, the whole row reacts to a click.
class DesktopSettingsActionRow : public QWidget {
    Q_OBJECT

public:
    DesktopSettingsActionRow(const QString& title, const QString& subtitle, QWidget* trailing,
                             std::function<void()> onTap, PaperThemeController& theme,
                             QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    void setSubtitle(const QString& subtitle);
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyTheme();

    PaperThemeController& theme_;
    std::function<void()> onTap_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    bool hovered_ = false;
    bool pressed_ = false;
};

// A trailing text (12.5, muted) of a row; it follows the theme.
QLabel* desktopSettingsTrailingText(const QString& text, PaperThemeController& theme);
// The row's chevron in the muted colour; it follows the theme.
QWidget* desktopSettingsChevron(PaperThemeController& theme);
