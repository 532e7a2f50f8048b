#include "account/src/ui/avatar/avatar_image_picker.h"

#include "account/src/ui/modal_answer.h"
#include "account/src/utils/file_pickers.h"

#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

QString imageNameFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(u"*."_s + QString::fromLatin1(format));
    return u"图片 ("_s + patterns.join(u' ') + u')';
}

} // namespace

QCoro::Task<std::optional<QString>> pickAvatarImageFile(QWidget* context)
{
    auto* dialog = new QFileDialog(context != nullptr ? context->window() : nullptr, u"选择图片"_s,
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(imageNameFilter());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    file_pickers::prepare(*dialog, context);
    // A chosen file is announced before the dialog finishes; finishing otherwise answers nothing.
    const ModalAnswer<QString> answer(dialog);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& file) {
        file_pickers::remember(file);
        answer.give(file);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer] { answer.giveNothing(); });
    dialog->open();
    std::optional<QString> picked = co_await answer.wait();
    if (picked && picked->isEmpty())
        picked.reset();
    co_return picked;
}
