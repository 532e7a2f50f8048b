/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they stay in the global
 * namespace with the Qt types and must be visible where an assertion prints them.
 */
#pragma once

// Lets GoogleTest print Qt values readably in failure messages.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <ostream>

void PrintTo(const QString& value, std::ostream* out);
void PrintTo(const QByteArray& value, std::ostream* out);
void PrintTo(const QStringList& value, std::ostream* out);
void PrintTo(const QVariant& value, std::ostream* out);
void PrintTo(const QUrl& value, std::ostream* out);
void PrintTo(const QDateTime& value, std::ostream* out);
