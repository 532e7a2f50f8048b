#include "app/core/platform/qt_translations.h"

#include "account/src/log/unified_log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"QtTranslations"_s;

// qtbase carries the dialogs and the text-field menus; qtwebengine the reader page's own menu.
const QStringList kCatalogues{u"qtbase"_s, u"qtwebengine"_s};

} // namespace

QLocale appLocale()
{
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QStringList installQtTranslations(QCoreApplication& app, const QLocale& locale, const QString& folder)
{
    // Sizes and dates inside Qt's dialogs follow the same language as their words.
    QLocale::setDefault(locale);
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    QStringList loaded;
    for (const QString& catalogue : kCatalogues) {
        auto* translator = new QTranslator(&app);
        if (translator->load(locale, catalogue, u"_"_s, from)) {
            QCoreApplication::installTranslator(translator);
            loaded.append(catalogue);
        } else {
            delete translator;
            UnifiedLog::warn(kTag, u"no "_s + catalogue + u" translation for "_s + locale.name() + u" in "_s +
                                       from + u": Qt's own texts stay English"_s);
        }
    }
    return loaded;
}
