#pragma once

#include <QColor>
#include <QString>
#include <QTextEdit>
#include <QTimer>

// An answer of the chat service as Markdown, rendered the reader's safe way (no raw HTML, only
// http(s) and relative targets) into a read-only, selectable text view. Links are not followed
// and nothing is loaded: images and other resources stay empty. The view is as tall as its text.
// A growing answer is rendered again at most once per frame: setMarkdown() only keeps the text,
// and the next frame renders the latest.
class AiAnswerView final : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    struct Look {
        QColor text;
        QColor secondary;
        QColor codeBackground;
        QColor accent;
        int fontPixelSize = 15;
    };

    explicit AiAnswerView(Look look, QWidget* parent = nullptr);

    void setMarkdown(const QString& markdown);
    // Renders the pending text now (a finished answer).
    void renderNow();
    const QString& markdown() const { return markdown_; }
    // How many times the text was rendered.
    int renderCount() const { return renders_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The list around it scrolls, not the answer.
    void wheelEvent(QWheelEvent* event) override;

private:
    void render();
    void fitHeight();

    Look look_;
    QString markdown_;
    bool dirty_ = false;
    int renders_ = 0;
    QTimer frame_;
};

// The reader's safe Markdown as the HTML an answer view shows; quotations get a bar of `bar`.
QString aiAnswerHtml(const QString& markdown, const QColor& bar);
