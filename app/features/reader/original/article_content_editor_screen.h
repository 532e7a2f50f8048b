#pragma once

#include "app/features/library/article.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AppToast;
class ArticleRepository;
class PaperThemeController;
class ProgressSpinner;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// What the editor works with; all required, and they outlive it.
struct ArticleContentEditorServices {
    ArticleRepository* repository = nullptr;
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
};

// A full-screen editor of an article's title and Markdown body. It reads the stored body when it
// opens, enables "保存" only while the fields differ from what it loaded (spaces around the title do
// not count), and saves through ArticleRepository::updateContent: the body trimmed (a blank one is
// refused), the title trimmed (a blank one keeps the stored title). Leaving with changes asks first.
class ArticleContentEditorScreen final : public QWidget {
    Q_OBJECT
public:
    ArticleContentEditorScreen(Article article, ArticleContentEditorServices services,
                               QWidget* parent = nullptr);
    ~ArticleContentEditorScreen() override;

    const Article& article() const { return article_; }
    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    bool dirty() const { return dirty_; }
    QLineEdit* titleField() const { return titleField_; }
    QPlainTextEdit* bodyField() const { return bodyField_; }
    QPushButton* saveButton() const { return saveButton_; }
    QToolButton* backButton() const { return backButton_; }

    // The back arrow, Escape and every other way out: closes with false, asking first while dirty
    // ("继续编辑" stays; "放弃修改" and any other dismissal leave without saving).
    [[nodiscard]] QCoro::Task<> confirmDiscard();
    [[nodiscard]] QCoro::Task<> save();

Q_SIGNALS:
    // Once: true after a save, false when the user left or the body could not be read.
    void closeRequested(bool saved);

private:
    [[nodiscard]] QCoro::Task<> loadInitial();
    void checkDirty();
    void refresh();
    void applyTheme();
    void close(bool saved);

    Article article_;
    ArticleContentEditorServices services_;
    bool loading_ = true;
    bool saving_ = false;
    bool dirty_ = false;
    bool asking_ = false;
    bool closed_ = false;
    QString initialBody_;

    QWidget* bar_;
    QToolButton* backButton_;
    QPushButton* saveButton_;
    ProgressSpinner* savingSpinner_;
    ProgressSpinner* loadingSpinner_;
    QWidget* fields_;
    QLineEdit* titleField_;
    QWidget* divider_;
    QPlainTextEdit* bodyField_;
};

// The editor over the whole window of `context`; completes with its answer (false also when the
// window went away).
[[nodiscard]] QCoro::Task<bool> openArticleContentEditor(QWidget* context, Article article,
                                                         ArticleContentEditorServices services);
