#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class PaperThemeController;
class SettingsGroupCard;
class QVBoxLayout;

// A titled rounded card of settings rows: the title above it, the rows inside with a hairline
// between two of them (none after the last), and the footer below.
class SettingsGroup : public QWidget {
    Q_OBJECT

public:
    // The group takes the rows.
    SettingsGroup(std::optional<QString> title, QList<QWidget*> children, std::optional<QString> footer,
                  PaperThemeController& theme, QWidget* parent = nullptr);

    QWidget* card() const;
    // The hairlines between the rows, top to bottom.
    QList<QWidget*> dividers() const { return dividers_; }

private:
    void applyTheme();

    PaperThemeController& theme_;
    SettingsGroupCard* card_ = nullptr;
    QList<QWidget*> dividers_;
    QWidget* title_ = nullptr;
    QWidget* footer_ = nullptr;
};
