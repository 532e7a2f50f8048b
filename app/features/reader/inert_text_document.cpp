/*
 * Answers each resource request of a rich-text document with a harmless stand-alone value, without
 * looking at the URL, and rewrites quotation tags into tables that draw a bar.
 */
#include "app/features/reader/inert_text_document.h"

#include <QImage>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

QVariant InertTextDocument::loadResource(int type, const QUrl&)
{
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QVariant(QByteArray());
}

QString withQuotationBars(QString html, const QColor& bar)
{
    // Qt's rich text draws no border beside a quotation: a table whose first cell is the bar.
    static const QRegularExpression open(u"<blockquote>"_s);
    static const QRegularExpression close(u"</blockquote>"_s);
    // Opens a table, a row and a cell that the second replacement closes, so nested quotations
    // become nested tables.
    html.replace(
        open,
        u"<table cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top: 6px; margin-bottom: 6px;\">"
        u"<tr><td width=\"3\" bgcolor=\"%1\"></td><td style=\"padding-left: 10px;\">"_s.arg(bar.name()));
    html.replace(close, u"</td></tr></table>"_s);
    return html;
}
