#pragma once

#include "app/features/library/highlight.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the page tells the reader, one typed value per message of the page's protocol. Positions
// and sizes are CSS pixels of the page's viewport.

struct ReaderPagePoint {
    double x = 0;
    double y = 0;
    double lineHeight = 24;
};

struct ReaderPageRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The members of a "rect" object as sent; an absent member keeps what the reader already has.
struct ReaderPageRectFields {
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> width;
    std::optional<double> height;

    ReaderPageRect over(const ReaderPageRect& current) const;
};

// The members of a "startPoint" or "endPoint" object as sent.
struct ReaderPagePointFields {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> lineHeight;

    // x defaults to the rectangle's left edge, y to its bottom, the line height to 24.
    ReaderPagePoint asStartOf(const ReaderPageRect& rect) const;
    // x defaults to the rectangle's right edge, y to its bottom, the line height to 24.
    ReaderPagePoint asEndOf(const ReaderPageRect& rect) const;
};

// "selection". Points and the rectangle are absent when the page sent no such object.
struct ReaderSelectionMessage {
    QString text; // as sent, not trimmed
    std::optional<ReaderPageRect> rect;
    std::optional<ReaderPagePoint> startPoint;
    std::optional<ReaderPagePoint> endPoint;
    QString prefix;
    QString suffix;
    AnchorPosition startPos{-1, 0}; // block -1, offset 0 when not sent
    AnchorPosition endPos{-1, 0};
};

// "selectionRect": the page's answer to requestSelectionRect.
struct ReaderSelectionRectMessage {
    bool exists = false;  // only a JSON true counts
    bool visible = false; // only a JSON true counts
    std::optional<ReaderPageRectFields> rect;
    std::optional<ReaderPagePointFields> startPoint;
    std::optional<ReaderPagePointFields> endPoint;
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
// Numbers may be any JSON number; a missing or null field takes its default.
class ReaderMessageDispatcher {
public:
    // `articleId` names the article in page script errors.
    ReaderMessageDispatcher(ReaderPageListener& listener, std::function<QString()> articleId);

    // The signal for the engagement detector; None when the message was dropped or its handler
    // failed (the failure is logged like a bad message).
    ReaderEngagementSignal dispatch(const QString& text);

private:
    ReaderPageListener& listener_;
    std::function<QString()> articleId_;
};
