#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "app/core/theme/app_theme.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class VaskButton;

// What the edit form returns: the name trimmed, the description as typed (the repository trims it).
struct CollectionEditResult {
    QString description;
    QString name;

    bool operator==(const CollectionEditResult&) const = default;
};

// The form in which a collection's name and description are entered, on create and on edit. It
// only collects the two texts; the caller writes them.
class CollectionEditSheetBody : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDescriptionMax = 100;

    CollectionEditSheetBody(const QString& name, const QString& description, bool focusDescription,
                            const VaskStyle& style, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QLabel* counter() const { return counter_; }
    VaskButton* saveButton() const { return save_; }

    // Emits `submitted` unless the trimmed name is empty.
    void submit();

Q_SIGNALS:
    void submitted(const CollectionEditResult& result);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onDescriptionChanged();

    bool focusDescription_;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QLabel* counter_ = nullptr;
    VaskButton* save_ = nullptr;
};

// Opens the form on a sheet titled `title` over `context`'s window; nothing when it is closed
// without saving.
[[nodiscard]] QCoro::Task<std::optional<CollectionEditResult>>
showCollectionEditSheet(QWidget* context, QString title, QString name, QString description,
                        bool focusDescription, std::optional<AppTheme> theme = std::nullopt);
