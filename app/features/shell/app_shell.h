#pragma once

#include "app/features/desktop/desktop_workspace_state.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/shell/phone/phone_tab_shell.h"
#include "app/features/shell/scheme_link_handler.h"
#include "app/features/shell/startup_wiring.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <lumora/host_api.h>
#include <optional>

class AppToast;
class ArticleRepository;
class InboxService;
class PaperThemeController;
class Preferences;
class StartupReady;

// What the shell works with. Everything but the links is required and outlives the shell.
class WebClipper;

struct AppShellServices {
    ArticleRepository* repository = nullptr;
    Preferences* preferences = nullptr;
    InboxService* inbox = nullptr;
    PaperThemeController* themes = nullptr;
    AppToast* toast = nullptr;
    // The host's stream of links; null: no link ever arrives.
    lumora::IncomingLinkSource* links = nullptr;
    // Shown its window once the shell is; null: no clipper.
    WebClipper* clipper = nullptr;
    // Builds the desktop workspace.
    std::function<DesktopWorkspaceShell*(StartupReady* startupReady, DesktopLayoutMode mode, QWidget* parent)>
        makeWorkspace;
    // Builds the phone tab shell. Empty: the phone layout keeps a plain paper-coloured place.
    std::function<PhoneTabShell*(StartupReady* startupReady, QWidget* parent)> makePhoneShell;
};

// Where screens that other parts of the app build plug into the shell. Each may be empty; the
// shell then says so in the log and with a toast, and never acts in its place.
struct AppShellSeams {
    // Keeps the window's own chrome light or dark with the paper theme. Linux window chrome has no
    // such switch, so nothing is set by default.
    std::function<void(bool dark)> applyWindowBrightness;
    // Attaches the thoughts badge once the start-up wiring has run.
    StartupWiring::Step attachThoughtsBadge;
    // Opens the add-article sheet over `context`, filled in from a link. `openSaved`, when given,
    // opens the article the confirmed link produced.
    std::function<void(QWidget* context, const AddSheetRequest& request,
                       std::function<void(const Article&)> openSaved)>
        openAddSheet;
    // Phone layout: the article search with its first query, and the reader on an article, at
    // `at` (0..1) when given, else where the article was left.
    std::function<void(QWidget* context, const QString& keyword)> openArticleSearch;
    std::function<void(QWidget* context, const Article& article, std::optional<double> at)> openArticleReader;
};

// The first screen under the start-up gates: runs the library's start-up wiring once, keeps the
// window's brightness with the paper theme, starts the inbox, shows the layout the window's width
// calls for, and carries out links of the app's own scheme at launch and while running. Crossing
// between the phone and the desktop layouts keeps the article being read, at its place, and the
// phone's tab.
class AppShell : public QWidget, private SchemeLinkTarget, private lumora::IncomingLinkListener {
    Q_OBJECT
public:
    // Throws std::invalid_argument when a required service is missing.
    explicit AppShell(AppShellServices services, AppShellSeams seams = {}, QWidget* parent = nullptr);
    ~AppShell() override;

    StartupReady* startupReady() const { return startupReady_; }
    // None until the shell is first laid out.
    std::optional<DesktopLayoutMode> layoutMode() const { return mode_; }
    // The mounted workspace; null in the phone layout.
    DesktopWorkspaceShell* workspace() const { return workspace_; }
    // What the phone layout shows; null in the desktop layouts.
    QWidget* compactView() const { return compact_; }
    // The phone tab shell; null in the desktop layouts or without one.
    PhoneTabShell* phoneShell() const { return qobject_cast<PhoneTabShell*>(compact_.data()); }

    // Any width: the shell picks its layout by the width it gets, and the window's minimum is the
    // window's own (a narrow screen lets it shrink to the phone layout).
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLayout(DesktopLayoutMode mode);
    void syncWindowBrightness();
    void startLinks();
    void handleLink(const QString& link, const QString& failureMessage);
    void notServedYet(const QString& command);

    // SchemeLinkTarget
    void showHome() override;
    void openSearch(const QString& keyword) override;
    void openArticle(const Article& article) override;
    void openAddSheet(const AddSheetRequest& request) override;
    void showLinkToast(const QString& text) override;

    // lumora::IncomingLinkListener
    void onIncomingLink(const QString& link) override;
    void onIncomingLinkError(const QString& reason) override;

    AppShellServices services_;
    AppShellSeams seams_;
    StartupReady* startupReady_;
    SchemeLinkHandler* links_;
    std::optional<DesktopLayoutMode> mode_;
    QPointer<DesktopWorkspaceShell> workspace_;
    QPointer<QWidget> compact_;
    // The phone's tab while the desktop shows, for when the phone layout comes back.
    int phoneTab_ = 0;
    bool shownOnce_ = false;
    bool initialLinkHandled_ = false;
    bool listening_ = false;
};
