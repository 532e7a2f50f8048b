#pragma once

#include <QString>
#include <QStringView>

// Element escaping: "&", "<" and ">" become "&amp;", "&lt;" and "&gt;".
QString escapeHtmlText(QStringView text);
// Element escaping that also turns the double quotation mark into "&quot;", for attribute values
// written between double quotation marks.
QString escapeHtmlAttribute(QStringView text);
