#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// The desktop workspace's handle on the reader it embeds: the inspector pane asks through it for
// a scroll to a position and for a reload of the annotations it changed. The reader shown
// registers itself; with none registered every request does nothing.
class ReaderEmbedController {
public:
    // Scrolls the reader's page to a fraction 0..1 (the reader clamps it).
    using ScrollHook = std::function<void(double fraction)>;
    // Reloads the highlights and article notes from the repository and updates the page.
    using RefreshHook = std::function<QCoro::Task<>()>;

    ReaderEmbedController() = default;
    ReaderEmbedController(const ReaderEmbedController&) = delete;
    ReaderEmbedController& operator=(const ReaderEmbedController&) = delete;

    // Registers `reader` with its hooks in place of any earlier one.
    void attach(QObject* reader, ScrollHook scroll, RefreshHook refresh);
    // Forgets the registration only when `reader` is the one registered, so that an older reader
    // going away leaves a newer one's registration in place.
    void detach(const QObject* reader);

    // The reader registered last, while it lives.
    QObject* attachedReader() const { return reader_; }

    // The registered reader's refresh, or a task that is done at once.
    [[nodiscard]] QCoro::Task<> refreshAnnotations();
    // The registered reader's scroll; nothing without one.
    void scrollToPercent(double fraction);

private:
    bool hasLiveReader() const { return !reader_.isNull(); }

    QPointer<QObject> reader_;
    ScrollHook scroll_;
    RefreshHook refresh_;
};

// The page script that the reader's scroll hook runs: "window.scrollToPercent(<fraction>);" with
// the fraction clamped to 0..1.
QString readerScrollToPercentScript(double fraction);
