#pragma once

#include "app/features/desktop/inspector/desktop_inspector_parts.h"
#include "app/features/desktop/inspector/desktop_inspector_state.h"
#include "app/features/desktop/workspace/desktop_column_fit.h"
#include "app/features/library/article.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

class DesktopIconButton;
class InspectorAnnotationsTab;
class InspectorOutlineTab;
class InspectorThreadsTab;
class PaperThemeController;
class QStackedWidget;
class ReaderEmbedController;

// What every inspector is built over; all of it outlives the inspector.
struct DesktopInspectorServices {
    ArticleRepository* repository = nullptr;
    AnnotationStore* annotationStore = nullptr;
    AnnotationEditor* annotations = nullptr;
    SettingsController* settings = nullptr;
    const AiService* ai = nullptr;
    PaperThemeController* theme = nullptr;
    // Shows a short message over the window of `context`.
    std::function<void(QWidget* context, const QString& text)> toast;
    // The AI settings sheet over the window of `context`; completes when it closes.
    std::function<QCoro::Task<>(QWidget* context)> openAiSettings;
};

// What the workspace hands one inspector.
struct DesktopInspectorCallbacks {
    std::function<void(double fraction)> jumpToPercent;
    std::function<void()> annotationsChanged;
    std::function<void()> close;
};

// The column beside the embedded reader that gathers what the user kept of the open article: a
// header with the three tab pills and the close button, then the annotations, the AI threads or
// the outline. Deletes are confirmed first; the state does the reading and writing.
class DesktopInspectorPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = kDesktopInspectorWidth;

    DesktopInspectorPane(Article article, DesktopInspectorServices services,
                         DesktopInspectorCallbacks callbacks, QWidget* parent = nullptr);

    DesktopInspectorState& state() const { return *state_; }
    InspectorTab tab() const { return tab_; }
    void selectTab(InspectorTab tab);
    // Another article: the outline stops and empties, the composer clears, the tab stays.
    void setArticle(Article article);

    // The pill texts, in tab order.
    QStringList pillTexts() const;
    DesktopIconButton* closeButton() const { return close_; }
    InspectorAnnotationsTab* annotationsTab() const { return annotations_; }
    InspectorThreadsTab* threadsTab() const { return threads_; }
    InspectorOutlineTab* outlineTab() const { return outline_; }

    // The actions behind the tabs' buttons, to their end.
    [[nodiscard]] QCoro::Task<> submitNote();
    [[nodiscard]] QCoro::Task<> keepOutline();
    [[nodiscard]] QCoro::Task<> deleteHighlight(Highlight highlight);
    [[nodiscard]] QCoro::Task<> deleteNote(ArticleNote note);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    void applyLook();
    void refreshPills();

    DesktopInspectorServices services_;
    DesktopInspectorCallbacks callbacks_;
    DesktopInspectorState* state_;
    InspectorLook look_;
    InspectorTab tab_ = InspectorTab::Annotations;
    QList<InspectorTabPill*> pills_;
    DesktopIconButton* close_ = nullptr;
    QStackedWidget* stack_;
    InspectorAnnotationsTab* annotations_;
    InspectorThreadsTab* threads_;
    InspectorOutlineTab* outline_;
};

// The inspector of `article` as the workspace's slot makes it: positions go to the embedded
// reader's scroll, changes to its refresh.
DesktopInspectorPane* makeDesktopInspectorPane(const Article& article, ReaderEmbedController* embedController,
                                               std::function<void()> onClose,
                                               DesktopInspectorServices services, QWidget* parent);
