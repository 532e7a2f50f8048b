/*
 * Runs modal Qt file dialogs that share one remembered start folder for the life of the process.
 * Each picker builds its dialog on the stack, calls prepare for the folder and size, then pick,
 * which blocks until the dialog closes and feeds the first chosen path to remember. The next
 * startFolder call reads that folder back. The folder is a plain static without a lock, so these
 * calls belong on the GUI thread.
 */
#include "account/src/utils/file_pickers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QWidget>

namespace file_pickers {
namespace {

constexpr QSize kRoomy(900, 600);

// The last folder picked from, for this run.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

// The first path stands for the whole selection; a cancelled dialog leaves the remembered folder
// as it was.
QStringList pick(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty())
        remember(chosen.first());
    return chosen;
}

} // namespace

QString startFolder()
{
    // The folder may have been deleted since the last pick, so its existence is tested on every
    // call.
    const QString& last = lastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void remember(const QString& picked)
{
    const QFileInfo info(picked);
    // Picking /home/u/a.txt stores /home/u, while picking the folder /home/u stores /home/u
    // itself. A save target that does not exist yet counts as a file, so its parent is stored.
    lastFolder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

QSize sizeFor(const QWidget* parent)
{
    const QWidget* window = parent ? parent->window() : nullptr;
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        return kRoomy;
    // Each side is capped on its own: a 1920x600 work area leaves 1728x540, so the dialog opens at
    // 900x540.
    const QSize room = screen->availableSize() * 0.9;
    return kRoomy.boundedTo(room);
}

void prepare(QFileDialog& dialog, const QWidget* parent)
{
    // A folder asked for that is not there would show its nearest parent or the working folder.
    dialog.setDirectory(startFolder());
    dialog.resize(sizeFor(parent));
    // The name column takes what the others leave, so long names are not cut to a few letters.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        details->header()->resizeSection(0, dialog.width() / 2);
}

QString openFile(QWidget* parent, const QString& title, const QString& filter)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    prepare(dialog, parent);
    const QStringList chosen = pick(dialog);
    return chosen.isEmpty() ? QString() : chosen.first();
}

QStringList openFiles(QWidget* parent, const QString& title, const QString& filter)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    prepare(dialog, parent);
    return pick(dialog);
}

QString existingFolder(QWidget* parent, const QString& title)
{
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    prepare(dialog, parent);
    const QStringList chosen = pick(dialog);
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString saveFile(QWidget* parent, const QString& title, const QString& suggestedName)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    prepare(dialog, parent);
    // Comes after prepare, which has then settled the folder the suggested name belongs to.
    dialog.selectFile(suggestedName);
    const QStringList chosen = pick(dialog);
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace file_pickers
