#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;
class QPushButton;

// What the dialog is opened with.
struct DesktopCollectionEditTexts {
    QString title;
    QString confirmLabel;
    QString name;
    QString description;
    std::optional<QString> nameHint;

    // "新建合集" with empty fields, and "重命名合集" with the collection's texts.
    static DesktopCollectionEditTexts forCreate();
    static DesktopCollectionEditTexts forRename(const QString& name, const QString& description);
};

// The dialog's answer, both texts trimmed.
struct DesktopCollectionEdit {
    QString name;
    QString description;
};

// The one dialog for a collection's name and description on the desktop. The confirm button and
// Enter in the name field submit only while the trimmed name is not empty.
class DesktopCollectionEditDialog : public QDialog {
    Q_OBJECT

public:
    DesktopCollectionEditDialog(const DesktopCollectionEditTexts& texts, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* descriptionField() const { return description_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Set once submitted.
    const std::optional<DesktopCollectionEdit>& edit() const { return edit_; }

    void submit();

private:
    QLineEdit* name_ = nullptr;
    QLineEdit* description_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::optional<DesktopCollectionEdit> edit_;
};

// Opens the dialog over the window of `context`; nothing when it is cancelled or dismissed.
[[nodiscard]] QCoro::Task<std::optional<DesktopCollectionEdit>>
askCollectionEdit(QWidget* context, DesktopCollectionEditTexts texts);
