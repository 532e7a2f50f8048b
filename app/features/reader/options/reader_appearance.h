#pragma once

#include "app/features/reader/options/reader_options.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

class ReaderHost;

// The reader's options as chosen and as drawn: read from the preferences once, changed from the
// typography sheet and stored without waiting, and drawn in the night skin while the application
// is dark. A change has the screen's layers drawn again and the page handed the options.
class ReaderAppearance final : public QObject {
    Q_OBJECT
public:
    // `pushToPage` hands the page the effective options (its background first).
    ReaderAppearance(ReaderHost& host, std::function<QCoro::Task<>()> pushToPage);
    ~ReaderAppearance() override;

    // The options as chosen, and as drawn (the night skin while the application is dark).
    const ReaderOptions& options() const { return options_; }
    ReaderOptions effective() const;
    bool appIsDark() const;

    // The options as stored in the preferences.
    [[nodiscard]] QCoro::Task<> load();
    // A change of the options: under the night theme the skin stays; stored without waiting, then
    // pushed to the page.
    [[nodiscard]] QCoro::Task<> apply(ReaderOptions requested);
    // The page could not use the chosen font: the system font stands in (not stored).
    void useSystemFont();

private:
    void themeChanged();

    ReaderHost& host_;
    std::function<QCoro::Task<>()> pushToPage_;
    ReaderOptions options_;
    bool appWasDark_ = false;
};
