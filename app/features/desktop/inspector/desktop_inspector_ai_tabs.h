#pragma once

#include "app/features/desktop/inspector/desktop_inspector_parts.h"
#include "app/features/library/highlight.h"

#include <QList>
#include <QWidget>

class AiAnswerView;
class DesktopIconButton;
class DesktopInspectorState;
class ProgressSpinner;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

// The inspector's second tab: for each highlight with an AI thread, its quote (a click scrolls the
// reader there) and the thread's messages, the assistant's as selectable Markdown.
class InspectorThreadsTab final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kEmptyTitle = QStringLiteral("暂无选区 AI 释义");
    static inline const QString kEmptyText =
        QStringLiteral("在左侧正文鼠标拖选术语或长难句，点击「AI 释义」即可自动归档到这里并云同步。");

    InspectorThreadsTab(DesktopInspectorState& state, QWidget* parent = nullptr);

    void setLook(const InspectorLook& look);
    void refresh();

    // The quotes of the cards, in order.
    QStringList shownQuotes() const { return quotes_; }
    // The assistant's messages as shown.
    QList<AiAnswerView*> answers() const;
    bool showsSpinner() const;
    bool showsEmptyState() const;

private:
    QWidget* threadCard(const Highlight& highlight);

    DesktopInspectorState& state_;
    InspectorLook look_;
    QStackedLayout* pages_;
    ProgressSpinner* spinner_;
    QWidget* spinnerPage_;
    QWidget* emptyPage_;
    QScrollArea* scroll_;
    QStringList quotes_;
};

// The inspector's third tab: the button that sets up a key or generates the outline, the keep
// button, the error line and the outline as it streams in, as selectable Markdown.
class InspectorOutlineTab final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kThinkingText = QStringLiteral("正在思考…");
    static inline const QString kHintWithKey =
        QStringLiteral("点击上方按钮，客户端将直连你配置的大模型提炼全文核心主旨与论证脉络。");
    static inline const QString kHintWithoutKey = QStringLiteral(
        "Lumora 用你自己的 API Key 直连大模型，Key 只存在这台电脑上。配置后即可一键生成全文脉络导读。");

    InspectorOutlineTab(DesktopInspectorState& state, QWidget* parent = nullptr);

    void setLook(const InspectorLook& look);
    void refresh();

    QPushButton* generateButton() const { return generate_; }
    DesktopIconButton* keepButton() const { return keep_; }
    QLabel* errorLabel() const { return error_; }
    AiAnswerView* outlineView() const { return view_; }
    // The centred hint, or "正在思考…" while the outline is still empty; hidden otherwise.
    QLabel* hintLabel() const { return hint_; }

Q_SIGNALS:
    void generateRequested();
    void keepRequested();

private:
    void restyleButton();

    DesktopInspectorState& state_;
    InspectorLook look_;
    QPushButton* generate_;
    DesktopIconButton* keep_;
    QLabel* error_;
    QScrollArea* scroll_;
    AiAnswerView* view_ = nullptr;
    QLabel* hint_;
};
