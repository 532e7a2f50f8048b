#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <chrono>
#include <functional>
#include <optional>

// What the source page does with a navigation it is asked for.
enum class OriginalNavigation {
    load,         // shown in the view
    handToSystem, // refused here, opened by the system (a click on a mail or phone link)
    refuse,       // refused and logged
};

// The rule: the main frame loads http and https only; another scheme goes to the system only when
// the user clicked a `mailto:` or `tel:` link, everything else (files, the app's own links, other
// handlers, navigation a script started) is refused. Sub-frames may also hold the blank, data and
// blob documents that pages build themselves, never another scheme.
OriginalNavigation decideOriginalNavigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                            bool isMainFrame);

// The source page's web page: it applies the rule above to every navigation request.
class OriginalWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    // Opens a URL with the system; true when it was handed over.
    using SystemOpener = std::function<bool(const QUrl& url)>;

    OriginalWebPage(QWebEngineProfile* profile, SystemOpener openWithSystem, QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    SystemOpener openWithSystem_;
};

// Runs `script` in `world` of `page` and completes with its result: an invalid value when the script
// failed or the page went away first.
[[nodiscard]] QCoro::Task<QVariant> evaluateInPage(QWebEnginePage& page, QString script, quint32 world);

// As above, but gives up after `deadline`: nothing when the page has not answered by then (its own
// scripts may keep it busy for ever). A late answer is dropped.
[[nodiscard]] QCoro::Task<std::optional<QVariant>>
evaluateInPageWithin(QWebEnginePage& page, QString script, quint32 world, std::chrono::milliseconds deadline);
