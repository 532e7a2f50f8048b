#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/article.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>

class AppToast;
class ArticleRepository;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class VaskButton;

struct AddArticleSheetServices {
    ArticleRepository* repository = nullptr;
    AppToast* toast = nullptr;
    // The theme the sheet is drawn in; the sheet kit's colours when none.
    std::optional<AppTheme> theme = std::nullopt;
};

struct AddArticleSheetOptions {
    // Fill mode: the bare article whose text is pasted.
    std::optional<QString> articleId = std::nullopt;
    // Runs when the sheet closes after a save attempt, or in link mode as soon as a link is taken.
    std::function<void()> onSaved = {};
    // A link handed over from outside: it fills the link field, and the clipboard leaves it alone.
    // Nothing is saved until the user confirms.
    QString link = {};
    // Runs with the article a confirmed link produced, once its save has ended (the sheet is gone
    // by then).
    std::function<void(const Article&)> onLinkSaved = {};
};

// The sheet through which an article is put into the library by hand: by its link (the save
// outlives the sheet, which closes at once), by its pasted text, or, for a bare link saved without
// its text, by pasting that text afterwards.
class AddArticleSheet : public VaskSheetHost {
    Q_OBJECT

public:
    enum class Mode { link, manual, fill };

    // Opens the sheet over `context`'s window; completes when it closes.
    [[nodiscard]] static QCoro::Task<> show(QWidget* context, AddArticleSheetServices services,
                                            AddArticleSheetOptions options = {});

    AddArticleSheet(QWidget* host, AddArticleSheetServices services, AddArticleSheetOptions options,
                    VaskStyle style);

    Mode mode() const;
    QString title() const;
    bool saving() const { return saving_; }
    QString errorText() const;
    QLineEdit* linkField() const { return linkField_; }
    QLineEdit* titleField() const { return titleField_; }
    QPlainTextEdit* contentField() const { return contentField_; }
    VaskButton* saveButton() const { return saveButton_; }
    QAbstractButton* manualSwitch() const { return manualSwitch_; }
    QAbstractButton* backButton() const { return backButton_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    QAbstractButton* pasteLinkButton() const { return pasteLink_; }
    QAbstractButton* pasteContentButton() const { return pasteContent_; }
    QLabel* fillTitle() const { return fillTitle_; }

    void pasteLink();
    void pasteContent();
    void saveLink();
    void setManual(bool manual);

private:
    QWidget* buildBody();
    QWidget* buildHeader();
    QWidget* buildLinkPage();
    QWidget* buildManualPage();
    QWidget* buildFillPage();
    QWidget* fieldFrame(QWidget* field, int radius);
    QAbstractButton* textButton(const QString& label);
    void applyMode();
    void refreshButtons();
    void setSaving(bool saving);
    void autoFillFromClipboard();
    void showFillArticle(const std::optional<Article>& article);
    void toast(const QString& text) const;

    static QCoro::Task<> loadFillArticle(QPointer<AddArticleSheet> sheet, ArticleRepository& repository,
                                         QString id);
    static QCoro::Task<> saveManual(QPointer<AddArticleSheet> sheet, AddArticleSheetServices services,
                                    QString title, QString content, std::function<void()> onSaved);
    static QCoro::Task<> fill(QPointer<AddArticleSheet> sheet, AddArticleSheetServices services, QString id,
                              QString content, std::function<void()> onSaved);

    AddArticleSheetServices services_;
    AddArticleSheetOptions options_;
    bool manual_ = false;
    bool saving_ = false;
    QPointer<QWidget> window_;

    QLabel* titleLabel_ = nullptr;
    QAbstractButton* backButton_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
    QWidget* linkPage_ = nullptr;
    QWidget* manualPage_ = nullptr;
    QWidget* fillPage_ = nullptr;
    QLineEdit* linkField_ = nullptr;
    QAbstractButton* clearLink_ = nullptr;
    QAbstractButton* pasteLink_ = nullptr;
    QLabel* error_ = nullptr;
    QAbstractButton* manualSwitch_ = nullptr;
    QLineEdit* titleField_ = nullptr;
    QAbstractButton* clearTitle_ = nullptr;
    QPlainTextEdit* contentField_ = nullptr;
    QAbstractButton* clearContent_ = nullptr;
    QAbstractButton* pasteContent_ = nullptr;
    QLabel* fillTitle_ = nullptr;
    VaskButton* saveButton_ = nullptr;
};
