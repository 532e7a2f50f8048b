/*
 * Shares text through the clipboard, and files through a save dialog plus a background copy.
 * ShareService reaches the desktop through the ShareDesktop interface; QtShareDesktop connects
 * that to the real clipboard, file_pickers and the file manager. shareFile checks the source, asks
 * for a target, awaits copyInBackground and then shows the folder, so the copying does not block
 * the UI thread.
 */
#include "account/src/utils/share_service.h"

#include "account/src/utils/file_pickers.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Copies `source` over `target` on the thread pool; the future carries whether it worked.
QFuture<bool> copyInBackground(const QString& source, const QString& target)
{
    // Shared because QPromise can only be moved, while the pool's task has to keep it alive after
    // this function returns, up to finish.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    QThreadPool::globalInstance()->start([promise, source, target] {
        // The dialog has asked before replacing a file.
        if (QFile::exists(target))
            QFile::remove(target);
        // QFile::copy refuses to overwrite, which is why an existing target is removed first. A
        // failed copy travels as a false result, not as an exception.
        promise->addResult(QFile::copy(source, target));
        promise->finish();
    });
    return future;
}

} // namespace

void QtShareDesktop::copyText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

std::optional<QString> QtShareDesktop::chooseSavePath(const QString& suggestedName, QWidget* parent)
{
    const QString chosen = file_pickers::saveFile(parent, u"保存到…"_s, suggestedName);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

void QtShareDesktop::showFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

ShareService::ShareService(ShareDesktop& desktop)
    : desktop_(desktop)
{}

void ShareService::setToastHandler(ToastHandler toast)
{
    toast_ = std::move(toast);
}

QCoro::Task<> ShareService::shareText(QString text, QString)
{
    desktop_.copyText(text);
    if (toast_)
        toast_(kCopiedToast);
    co_return;
}

QCoro::Task<std::optional<QString>> ShareService::shareFile(QString path, QWidget* parent)
{
    const QFileInfo source(path);
    if (!source.isFile())
        throw std::runtime_error("nothing to share at " + path.toStdString());
    const std::optional<QString> target = desktop_.chooseSavePath(source.fileName(), parent);
    if (!target)
        co_return std::nullopt;
    // Saving onto the source itself skips the copy, which would otherwise remove the very file it
    // was about to read.
    if (QFileInfo(*target).absoluteFilePath() != source.absoluteFilePath()) {
        const QString from = source.absoluteFilePath();
        const bool copied = co_await copyInBackground(from, *target);
        if (!copied)
            throw std::runtime_error("cannot write " + target->toStdString());
    }
    desktop_.showFolder(QFileInfo(*target).absolutePath());
    co_return target;
}
