#pragma once

#include "app/features/export/backup_restore/import_types.h"
#include "app/features/export/export_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AppToast;
class ImportService;
class PaperThemeController;
class QLabel;
class QVBoxLayout;
class SettingsTile;
class ShareService;

// The pages the data screen opens that other parts of the app build, filled by the app's root; an
// empty slot is a page that has not arrived yet ("即将推出").
struct ExportDataSlots {
    // The batch import of Markdown files.
    std::function<QWidget*()> batchImportScreen = {};
    // The automatic-backup settings.
    std::function<QWidget*()> backupSettingsScreen = {};
    // Whether a backup folder is configured; empty: none is.
    std::function<bool()> backupConfigured = {};
};

// What the data screen works with; the pointers are required and outlive the screen.
struct ExportDataScreenServices {
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
    ExportService* exports = nullptr;
    ImportService* imports = nullptr;
    ShareService* share = nullptr;
    // The platform's picker of one backup file (.zip or .json); empty when the user cancels.
    std::function<QString(QWidget* parent)> chooseBackupFile = {};
    // Shows `page` over the screen, inside the frame that shows the screen.
    std::function<void(QWidget* from, QWidget* page)> openPage = {};
    ExportDataSlots pages = {};
};

// Qt's open dialog for one .zip or .json file, opening in the documents folder.
QString chooseBackupFileWithQt(QWidget* parent);

// "导出、备份与恢复": the library's counts, the notes and data-file exports, the batch import, the
// full archive, the automatic backups and the restore from a backup file. An export, the notes
// fetch and the analysis of a backup hold the screen busy (the other rows wait); the archive, the
// JSON export and a restore show their progress in their own row, and a restore is written while
// the other rows stay usable. Work that outlives the screen ends quietly.
class ExportDataScreen : public QWidget {
    Q_OBJECT

public:
    explicit ExportDataScreen(ExportDataScreenServices services, QWidget* parent = nullptr);

    QLabel* statisticsLabel() const { return statistics_; }
    // The rows by title, as shown now; null for an unknown title.
    SettingsTile* tile(const QString& title) const;
    // The percent shown beside a row that is running; null when it is not.
    QLabel* progressPercent(const QString& title) const;

    // Counts the library again; the line and the size text follow once the counts are in.
    void reloadStatistics();

    // The flows behind the rows, for the rows' taps and for tests.
    QCoro::Task<> openNotesSheet();
    QCoro::Task<> openDataFilesSheet();
    QCoro::Task<> exportCsv();
    QCoro::Task<> exportJson();
    QCoro::Task<> openFullBackupGuide();
    QCoro::Task<> openImportGuide();

private:
    struct RowProgress {
        bool running = false;
        double fraction = 0.0;
        QString text;
    };

    void rebuild();
    void rebuildNow();
    QWidget* buildExportGroup();
    QWidget* buildImportGroup();
    QWidget* buildBackupGroup();
    SettingsTile* addTile(const QString& title, SettingsTile* tile);
    SettingsTile* progressTile(const QString& title, const RowProgress& progress, const QString& idleText,
                               bool showPercent);
    void updateProgress(const QString& title, const RowProgress& progress, const QString& idleText);
    void showStatistics();
    void setBusy(bool busy);
    void toast(const QString& text, bool failure = false);
    void openSlot(const std::function<QWidget*()>& slot, bool refreshAfter);
    QCoro::Task<> loadStatistics();
    QCoro::Task<> shareNotesFile();
    QCoro::Task<> shareFile(QString path);
    QCoro::Task<> pickBackupAndImport();
    QCoro::Task<> runImport(ImportPreview preview);

    ExportDataScreenServices services_;
    std::optional<ExportAssetStats> stats_;
    quint64 statsGeneration_ = 0;
    bool rebuildQueued_ = false;
    bool busy_ = false;
    bool analysing_ = false;
    RowProgress archive_;
    RowProgress json_;
    RowProgress import_;
    QLabel* title_ = nullptr;
    QLabel* statistics_ = nullptr;
    QVBoxLayout* groups_ = nullptr;
    QHash<QString, QPointer<SettingsTile>> tiles_;
    QHash<QString, QPointer<QLabel>> percents_;
};
