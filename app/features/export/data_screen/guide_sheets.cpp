/*
 * Explains the full backup and the restore in a sheet before either starts, and reports only
 * whether the user went ahead; no backup file is read or written here. Each public function fills
 * a list of blocks and passes it with its texts to showGuideSheet, which draws them in one box
 * through guideBlock and waits for the answer. Theme colours are read before the sheet opens, so
 * its body keeps the colours it was built with.
 */
#include "app/features/export/data_screen/guide_sheets.h"

#include "account/src/ui/show_vask_sheet.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/export/data_screen/data_screen_style.h"
#include "app/ui/line_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

struct GuideBlockData {
    LineIcon icon;
    QColor color;
    QString title;
    QString body;
};

// The icon is pinned to the top and the texts take the remaining width, so a body that wraps to
// several lines does not pull the icon down from its title.
QWidget* guideBlock(const GuideBlockData& block, const PaperThemeData& colors)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = new QLabel;
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(lineIconPixmap(block.icon, block.color, 18));
    // The square behind the icon is the icon's own colour at 12 percent opacity. HexArgb is needed
    // below because QColor::name() without it drops the alpha, and a solid square would swallow
    // the icon.
    QColor tint = block.color;
    tint.setAlphaF(0.12);
    icon->setStyleSheet(u"background:%1; border-radius:8px;"_s.arg(tint.name(QColor::HexArgb)));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(block.title);
    title->setFont(AppTheme::font(13, QFont::DemiBold));
    title->setStyleSheet(u"color:%1;"_s.arg(colors.text.name()));
    // Rich text, since a QLabel has no line-height setting of its own; the body is escaped first
    // so that an ampersand or angle bracket in it shows as written instead of being read as
    // markup.
    auto* body = new QLabel(u"<div style=\"line-height:160%\">%1</div>"_s.arg(block.body.toHtmlEscaped()));
    body->setWordWrap(true);
    body->setFont(AppTheme::font(12.5));
    body->setStyleSheet(u"color:%1;"_s.arg(colors.muted.name()));
    texts->addWidget(title);
    texts->addWidget(body);
    layout->addLayout(texts, 1);
    return row;
}

// One rounded, bordered box of blocks with dividers between them, and the footnote below.
QCoro::Task<bool> showGuideSheet(QWidget* context, PaperThemeController& theme, QString actionLabel,
                                 QList<GuideBlockData> blocks, QString subtitle, QString title,
                                 std::optional<QString> footnote)
{
    const PaperThemeData colors = paperThemeData(theme.current());
    // Captured by value, so the builder relies on nothing in this coroutine's frame whenever the
    // sheet calls it.
    VaskBodyBuilder body = [blocks, footnote, colors](VaskSheetScope&) -> QWidget* {
        auto* root = new QWidget;
        auto* column = new QVBoxLayout(root);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* box = dataScreenBox(colors);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(16, 16, 16, 16);
        inside->setSpacing(16);
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            // Dividers go between blocks only: two blocks get one, a single block none.
            if (i > 0)
                inside->addWidget(dataScreenDivider(colors));
            inside->addWidget(guideBlock(blocks[i], colors));
        }
        column->addWidget(box);
        if (footnote) {
            auto* note = new QLabel(*footnote);
            note->setObjectName(u"guideFootnote"_s);
            note->setWordWrap(true);
            note->setFont(AppTheme::font(11.5));
            note->setStyleSheet(u"color:%1;"_s.arg(colors.muted.name()));
            column->addWidget(note);
        }
        return root;
    };
    VaskSheetOptions options{
        .title = std::move(title),
        .subtitle = std::move(subtitle),
        .actions = {VaskAction::closing(std::move(actionLabel), VaskActionStyle::Primary, true)}};
    QCoro::Task<std::optional<bool>> asking =
        showVaskSheet<bool>(context, std::move(body), std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    // Only the action closes the sheet with a value; an empty answer counts as a refusal.
    co_return answer.value_or(false);
}

} // namespace

QCoro::Task<bool> showImportGuideSheet(QWidget* context, PaperThemeController& theme, bool backupConfigured)
{
    const QColor accent = paperThemeData(theme.current()).accent;
    QList<GuideBlockData> blocks{
        {LineIcon::Folder, accent, u"备份文件从哪来"_s,
         u"本机「全库备份」或「数据文件」生成的 .zip / .json 文件；换电脑时先在旧电脑上「全库备份」，再通过网盘、U 盘或微信把文件传到这台电脑。"_s},
        {LineIcon::CloudDone, kDataScreenGreen, u"放心导入"_s,
         u"选好后先看预览：新增、合并、跳过各多少，确认了才写入；恢复只合并不删除，本机较新的内容都会保留。"_s}};
    std::optional<QString> footnote;
    if (backupConfigured)
        footnote = u"已开启自动备份？在「自动备份」页可直接从快照恢复。"_s;
    // Not a coroutine itself: it hands back showGuideSheet's task, whose frame owns the texts
    // because they are taken by value. The locals here may therefore end before the sheet does.
    return showGuideSheet(context, theme, u"选择备份文件（.zip / .json）"_s, std::move(blocks),
                          u"从备份文件把文章、划线与想法搬回这台电脑"_s, u"导入恢复"_s, std::move(footnote));
}

QCoro::Task<bool> showFullBackupGuideSheet(QWidget* context, PaperThemeController& theme,
                                           std::optional<QString> sizeText)
{
    const QColor accent = paperThemeData(theme.current()).accent;
    // The closing full stop is added last so both forms end properly: a size of "3.20 MB" gives
    // "…，约 3.20 MB。", and no size gives the plain sentence.
    QString contents = u"全部文章正文、配图、划线、想法与 AI 释义对话"_s;
    if (sizeText)
        contents += u"，约 "_s + *sizeText;
    contents += u"。"_s;
    QList<GuideBlockData> blocks{
        {LineIcon::Download, accent, u"包里有什么"_s, contents},
        {LineIcon::Link, kDataScreenBlue, u"打包后怎么走"_s,
         u"打包完成后选一个保存位置——电脑上的文件夹、U 盘或网盘同步目录都行。换新电脑时把它传过去，在「导入恢复」里打开即可整库搬回。"_s}};
    return showGuideSheet(context, theme, u"开始打包"_s, std::move(blocks),
                          u"生成一个 ZIP 归档包，收好全部家当"_s, u"整库备份"_s, std::nullopt);
}
