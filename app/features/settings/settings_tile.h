#pragma once

#include "app/ui/line_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class PaperThemeController;
class QLabel;
class ToggleSwitch;

// The kinds of settings row.
enum class TileType { normal = 0, switchTile = 1, navigation = 2 };

// What a settings row is made of; each field serves the kinds named beside it.
struct SettingsTileFields {
    QString title = {};                             // all
    std::optional<QString> subtitle = std::nullopt; // all
    LineIcon icon = LineIcon::Settings;
    // The icon and, at 12 %, its square; none: the paper theme's accent.
    std::optional<QColor> iconColor = std::nullopt;
    QWidget* trailing = nullptr;      // normal; the row takes it
    std::function<void()> onTap = {}; // normal, navigation
    TileType type = TileType::normal;
    bool switchValue = false;                        // switchTile
    std::function<void(bool)> onChanged = {};        // switchTile: given the opposite of the switch value
    std::optional<QString> valueText = std::nullopt; // navigation: short status before the chevron
    bool dot = false;                                // navigation: marks the value text as news
};

// One row of a settings card: an icon in a tinted square, the title with its subtitle, and the
// trailing part of its kind (a switch, a value text with the chevron, or the given element). A tap
// anywhere on the row runs its action; a switch row without onChanged does not react at all.
class SettingsTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinHeight = 52;
    // Where the dividers between rows start.
    static constexpr int kDividerIndent = 52;

    SettingsTile(SettingsTileFields fields, PaperThemeController& theme, QWidget* parent = nullptr);

    TileType type() const { return fields_.type; }
    // Follow the state they show.
    void setSubtitle(std::optional<QString> subtitle);
    void setValueText(std::optional<QString> valueText);
    // The value text with the news dot on or off.
    void setValue(std::optional<QString> valueText, bool dot);
    void setSwitchValue(bool value);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* valueLabel() const { return value_; }
    QWidget* dotMark() const { return dot_; }
    bool dot() const { return fields_.dot; }
    QWidget* chevron() const { return chevron_; }
    ToggleSwitch* switchButton() const { return switch_; }

    // What a tap does, as a click of the row.
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyTheme();
    bool reacts() const;

    SettingsTileFields fields_;
    PaperThemeController& theme_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* value_ = nullptr;
    QWidget* dot_ = nullptr;
    QLabel* chevron_ = nullptr;
    ToggleSwitch* switch_ = nullptr;
    bool hovered_ = false;
    bool pressed_ = false;
};

// The secondary text colour of the settings rows.
QColor settingsSecondaryColor(bool dark);
