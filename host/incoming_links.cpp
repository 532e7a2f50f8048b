/*
 * Filters raw text down to links of one URL scheme and passes them to a listener in arrival order.
 * deliver() classifies a text as a link or an error, then either calls the listener at once or
 * appends to held_, which flushHeld() drains after setListener() has registered someone. The
 * launch link stays outside that queue.
 */
#include "incoming_links.h"

#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

HostIncomingLinks::HostIncomingLinks(QString launchLink, QObject* parent)
    : QObject(parent)
    , launchLink_(std::move(launchLink))
{}

std::optional<QString> HostIncomingLinks::acceptLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxLinkLength)
        return std::nullopt;
    // QUrl lower-cases the scheme while parsing, so "LUMORA:x" passes too.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"lumora"_s)
        return std::nullopt;
    return trimmed;
}

std::optional<QString> HostIncomingLinks::linkFromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (std::optional<QString> link = acceptLink(arguments.at(i)))
            return link;
    }
    return std::nullopt;
}

void HostIncomingLinks::setListener(lumora::IncomingLinkListener* listener)
{
    listener_ = listener;
    if (listener_ && !held_.isEmpty()) {
        // Not from inside setListener: the app is usually still building the listener's owner.
        QTimer::singleShot(0, this, &HostIncomingLinks::flushHeld);
    }
}

void HostIncomingLinks::deliver(const QString& text)
{
    const std::optional<QString> link = acceptLink(text);
    std::pair<QString, bool> item =
        link ? std::pair{*link, false}
             : std::pair{text.size() > kMaxLinkLength ? u"link too long (%1 characters)"_s.arg(text.size())
                                                      : u"not a lumora link"_s,
                         true};
    // A listener alone is not enough: until the posted flush has run, new items must queue behind
    // the held ones to keep their order.
    if (listener_ && held_.isEmpty()) {
        if (item.second)
            listener_->onIncomingLinkError(item.first);
        else
            listener_->onIncomingLink(item.first);
        return;
    }
    // With 32 items held, the 33rd pushes out the oldest.
    if (held_.size() >= kMaxHeldLinks)
        held_.dequeue();
    held_.enqueue(std::move(item));
}

void HostIncomingLinks::flushHeld()
{
    // A listener may unregister while it handles one of them; the rest then wait for the next.
    while (listener_ && !held_.isEmpty()) {
        // Taken off the queue before the call, so a listener that re-enters cannot get it twice.
        const auto [text, isError] = held_.dequeue();
        if (isError)
            listener_->onIncomingLinkError(text);
        else
            listener_->onIncomingLink(text);
    }
}
