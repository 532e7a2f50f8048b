#pragma once

#include "app/features/export/auto_backup/backup_storage.h"
#include "app/features/export/backup_directory.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class AppToast;
class BackupService;
class Clock;
class ImportService;
class PaperThemeController;
class QVBoxLayout;
class ScreenAppBar;
struct ImportPreview;

// What the backup settings screen works with; the pointers are required and outlive the screen.
struct BackupSettingsServices {
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
    BackupService* backups = nullptr;
    ImportService* imports = nullptr;
    Clock* clock = nullptr;
    // The folder picker; none when the user cancels.
    std::function<std::optional<BackupDirectoryChoice>(QWidget* parent)> pickDirectory = {};
    // Whether backups can be written into the chosen folder.
    std::function<QCoro::Task<bool>(QString handle)> testWritable = {};
    // Asks before a restore; true when the user confirmed.
    std::function<QCoro::Task<bool>(QWidget* context, ImportPreview preview)> confirmRestore = {};
    // Asks before the backup is turned off; true only for "停止".
    std::function<QCoro::Task<bool>(QWidget* context)> confirmDisable = {};
    // Leaves the screen; empty: no back arrow.
    std::function<void()> onBack = {};
};

// "自动备份": turns the automatic local backup on, shows the last snapshot and the kept ones, takes
// one by hand, changes or forgets the folder, and restores the library from a kept snapshot through
// the import preview with progress. Work that ends after the screen closed changes nothing here.
class BackupSettingsScreen : public QWidget {
    Q_OBJECT

public:
    explicit BackupSettingsScreen(BackupSettingsServices services, QWidget* parent = nullptr);
    ~BackupSettingsScreen() override;

    // The flows behind the buttons, for the buttons and for tests.
    QCoro::Task<> reload();
    QCoro::Task<> pickDirectory();
    QCoro::Task<> backupNow();
    QCoro::Task<> disableBackup();
    QCoro::Task<> restoreSelected();
    void select(const QString& name);

    bool isLoading() const { return loading_; }
    bool isConfigured() const { return configured_; }
    bool isBusy() const { return busy_; }
    bool isRestoring() const { return restoring_; }
    const std::optional<QString>& selected() const { return selected_; }
    const QList<BackupFileMeta>& snapshots() const { return snapshots_; }
    // "最近备份：… · 快照 N/30 份" as shown; empty without the status card.
    QString statusLine() const;
    // The button under the timeline as shown ("恢复这份快照" or the restore's percent); null when absent.
    QPushButton* restoreButton() const { return restoreButton_; }
    // The status card's buttons by text; null when absent.
    QPushButton* button(const QString& text) const;

private:
    void rebuild();
    QWidget* buildBusyView();
    QWidget* buildIntroCard();
    QWidget* buildStatusCard();
    QWidget* buildTimeline();
    QWidget* card();
    QPushButton* filledButton(const QString& text);
    QPushButton* outlinedButton(const QString& text);
    void setBusy(bool busy, const QString& message = {});
    void endRestore();
    void showRestoreProgress();
    void toast(const QString& text, bool failure = false);
    void applyTheme();
    QCoro::Task<> restoreFrom(QString name, QString file);

    BackupSettingsServices services_;
    bool loading_ = true;
    bool configured_ = false;
    bool busy_ = false;
    QString busyMessage_;
    bool restoring_ = false;
    double restoreProgress_ = 0.0;
    QString restoreStage_;
    QList<BackupFileMeta> snapshots_;
    std::optional<QDateTime> lastSnapshot_;
    std::optional<QString> selected_;
    ScreenAppBar* appBar_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QLabel* status_ = nullptr;
    QPointer<QPushButton> restoreButton_;
    QPointer<QLabel> restoreStageLabel_;
    QPointer<QLabel> restorePercent_;
    QList<QPointer<QPushButton>> buttons_;
};
