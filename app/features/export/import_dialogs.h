#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The platform's pickers that the import and backup screens open, behind one interface so tests
// answer them with folders of their own.
class ImportDialogs {
public:
    virtual ~ImportDialogs() = default;
    // Any number of files of any type; empty when the user cancels.
    virtual QStringList chooseFiles(QWidget* parent) = 0;
    // One folder; empty when the user cancels.
    virtual QString chooseDirectory(QWidget* parent) = 0;
};

// Qt's file dialogs, opening in the documents folder.
class QtImportDialogs final : public ImportDialogs {
public:
    QStringList chooseFiles(QWidget* parent) override;
    QString chooseDirectory(QWidget* parent) override;
};
