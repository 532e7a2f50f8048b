#include "app/features/reader/reader_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

using namespace Qt::StringLiterals;

void writeReaderFile(const QString& path, const QByteArray& bytes)
{
    if (QFileInfo(path).isSymLink())
        throw std::runtime_error(QString(u"refusing to write through a link: "_s + path).toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QString(u"cannot write "_s + path + u": "_s + file.errorString()).toStdString());
}

QByteArray readReaderFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QString(u"cannot read "_s + path + u": "_s + file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QString(u"cannot read "_s + path + u": "_s + file.errorString()).toStdString());
    return bytes;
}

bool readerFileMatchesSize(const QString& copy, const QString& source)
{
    const QFileInfo existing(copy);
    return existing.isFile() && existing.size() == QFileInfo(source).size();
}
