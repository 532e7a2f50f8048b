#pragma once

#include <QString>
#include <chrono>

class QWidget;

// Pictures of screens for a person to look at; nothing compares them. Taken only when the
// environment variable (LUMORA_SCREENSHOT_DIR unless a test names another) names a folder, which
// is made then. Before each picture the event loop runs for `settle`: a sheet's opening, a late
// paint or a spinner announces no end to wait for.
class Screenshots {
public:
    explicit Screenshots(std::chrono::milliseconds settle, const char* variable = "LUMORA_SCREENSHOT_DIR");

    // A test that only takes pictures skips without a folder.
    bool wanted() const { return !folder_.isEmpty(); }
    const QString& folder() const { return folder_; }

    // `<folder>/<name>.png` of the whole X screen, so dialogs and sheets in windows of their own
    // are in it (run under xvfb-run with the xcb platform); where the screen can't be read that
    // way, of `window`, or of the primary screen when no window is given.
    void ofScreen(const QString& name, QWidget* window = nullptr) const;
    // `<folder>/<name>.png` of `widget` as it draws itself: a web view painting through the GPU
    // path is missing from a capture of a virtual X screen.
    void ofWidget(QWidget& widget, const QString& name) const;

private:
    QString fileFor(const QString& name) const;
    void settle() const;

    std::chrono::milliseconds settle_;
    QString folder_;
};
