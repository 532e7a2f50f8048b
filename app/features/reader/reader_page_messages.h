#pragma once

#include "app/features/library/highlight.h"

#include <QString>
#include <QStringList>
#include <functional>

// What the page tells the reader, one typed value per message of the page's protocol.

struct ReaderPagePoint {
    double x = 0;
    double y = 0;
    double lineHeight = 0;
};

struct ReaderPageRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct ReaderSelectionMessage {
    QString text;
    ReaderPageRect rect;
    ReaderPagePoint startPoint;
    ReaderPagePoint endPoint;
    QString prefix;
    QString suffix;
    AnchorPosition startPos;
    AnchorPosition endPos;
};

struct ReaderSelectionRectMessage {
    bool exists = false;
    bool visible = false;
    ReaderPageRect rect;
    ReaderPagePoint startPoint;
    ReaderPagePoint endPoint;
};

struct ReaderNoteCardTap {
    QString kind = QStringLiteral("highlight"); // or "article"
    QString zone = QStringLiteral("body");      // "add", "copy", "edit", "delete"
    QString highlightId;
    QString noteId;
};

struct ReaderSearchState {
    int total = 0;
    int current = 0;
    bool truncated = false;
};

struct ReaderImageTap {
    QString src;
    QStringList images;
    int index = -1;
};

// The reader's side of the page. Each handler runs on the UI thread in the order the page posted;
// features that arrive later override the handlers they need.
class ReaderPageListener {
public:
    virtual ~ReaderPageListener() = default;

    virtual void onPageReady() {}
    virtual void onScrollDelta(double /*delta*/, double /*scrollY*/) {}
    virtual void onTap() {}
    virtual void onSelection(const ReaderSelectionMessage&) {}
    virtual void onSelectionRect(const ReaderSelectionRectMessage&) {}
    virtual void onHighlightClicked(const QString& /*id*/) {}
    virtual void onNoteCardTapped(const ReaderNoteCardTap&) {}
    virtual void onProgress(double /*percent*/) {}
    virtual void onSearchState(const ReaderSearchState&) {}
    virtual void onImageTap(const ReaderImageTap&) {}
    virtual void onOpenAiOutline() {}
    virtual void onTranslateTap() {}
    virtual void onTitleLongPress() {}
    virtual void onOpenOriginal() {}
    virtual void onRecapture() {}
};

// How a message engages an embedded reader (it is handed to the engagement detector after the
// handler ran).
enum class ReaderEngagementSignal { None, Scroll, Interact };

// Decodes and validates one JSON message of the page and calls the listener. A message that is not
// a JSON object, or whose fields have the wrong kinds, is dropped with the warning
// "parse bridge message failed: …"; an unknown type warns "unknown bridge message type=…".
class ReaderMessageDispatcher {
public:
    // `articleId` names the article in page script errors.
    ReaderMessageDispatcher(ReaderPageListener& listener, std::function<QString()> articleId);

    ReaderEngagementSignal dispatch(const QString& text);

private:
    ReaderPageListener& listener_;
    std::function<QString()> articleId_;
};
