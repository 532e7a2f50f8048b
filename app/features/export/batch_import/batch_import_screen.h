#pragma once

#include "app/features/export/batch_import/batch_import_engine.h"
#include "app/features/export/batch_import/import_sources.h"
#include "app/ui/page_leave_guard.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ArticleRepository;
class CollectionStore;
class Clock;
class ImportDialogs;
class ImportProgressRing;
class PaperThemeController;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QStackedLayout;
class ScreenAppBar;

// What the wizard works with; the pointers are required and outlive the screen.
struct BatchImportScreenServices {
    PaperThemeController* theme = nullptr;
    ArticleRepository* repository = nullptr;
    CollectionStore* collections = nullptr;
    ImportDialogs* dialogs = nullptr;
    // Dates a planned file that has neither a date of its own nor a modification time.
    const Clock* clock = nullptr;
    // The images' downloads; outlives every run.
    QNetworkAccessManager* network = nullptr;
    // Empty: the engine's default downloader over `network`.
    ImportImageDownload download = {};
};

// "从文件导入": the wizard that brings Markdown files into the library in five steps (the source,
// the preview of the plan, the options, the running import, the report), cross-fading in 280 ms.
// It owns the selection, the plan, the engine and the last result, and writes nothing itself.
// Scans and imports run off the UI thread. While a scan runs the page cannot be left; while an
// import runs, leaving asks to stop it first, and once a stop is asked the page may go and the
// run ends after its current article, unseen.
class BatchImportScreen : public QWidget, public PageLeaveGuard {
    Q_OBJECT

public:
    enum class Step { source, preview, options, executing, report };

    explicit BatchImportScreen(BatchImportScreenServices services, QWidget* parent = nullptr);

    Step step() const { return step_; }
    bool isScanning() const { return busy_; }
    bool isImporting() const { return importing_; }
    bool stopRequested() const { return cancelRequested_; }
    const std::optional<BatchImportResult>& result() const { return result_; }
    ScreenAppBar* appBar() const { return bar_; }
    // The step shown now (the one fading in during a change).
    QWidget* stepPage() const { return page_; }
    ImportProgressRing* ring() const;

    // The leave test (_confirmLeave): no while a scan runs; while an import runs it asks to stop
    // and answers no; yes otherwise.
    QCoro::Task<bool> mayLeave() override;

    // The flows behind the taps, for the taps and for tests.
    QCoro::Task<> chooseFolder();
    QCoro::Task<> chooseFiles();
    QCoro::Task<> prepare(SelectedBatchSource selection);
    void goOn();
    QCoro::Task<> startImport();
    QCoro::Task<> retryFailed();
    void requestStop();
    // The top bar's back: a step back on preview and options, else leave.
    QCoro::Task<> back();

private:
    void goTo(Step step);
    void rebuild(bool animate);
    QWidget* buildSource();
    QWidget* buildPreview();
    QWidget* buildOptions();
    QWidget* buildExecuting();
    QWidget* buildReport();
    void showProgress(int done, int total, const QString& title);
    void closePage();
    std::optional<QString> chosenCollectionName() const;
    BatchImportProgress progressCallback();
    BatchImportStopTest stopTest() const;
    QCoro::Task<> pick(bool folder);

    BatchImportScreenServices services_;
    Step step_ = Step::source;
    std::optional<SelectedBatchSource> selection_;
    std::optional<BatchScanResult> plan_;
    std::shared_ptr<BatchImportEngine> engine_;
    std::optional<BatchImportResult> result_;
    bool busy_ = false;
    bool importing_ = false;
    // Shared with the running import's stop test, which may outlive the page.
    std::shared_ptr<bool> stopFlag_ = std::make_shared<bool>(false);
    bool cancelRequested_ = false;
    bool stoppedByUser_ = false;
    bool createCollection_ = true;
    QString collectionName_ = QStringLiteral("导入的文章");
    int done_ = 0;
    int total_ = 0;
    QString currentTitle_;
    std::optional<QString> error_;
    bool leaveQuestionOpen_ = false;

    ScreenAppBar* bar_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> page_;
    QPointer<ImportProgressRing> ring_;
    QPointer<QLabel> countLabel_;
    QPointer<QLabel> titleLabel_;
};
