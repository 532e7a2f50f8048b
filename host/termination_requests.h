#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (a session that logs out, `kill`, Ctrl+C in a terminal) into a signal
// on the UI thread, so the program quits the way closing its window does instead of dying with
// unsaved work. One instance per process; the handlers stay installed for the rest of the run.
class TerminationRequests final : public QObject {
    Q_OBJECT
public:
    explicit TerminationRequests(QObject* parent = nullptr);
    ~TerminationRequests() override;

    // False when the handlers could not be installed; the signals then end the process as before.
    bool isListening() const { return notifier_ != nullptr; }

Q_SIGNALS:
    void requested();

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};
