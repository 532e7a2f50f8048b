/*
 * Builds one named, disk-backed profile lazily and returns that same object to later callers.
 */
#include "app/core/platform/site_web_profile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

QWebEngineProfile* siteWebProfile()
{
    // Turns null by itself when the application deletes the profile, so no dangling pointer stays.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(u"sites"_s, QCoreApplication::instance());
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        profile->setSpellCheckEnabled(false);
    }
    return profile;
}
