#pragma once

#include "account/src/utils/preferences.h"
#include "app/core/startup_ready.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/library_search.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/unique_millis.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/fake_parse_service.h"
#include "tests/support/qt_printers.h"
#include "tests/support/visible_widgets.h"
#include "tests/support/wait_for.h"

#include <QNetworkAccessManager>
#include <QStringList>
#include <memory>
#include <optional>

// A save's progress as the bus reports it.
SaveEvent saveEvent(const QString& url, SavePhase phase, std::optional<Article> article = std::nullopt,
                    std::optional<QString> error = std::nullopt, bool restored = false);

// A real library in a temporary home as a shell's screens see it: its own database, data folder,
// preferences, save bus, id counter and paper theme, the loopback parse service, a started log and
// a start-up that is already ready. The desktop workspace's and the phone layout's fixtures build
// on it.
class ShellLibraryTest : public DatabaseTest, public LoggedTest {
protected:
    ShellLibraryTest();

    // An unread, unstarred article with a body, saved `minutesAgo` before the fake clock's now.
    ArticleRow articleRow(const QString& id, int minutesAgo = 0) const;
    void insert(const ArticleRow& row);
    // A bare link: URL, no body.
    void insertBareLink(const QString& id, int minutesAgo = 0);
    // The body file of an inserted article.
    void writeBody(const QString& id, const QString& markdown);
    Article stored(const QString& id);
    static QStringList idsOf(const QList<Article>& articles);

    // Delivers what is queued for the screens (save events, changes) and lets every load they
    // started end.
    virtual void waitUntilQuiet() = 0;
    // Pushes the event and lets the screens take it (the bus delivers later, on the event loop).
    void push(SaveEvent event);

    std::unique_ptr<AppDatabase> database_ = makeDatabase();
    FakeParseService parser_;
    QNetworkAccessManager network_;
    UniqueMillis millis_;
    SaveBus bus_;
    QString dataDir_ = home_.makeFolder(QStringLiteral("data"));
    Preferences preferences_{home_.path() + QStringLiteral("/config/lumora.conf")};
    ArticleRepository repository_;
    LibrarySearch search_{repository_.store()};
    RecycleBin recycleBin_{repository_.store()};
    CollectionStore collections_{repository_.store(), preferences_};
    AnnotationStore annotationStore_{repository_.store()};
    PaperThemeController theme_{preferences_};
    StartupReady ready_;
};
