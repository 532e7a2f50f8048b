#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>

// The app's key-value preferences store: one INI file, keys exactly as the app writes them. Every
// getter answers absent when the key is missing or holds a value of another kind; every setter
// writes through at once and throws when the file cannot be written.
class Preferences {
public:
    // A store over `filePath` (created on first write, with its folder).
    explicit Preferences(const QString& filePath);
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // "<XDG_CONFIG_HOME>/lumora/lumora.conf": the app's root builds its one store there.
    static QString defaultFilePath();

    QString filePath() const { return settings_.fileName(); }

    bool contains(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);

private:
    void write(const QString& key);

    mutable QSettings settings_;
};
