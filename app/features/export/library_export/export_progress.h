#pragma once

#include <QString>
#include <functional>
#include <memory>

// Where a long export reports how far it is: a fraction 0..1 and a Chinese status text.
using ExportProgress = std::function<void(double fraction, const QString& status)>;

// The status texts of an export, shared by the archive and the JSON backup.
namespace export_progress {

inline constexpr double kLoading = 0.05;
inline constexpr double kDocument = 0.2;
inline constexpr double kPackingEnd = 0.8;
inline constexpr double kCompressing = 0.85;
inline constexpr double kWriting = 0.95;

QString loadingText();
QString documentText();
QString compressingText();
QString writingText();
QString doneText();
// 0.2 + 0.6 × number / max(count, 1) with "打包第 number/count 篇：《title》".
void reportArticle(const ExportProgress& progress, qsizetype number, qsizetype count, const QString& title);

} // namespace export_progress

// Hands progress reported on a worker thread to a callback on the thread that made the relay, in
// order. Reports that arrive after the relay is gone are dropped.
class ProgressRelay {
public:
    // `target` may be empty: then nothing is reported.
    explicit ProgressRelay(ExportProgress target);
    ~ProgressRelay();
    ProgressRelay(const ProgressRelay&) = delete;
    ProgressRelay& operator=(const ProgressRelay&) = delete;

    // Callable from any thread.
    ExportProgress forWorker() const;
    // On the relay's own thread: reports at once.
    void report(double fraction, const QString& status) const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    ExportProgress target_;
};
