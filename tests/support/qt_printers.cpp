/*
 * Each overload writes its value to the stream as UTF-8 text, with quotes around strings so that
 * empty ones and outer spaces show.
 */
#include "tests/support/qt_printers.h"

#include <QDebug>

void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}

void PrintTo(const QByteArray& value, std::ostream* out)
{
    *out << "QByteArray(\"" << value.toStdString() << "\")";
}

void PrintTo(const QStringList& value, std::ostream* out)
{
    *out << '[';
    for (qsizetype i = 0; i < value.size(); ++i)
        *out << (i ? ", \"" : "\"") << value[i].toStdString() << '"';
    *out << ']';
}

// Goes through QDebug, which shows the type as well as the value, so variants holding 1 and "1"
// look different.
void PrintTo(const QVariant& value, std::ostream* out)
{
    QString text;
    QDebug(&text) << value;
    *out << text.toStdString();
}

void PrintTo(const QUrl& value, std::ostream* out)
{
    *out << value.toString().toStdString();
}

void PrintTo(const QDateTime& value, std::ostream* out)
{
    *out << value.toString(Qt::ISODateWithMs).toStdString();
}
