/*
 * Routes each given scheme through QDesktopServices to the `record` slot, which is looked up by
 * name.
 */
#include "tests/support/url_recorder.h"

#include <QDesktopServices>

UrlRecorder::UrlRecorder(const QStringList& schemes)
    : schemes_(schemes)
{
    for (const QString& scheme : schemes_)
        QDesktopServices::setUrlHandler(scheme, this, "record");
}

UrlRecorder::~UrlRecorder()
{
    // Leaves no handler pointing at a destroyed object.
    for (const QString& scheme : schemes_)
        QDesktopServices::unsetUrlHandler(scheme);
}
