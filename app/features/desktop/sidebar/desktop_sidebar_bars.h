#pragma once

#include "account/src/ui/hover_button.h"
#include "app/features/sync/sync_gateway.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class DesktopIconButton;
class ProgressSpinner;
class PaperThemeController;

// The parts above and below the sidebar's list, each drawn in the paper theme in force.

// The product's mark and name.
class DesktopBrandRow : public QWidget {
    Q_OBJECT
public:
    explicit DesktopBrandRow(PaperThemeController& theme, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaperThemeController& theme_;
};

// The filled "收藏链接" button with its shortcut hint.
class DesktopAddLinkButton : public HoverButton {
    Q_OBJECT
public:
    explicit DesktopAddLinkButton(PaperThemeController& theme, QWidget* parent = nullptr);
    QString hint() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaperThemeController& theme_;
};

// The sync status in a rounded box: a tap runs a sync (not while one runs); the receipt button
// opens the sync history.
class DesktopSyncBar : public QWidget {
    Q_OBJECT
public:
    DesktopSyncBar(SyncGateway& sync, PaperThemeController& theme, QWidget* parent = nullptr);

    QString statusText() const;
    QAbstractButton* syncArea() const { return area_; }
    DesktopIconButton* historyButton() const { return history_; }

Q_SIGNALS:
    void syncRequested();
    void historyRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    SyncGateway& sync_;
    PaperThemeController& theme_;
    QAbstractButton* area_;
    ProgressSpinner* spinner_;
    DesktopIconButton* history_;
};

// Settings on the left, the night-mode switch on the right.
class DesktopAccountBar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopAccountBar(PaperThemeController& theme, QWidget* parent = nullptr);

    QAbstractButton* settingsArea() const { return settings_; }
    DesktopIconButton* nightButton() const { return night_; }

Q_SIGNALS:
    void settingsRequested();

private:
    void refresh();

    PaperThemeController& theme_;
    QAbstractButton* settings_;
    DesktopIconButton* night_;
};
