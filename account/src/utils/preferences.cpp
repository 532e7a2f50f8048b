/*
 * Keeps typed values in an INI file through QSettings, with numbers and booleans stored as text.
 * Setters put the value in settings_ and then call write, which makes the folder, syncs and throws
 * on an error status. getBool and getInt build on getString, so a key holding several texts is
 * absent for all three, while getStringList reads the raw value itself.
 */
#include "account/src/utils/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Surrounding spaces are accepted, but the rest must be a whole number in range: " 42 " gives 42,
// while "4.5", an empty text or an overflowing number gives absent.
std::optional<qint64> parseInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

Preferences::Preferences(const QString& filePath)
    : settings_(filePath, QSettings::IniFormat)
{}

QString Preferences::defaultFilePath()
{
    // XDG_CONFIG_HOME, or ~/.config when it is unset.
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return configHome + u"/lumora/lumora.conf"_s;
}

bool Preferences::contains(const QString& key) const
{
    return settings_.contains(key);
}

std::optional<QString> Preferences::getString(const QString& key) const
{
    const QVariant value = settings_.value(key);
    // A list of several texts is another kind of value.
    if (!value.isValid() || value.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    const std::optional<QString> text = getString(key);
    // The comparison is exact and an absent text equals neither word, so "True" and "1" come out
    // absent as well.
    if (text == u"true"_s)
        return true;
    if (text == u"false"_s)
        return false;
    return std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString& key) const
{
    const std::optional<QString> text = getString(key);
    return text ? parseInteger(*text) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    // Presence is tested first because a missing key and a stored empty list both read back as an
    // invalid value.
    if (!settings_.contains(key))
        return std::nullopt;
    const QVariant value = settings_.value(key);
    // An empty list is stored as an invalid value; one text reads back as a plain text.
    if (!value.isValid())
        return QStringList();
    return value.toStringList();
}

void Preferences::setString(const QString& key, const QString& value)
{
    settings_.setValue(key, value);
    write(key);
}

void Preferences::setBool(const QString& key, bool value)
{
    settings_.setValue(key, value ? u"true"_s : u"false"_s);
    write(key);
}

void Preferences::setInt(const QString& key, qint64 value)
{
    settings_.setValue(key, QString::number(value));
    write(key);
}

void Preferences::setStringList(const QString& key, const QStringList& value)
{
    settings_.setValue(key, value);
    write(key);
}

void Preferences::remove(const QString& key)
{
    settings_.remove(key);
    write(key);
}

void Preferences::write(const QString& key)
{
    const QString folder = QFileInfo(settings_.fileName()).absolutePath();
    // A failure to make the folder is not tested here; it shows in the status checked after sync.
    QDir().mkpath(folder);
    settings_.sync();
    if (settings_.status() != QSettings::NoError)
        throw std::runtime_error(
            u"preferences: cannot write key %1 to %2"_s.arg(key, settings_.fileName()).toStdString());
}
