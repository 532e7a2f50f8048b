#pragma once

#include "account/src/providers/notifier.h"
#include "app/core/theme/paper_theme.h"

#include <QCoro/QCoroTask>
#include <QString>

class Preferences;

// The holder of the paper theme in force, one for the app (its root builds it). Every change notifies
// (`changed`) first and is stored afterwards; storage failures are logged and otherwise ignored, the change
// stays in force for the run.
class PaperThemeController : public Notifier {
    Q_OBJECT

public:
    static inline const QString kThemeIndexKey = QStringLiteral("app_paper_theme_index");
    static inline const QString kLastLightThemeIndexKey = QStringLiteral("app_paper_last_light_theme_index");

    // The choice is kept in `preferences`.
    explicit PaperThemeController(Preferences& preferences, QObject* parent = nullptr);

    PaperTheme current() const { return current_; }
    // The last theme in force that was not `night`; never `night`.
    PaperTheme lastLight() const { return lastLight_; }

    // Loads the stored choice; out-of-range or missing values are ignored. Never fails.
    [[nodiscard]] QCoro::Task<> init();
    // Nothing happens (no notification, no write) when `theme` is already in force.
    void setTheme(PaperTheme theme);
    // Between `night` and the last light theme.
    void toggleNightMode();

private:
    void load();
    void store(PaperTheme theme);

    Preferences& preferences_;
    PaperTheme current_ = PaperTheme::warmPaper;
    PaperTheme lastLight_ = PaperTheme::warmPaper;
};
