#include "tests/app/features/shell/phone_fixture.h"

#include "app/core/database/iso_time.h"
#include "app/features/shell/phone/library_list_model.h"
#include "app/features/shell/phone/library_list_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

PhoneTest::PhoneTest()
    : repository_(*database_,
                  std::make_unique<ParseService>(network_, ParseServiceOptions{parser_.baseUrl(), {}}),
                  ArticleRepositoryServices{preferences_, bus_, millis_, network_},
                  ArticleRepositoryOptions{
                      .dataDirResolver = [this]() -> QCoro::Task<QString> { co_return QString(dataDir_); },
                  })
{
    startLog(clock_);
    ready_.markReady();
    window_.resize(kWidth, kHeight);
}

PhoneTest::~PhoneTest()
{
    if (shell_)
        waitUntilQuiet();
    shell_.reset();
    waitForBackgroundWork();
}

ArticleRow PhoneTest::articleRow(const QString& id, int minutesAgo) const
{
    ArticleRow row;
    row.id = id;
    row.url = u"https://example.com/"_s + id;
    row.title = u"文章 "_s + id;
    row.source = u"generic"_s;
    row.contentPath = dataDir_ + u"/articles/"_s + id + u"/content.md"_s;
    row.excerpt = u"摘要 "_s + id;
    row.savedAt = clock_.now().addSecs(-60LL * minutesAgo).toMSecsSinceEpoch();
    row.syncStatus = u"synced"_s;
    row.revision = 1;
    row.updatedAt = isoLocalText(clock_.now().addSecs(-60LL * minutesAgo));
    return row;
}

void PhoneTest::insert(const ArticleRow& row)
{
    await(database_->insert(database_->articles(), row));
}

LibraryScreenDeps PhoneTest::libraryDeps()
{
    LibraryScreenDeps deps;
    deps.repository = &repository_;
    deps.saveBus = &bus_;
    deps.theme = &theme_;
    deps.toast = &toast_;
    deps.clock = &clock_;
    deps.sync = &sync_;
    deps.inbox = &inbox_;
    deps.settings = &settings_;
    deps.openReader = [this](QWidget*, Article article) -> QCoro::Task<> {
        opened_.append(article.id);
        co_return;
    };
    deps.openOriginal = [this](QWidget*, Article article, bool capture) -> QCoro::Task<> {
        opened_.append(u"original:"_s + article.id + (capture ? u":capture"_s : QString()));
        co_return;
    };
    return deps;
}

PhoneTabShell& PhoneTest::makeShell(PhoneTabShellDeps deps)
{
    shell_ = std::make_unique<PhoneTabShell>(std::move(deps), &ready_, &window_);
    shell_->setGeometry(0, 0, kWidth, kHeight);
    window_.show();
    shell_->show();
    waitUntilQuiet();
    return *shell_;
}

void PhoneTest::waitUntilQuiet()
{
    waitForPostedEvents();
    if (shell_)
        waitFor([this] { return state().loadsRunning() == 0; }, std::chrono::seconds(10),
                "the library's loads to end");
    waitForPostedEvents();
}

QStringList PhoneTest::visibleIds()
{
    QStringList ids;
    for (const Article& article : state().view().visible)
        ids.append(article.id);
    return ids;
}

QString PhoneTest::toastText() const
{
    QWidget* toast = toast_.visibleToast();
    return toast ? toast->accessibleName() : QString();
}

QAbstractButton* PhoneTest::visibleButton(const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->text() == text)
                return button;
        }
    }
    return nullptr;
}

int PhoneTest::rowOf(const QString& id)
{
    LibraryListModel* model = library().model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const std::optional<Article> article = model->articleAt(row);
        if (article && article->id == id && model->rowAt(row).kind == LibraryRow::Kind::article)
            return row;
    }
    return -1;
}

void PhoneTest::longPress(int row)
{
    LibraryListView* list = library().list();
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    bool held = false;
    QTimer::singleShot(LibraryListView::kLongPressMs + 80, qApp, [&held] { held = true; });
    waitFor([&held] { return held; });
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    waitForPostedEvents();
}

void PhoneTest::tap(int row)
{
    LibraryListView* list = library().list();
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    waitForPostedEvents();
}
