#pragma once

#include <QLocale>
#include <QStringList>

class QCoreApplication;

// The language every text of the app is written in.
QLocale appLocale();

// Makes Qt's own texts (file, colour and font dialogs, the menus of text fields and web pages)
// speak the app's language: sets `locale` as the default and installs Qt's translation catalogues
// for it from `folder` (Qt's own translations folder when empty). Returns the catalogues that
// loaded; a missing one is logged and leaves its part in English.
QStringList installQtTranslations(QCoreApplication& app, const QLocale& locale = appLocale(),
                                  const QString& folder = QString());
