/*
 * Splits a leading run of image lines off an article's Markdown and turns their sources into
 * gallery HTML. The first function yields the sources and the remaining text; the second takes the
 * sources and escapes them for the attribute, so they must be passed unescaped.
 */
#include "app/features/reader/page/leading_gallery.h"

#include "app/features/reader/page/html_escape.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

LeadingGallery extractLeadingGalleryImages(const QString& markdown)
{
    // The source may hold neither a space nor ")", so "![a](b.png "title")" does not match and
    // ends the run.
    static const QRegularExpression imageLine(uR"(^!\[[^\]]*\]\(([^)\s]+)\)\s*$)"_s,
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QStringList lines = markdown.split(u'\n');
    LeadingGallery gallery;
    qsizetype lastImageLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.isEmpty())
            continue;
        const QRegularExpressionMatch match = imageLine.match(trimmed);
        if (!match.hasMatch())
            break;
        gallery.images.append(match.captured(1));
        lastImageLine = i;
    }
    if (gallery.images.isEmpty()) {
        gallery.rest = markdown;
        return gallery;
    }
    // Cuts after the last image, not where the walk stopped. For the lines "![a](1.png)", "",
    // "![b](2.png)", "Text", lastImageLine is 2 and the rest is "Text". When the last image is
    // also the last line, the slice is empty and so is the rest.
    gallery.rest = lines.sliced(lastImageLine + 1).join(u'\n').trimmed();
    return gallery;
}

QString buildGalleryHtml(const QStringList& images)
{
    if (images.isEmpty())
        return {};
    const bool multi = images.size() > 1;
    QStringList slides;
    for (const QString& source : images) {
        slides.append(u"      <div class=\"gallery-slide\"><img src=\""_s + escapeHtmlAttribute(source) +
                      u"\" alt=\"\" draggable=\"false\" /></div>"_s);
    }
    // The badge starts on the first slide: three images give "1/3".
    const QString badge = multi ? u"\n    <div class=\"gallery-badge\" aria-hidden=\"true\">1/"_s +
                                      QString::number(images.size()) + u"</div>"_s
                                : QString();
    const QString trackClass = multi ? u"gallery-multi"_s : u"gallery-single"_s;
    return u"<div id=\"gallery\">\n    <div class=\"gallery-track "_s + trackClass + u"\">\n"_s +
           slides.join(u'\n') + u"\n    </div>"_s + badge + u"\n  </div>"_s;
}
