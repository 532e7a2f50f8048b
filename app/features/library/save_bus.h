#pragma once

#include "app/features/library/article.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// How far a save from a URL has come.
enum class SavePhase {
    Parsing,  // fetching has started
    Done,     // ended with an article, complete or bare link
    Failed,   // not even a bare link could be stored
    Duplicate // the URL is in the library already, with a body
};

// One step of a save from a URL, as the library screens follow it.
struct SaveEvent {
    // The normalised URL being saved.
    QString url;
    SavePhase phase = SavePhase::Parsing;
    // With Done and Duplicate.
    std::optional<Article> article;
    // With Failed: the text form of the error. With the Done of a bare link (a new save or a
    // re-fetch whose page could not be read): the reason, when it was said for the user.
    std::optional<QString> error;
    // Only on the Done of an article brought back from the recycle bin with its body.
    bool restored = false;

    bool operator==(const SaveEvent&) const = default;
};
Q_DECLARE_METATYPE(SaveEvent)

// The broadcast of save progress. Events reach the listeners that were listening when the event
// was pushed, later on the event loop, never inside the save; nothing is kept for later listeners.
class SaveBus : public QObject {
    Q_OBJECT
public:
    explicit SaveBus(QObject* parent = nullptr);

    void push(SaveEvent event);

    // Calls `listener` with each event pushed from now on while `context` lives.
    QMetaObject::Connection listen(QObject* context, std::function<void(const SaveEvent&)> listener);

Q_SIGNALS:
    // Emitted inside push(): connect through listen(), which queues the delivery.
    void pushed(const SaveEvent& event);
};
