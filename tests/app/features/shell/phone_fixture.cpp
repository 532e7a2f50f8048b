/*
 * Sets up the phone shell over the fixture's library and drives its list with mouse events.
 * libraryDeps supplies the services and replaces the reader and the original page with recorders
 * that append to opened_; makeShell builds the shell from such a set and returns after the first
 * load. The other methods need that shell. longPress and tap take a row number, which rowOf finds
 * from an article id, and waitUntilQuiet is the common way to let loads and events finish.
 */
#include "tests/app/features/shell/phone_fixture.h"

#include "app/features/shell/phone/library_list_model.h"
#include "app/features/shell/phone/library_list_view.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

PhoneTest::PhoneTest()
{
    window_.resize(kWidth, kHeight);
}

PhoneTest::~PhoneTest()
{
    // Running loads are finished while the shell they belong to still exists. The shell then goes
    // before the window that is its parent, and work left in the background is awaited last.
    if (shell_)
        waitUntilQuiet();
    shell_.reset();
    waitForBackgroundWork();
}

LibraryScreenDeps PhoneTest::libraryDeps()
{
    LibraryScreenDeps deps;
    deps.repository = &repository_;
    deps.recycleBin = &recycleBin_;
    deps.collections = &collections_;
    deps.annotationStore = &annotationStore_;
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
        // The entry tells the two routes apart: article a gives "original:a", or
        // "original:a:capture" when a capture is asked for.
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
    // Posted events may start loads, so they run before the count is read. The second pass
    // delivers what the finished loads have posted.
    waitForPostedEvents();
    if (shell_)
        waitFor([this] { return state().loadsRunning() == 0; }, std::chrono::seconds(10),
                "the library's loads to end");
    waitForPostedEvents();
}

QString PhoneTest::toastText() const
{
    QWidget* toast = toast_.visibleToast();
    return toast ? toast->accessibleName() : QString();
}

int PhoneTest::rowOf(const QString& id)
{
    LibraryListModel* model = library().model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const std::optional<Article> article = model->articleAt(row);
        // The kind is checked as well as the id, so a row of another kind that yields the same
        // article is not returned.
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
    // A timer is used instead of a sleep so that events keep running and the list can notice the
    // long press; 80 ms are added as a margin.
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
