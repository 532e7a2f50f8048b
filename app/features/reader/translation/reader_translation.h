#pragma once

#include "app/features/ai/ai_config.h"
#include "app/features/reader/reader_screen_inputs.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

class ReaderHost;
struct ArticleTranslationState;

// The reader's translation mode: the byline entry's text, a tap on it (switch the view or run a
// translation), the stored choice of view, and the Chinese title fetched when missing. Owns the
// run's progress; the view shown is the page's translation state, kept by the screen.
class ReaderTranslation final : public QObject {
    Q_OBJECT
public:
    // `leaveSearch` ends find in the article before the page changes under it.
    ReaderTranslation(ReaderHost& host, std::function<void()> leaveSearch);

    // The byline entry's text now; none when translation is not offered.
    std::optional<QString> bylineTranslateEntry() const;
    // How a page build words the entry for the state it decides, with the run as it stands now;
    // safe on any thread. Unset when translation is not offered.
    std::function<std::optional<QString>(const ArticleTranslationState&)> translateEntryNow() const;
    // A run started from this screen is going, with its blocks done and in all.
    bool translating() const { return translating_; }
    int translateDone() const { return translateDone_; }
    int translateTotal() const { return translateTotal_; }
    // A tap on the byline entry: switches between the Chinese and the source text, or runs a
    // translation; ignored while a run is going.
    [[nodiscard]] QCoro::Task<> handleTranslateTap();
    // Stores the chosen view in the meta and builds the page again.
    [[nodiscard]] QCoro::Task<> switchTranslateMode(QString articleFolder, bool zh);
    // A page built in the Chinese view without a Chinese title asks for one; nothing is told when
    // none comes.
    [[nodiscard]] QCoro::Task<> probeTranslateMissingTitle(QString articleFolder);

private:
    void updateTranslateEntryText(const QString& text);
    QCoro::Task<> runTranslation(QString articleFolder, ReaderTranslationServices translation,
                                 AiConfig config);
    // The Chinese title on the page: its header and its title.
    void showTranslatedTitle(const QString& title);

    ReaderHost& host_;
    std::function<void()> leaveSearch_;
    bool translating_ = false;
    int translateDone_ = 0;
    int translateTotal_ = 0;
};
