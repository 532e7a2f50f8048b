/*
 * Turns the exception that stopped the library from opening into a page of explanation. The
 * constructor builds the page once from causeText, adviceText and the folder path, each of which
 * finds out the kind of failure by rethrowing the stored exception. A data folder in use gets its
 * own cause and advice, while other failures differ in the cause alone. The labels are also
 * collected in a list, from which shownText reads back what the page says.
 */
#include "app/ui/library_error_view.h"

#include "app/core/database/database_error.h"
#include "app/core/platform/data_folder_lock.h"
#include "app/core/theme/app_theme.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kColumnWidth = 560;

QFont textFont(int pixelSize, bool bold)
{
    QFont font = AppTheme::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The label has no parent until addWidget gives it to the widget that the layout sits on.
QLabel* addLabel(QVBoxLayout* layout, const QString& text, int pixelSize, bool bold, bool muted)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(textFont(pixelSize, bold));
    if (muted)
        AppTheme::setRole(label, WidgetRole::muted);
    layout->addWidget(label);
    return label;
}

// The folder another Lumora holds, when that is why the library did not open.
std::optional<QString> heldFolder(const std::exception_ptr& error)
{
    // An exception_ptr cannot be examined directly, so it is thrown again and sorted by the
    // handlers. A null pointer throws nothing and ends in nullopt.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const DataFolderInUse& inUse) {
        return inUse.folder();
    } catch (...) {
        // Any other failure: the folder comes from the opened path.
    }
    return std::nullopt;
}

} // namespace

LibraryErrorView::LibraryErrorView(const QString& folder, std::exception_ptr error, QWidget* parent)
    : QWidget(parent)
{
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    AppTheme::setRole(this, WidgetRole::page);

    auto* column = new QWidget(this);
    column->setFixedWidth(kColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    labels_ << addLabel(layout, u"文章库无法打开"_s, 22, true, false);
    layout->addSpacing(4);
    labels_ << addLabel(layout, causeText(error), 14, false, false);
    // The given folder takes precedence, and the one from the exception steps in when it is empty.
    // With neither, both the caption and the field are left out, and folderField_ stays unset.
    if (!folder.isEmpty() || heldFolder(error)) {
        labels_ << addLabel(layout, u"文章库所在的文件夹："_s, 14, false, false);
        // The user has to find this folder in the file manager: a field the path can be copied from,
        // however long it is.
        folderField_ =
            new QLineEdit(QDir::toNativeSeparators(folder.isEmpty() ? *heldFolder(error) : folder), column);
        folderField_->setReadOnly(true);
        folderField_->setFont(textFont(13, false));
        // A path longer than the field is then shown from its start, not from its end.
        folderField_->setCursorPosition(0);
        layout->addWidget(folderField_);
    }
    labels_ << addLabel(layout, u"Lumora 没有改动这个文件，里面的内容保持原样。"_s, 14, false, true);
    labels_ << addLabel(layout, adviceText(error), 14, false, true);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    // The stretches of 1 above and 2 below put the column over the middle: of 300 px to spare, 100
    // go above and 200 below.
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);
}

QString LibraryErrorView::adviceText(std::exception_ptr error)
{
    if (heldFolder(error))
        return u"同一个文章库同一时间只能由一个 Lumora 打开。请先关闭正在使用它的 "
               u"Lumora（它也可能运行在另一个"
               u"登录会话或另一个用户下），再重新打开 Lumora。"_s;
    return u"可以这样做：先退出 Lumora，把这个文件夹整个复制一份留作备份；然后把其中的 content.sqlite "
           u"移到别处（不要删除），再打开 Lumora，会建立一个新的空文章库，之前导出的备份可以再导入进来。"_s;
}

QString LibraryErrorView::causeText(std::exception_ptr error)
{
    // Handlers are tried from top to bottom, so a SchemaUpgradeError gets its own text even where
    // it is also a DatabaseError. A null error passes them all and gets the general text at the
    // end.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const DataFolderInUse& inUse) {
        // Without a usable process number the text names neither process nor computer.
        if (inUse.pid() <= 0)
            return u"文章库正由另一个 Lumora 使用。"_s;
        // Both values go into one arg call, which replaces the markers in a single pass. In
        // chained calls, a host name containing %1 or %2 could be taken for a marker.
        return u"文章库正由另一个 Lumora 使用（进程 %1，电脑 %2）。"_s.arg(QString::number(inUse.pid()),
                                                                           inUse.hostName());
    } catch (const SchemaUpgradeError&) {
        return u"文章库文件 content.sqlite 无法升级到这个版本的 Lumora 所用的格式。"_s;
    } catch (const DatabaseError& e) {
        switch (e.kind()) {
        case DatabaseError::Kind::Corrupt:
            return u"文章库文件 content.sqlite 已损坏或不完整，也可能它不是 Lumora 的文章库。"_s;
        case DatabaseError::Kind::CannotOpen:
        case DatabaseError::Kind::IoError:
        case DatabaseError::Kind::ReadOnly:
            return u"文章库文件 content.sqlite 无法打开或读写：可能是权限不足，或者同名的不是一个普通文件。"_s;
        case DatabaseError::Kind::Busy:
        case DatabaseError::Kind::Locked:
            return u"文章库文件 content.sqlite 正被另一个程序占用。"_s;
        case DatabaseError::Kind::Full:
            return u"磁盘空间不足，文章库文件 content.sqlite 无法打开。"_s;
        // Kinds without a text of their own leave the switch and reach the general text after the
        // handlers.
        default:
            break;
        }
    } catch (...) {
        // Any other failure gets the general text; the opening has logged it.
    }
    return u"读取文章库文件 content.sqlite 时出错。"_s;
}

QString LibraryErrorView::shownText() const
{
    // The path comes last here, although on the page it stands right under its caption. With a
    // folder that makes five label texts and then the path.
    QStringList texts;
    for (const QLabel* label : labels_)
        texts << label->text();
    if (folderField_)
        texts << folderField_->text();
    return texts.join(u'\n');
}
