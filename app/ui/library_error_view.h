#pragma once

#include <QString>
#include <QWidget>
#include <exception>

class QLabel;
class QLineEdit;

// Shown in place of the app shell when the library's database file cannot be opened or upgraded:
// says what is wrong, where the library folder is, that the file was left as it was, and what the
// user can do. It has no actions of its own: the file must stay untouched until the user acts.
class LibraryErrorView : public QWidget {
    Q_OBJECT
public:
    // `folder` is the library folder (empty when it could not be resolved); `error` what the
    // opening threw.
    LibraryErrorView(const QString& folder, std::exception_ptr error, QWidget* parent = nullptr);

    // The sentence that says what went wrong, chosen by the kind of failure.
    static QString causeText(std::exception_ptr error);
    // What the user can do about it.
    static QString adviceText(std::exception_ptr error);

    // Every text shown, joined by line breaks (for tests and accessibility).
    QString shownText() const;

private:
    QList<QLabel*> labels_;
    QLineEdit* folderField_ = nullptr;
};
