/*
 * Answers height-for-width questions from a cache that empties when the text, font, style or
 * contents rectangle changes.
 */
#include "app/ui/wrapped_label.h"

#include <QEvent>

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
}

int WrappedLabel::heightForWidth(int width) const
{
    const QString shown = text();
    // The shared-buffer test comes first because it is cheap; characters are compared only when
    // the buffers differ.
    if (!measuredText_.isSharedWith(shown) && measuredText_ != shown) {
        heights_.clear();
        measuredText_ = shown;
    }
    if (const auto known = heights_.constFind(width); known != heights_.cend())
        return *known;
    const int height = QLabel::heightForWidth(width);
    heights_.insert(width, height);
    return height;
}

bool WrappedLabel::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::ContentsRectChange)
        heights_.clear();
    return QLabel::event(event);
}
