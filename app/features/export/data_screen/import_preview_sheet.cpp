/*
 * Shows what an analysed backup holds and what restoring it would change, then waits for the
 * user's decision. showImportPreviewSheet derives the button and subtitle from the preview, then
 * moves the preview into the body builder, where previewBody turns its counts into rows and notes.
 * Nothing is imported here: the caller gets a bool and starts the restore itself.
 */
#include "app/features/export/data_screen/import_preview_sheet.h"

#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_text.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/export/data_screen/data_screen_style.h"
#include "app/ui/line_icons.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

struct StatRowData {
    LineIcon icon;
    QString label;
    QString value;
    // Empty means the theme's normal text colour; a colour is set only to make a count stand out.
    std::optional<QColor> valueColor = std::nullopt;
};

QWidget* statRow(const StatRowData& data, const PaperThemeData& colors)
{
    auto* row = new QWidget;
    row->setObjectName(u"previewStat"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(lineIconPixmap(data.icon, colors.muted, 16));
    layout->addWidget(icon);
    auto* label = new QLabel(data.label);
    label->setFont(AppTheme::font(13));
    label->setStyleSheet(u"color:%1;"_s.arg(colors.text.name()));
    layout->addWidget(label, 1);
    auto* value = new QLabel(data.value);
    value->setObjectName(u"previewStatValue"_s);
    value->setFont(AppTheme::font(13, QFont::DemiBold));
    value->setStyleSheet(u"color:%1;"_s.arg(data.valueColor.value_or(colors.text).name()));
    layout->addWidget(value);
    return row;
}

// Wrapped to the sheet's width, every line shown.
VaskText* previewNote(const QString& text, const QColor& color)
{
    auto* note = new VaskText(text, AppTheme::font(11.5), color);
    note->setObjectName(u"previewNote"_s);
    return note;
}

QWidget* previewBody(const ImportPreview& preview, const PaperThemeData& colors)
{
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* box = dataScreenBox(colors);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(16, 10, 16, 10);
    inside->setSpacing(2);
    const auto add = [&](const StatRowData& data) {
        inside->addWidget(statRow(data, colors));
    };
    const auto count = [](qsizetype n, const QString& unit) -> QString {
        return QString::number(n) + u' ' + unit;
    };
    add({LineIcon::Article, u"文章"_s, count(preview.payloads.size(), u"篇"_s)});
    add({LineIcon::TitleText, u"划线"_s, count(preview.totalHighlights(), u"条"_s)});
    add({LineIcon::Lightbulb, u"想法与札记"_s, count(preview.totalNotes, u"条"_s)});
    // Conversations and images get a row only when the backup has some, while the three rows above
    // are shown even at zero.
    if (preview.totalAiThreads() > 0)
        add({LineIcon::Sparkles, u"AI 释义对话"_s, count(preview.totalAiThreads(), u"段"_s)});
    if (preview.totalImages > 0)
        add({LineIcon::Palette, u"本地图片"_s, count(preview.totalImages, u"张"_s)});
    // The divider separates what the backup contains from what a restore will do on this computer.
    inside->addSpacing(11);
    inside->addWidget(dataScreenDivider(colors));
    inside->addSpacing(12);
    add({LineIcon::Plus, u"将新增"_s, count(preview.willAdd(), u"篇"_s), colors.accent});
    const qsizetype merge = preview.willReplace();
    // Amber draws the eye to articles that already exist here and will be changed; at zero the
    // count keeps the normal text colour.
    add({LineIcon::Download, u"将合并（备份中有较新的内容）"_s, count(merge, u"篇"_s),
         merge > 0 ? std::optional(kDataScreenAmber) : std::nullopt});
    add({LineIcon::ChevronRight, u"跳过（本机已有全部内容）"_s, count(preview.willSkip(), u"篇"_s)});
    if (const qsizetype sameLink = preview.willJoinSameLink(); sameLink > 0)
        add({LineIcon::Article, u"与本机同一网页的文章合为一篇"_s, count(sameLink, u"篇"_s)});
    column->addWidget(box);
    if (!preview.isZip)
        column->addWidget(
            previewNote(u"此备份不含图片：本机已有的图片会保留，缺失的图片将回退在线加载"_s, colors.muted));
    // Joining a backup article with a local one of the same page is a merge too, so the note
    // appears even when the merge count alone is zero.
    if (merge > 0 || preview.willJoinSameLink() > 0)
        column->addWidget(previewNote(kMergeNote, kDataScreenAmber));
    if (!preview.warnings.isEmpty())
        column->addWidget(
            previewNote(u"有 "_s + QString::number(preview.warnings.size()) + u" 条数据无法解析将被跳过"_s,
                        colors.muted));
    return root;
}

} // namespace

// The extern declaration in the header gives this constant external linkage, which a const at
// namespace scope would not have by default. It is built during static initialisation, so other
// files' static initialisers must not read it.
const QString kMergeNote =
    u"恢复只合并、不删除：文章信息取较新的一方，划线、想法与札记逐条合并、各留较新的一版；"
    "本机在备份之后新增的内容都会保留。"_s;

QString ellipsizeMiddle(const QString& name)
{
    // A name of 40 characters is returned untouched, while one of 41 becomes 24 + 1 + 8 = 33.
    // Keeping the tail leaves an extension such as ".json" readable.
    if (name.size() <= 40)
        return name;
    return name.left(24) + u'…' + name.right(8);
}

QCoro::Task<bool> showImportPreviewSheet(QWidget* context, PaperThemeController& theme, ImportPreview preview)
{
    const PaperThemeData colors = paperThemeData(theme.current());
    // Skipped articles do not count: 3 to add, 2 to merge and 10 to skip offer "开始导入（5 篇）". At
    // zero the action has no handler and carries no true to close with, so the sheet cannot
    // confirm an empty restore.
    const qsizetype toWrite = preview.willAdd() + preview.willReplace();
    VaskAction action = toWrite >= 1
                            ? VaskAction::closing(u"开始导入（"_s + QString::number(toWrite) + u" 篇）"_s,
                                                  VaskActionStyle::Primary, true)
                            : VaskAction{u"没有需要导入的数据"_s, {}, VaskActionStyle::Primary};
    // Must be built before the next statement, which moves the preview into the body builder and
    // leaves this one without its file and format label.
    const QString subtitle =
        ellipsizeMiddle(QFileInfo(preview.file).fileName()) + u" · 备份格式 "_s + preview.formatLabel;
    VaskBodyBuilder body = [preview = std::move(preview), colors](VaskSheetScope&) {
        return previewBody(preview, colors);
    };
    VaskSheetOptions options{.title = u"导入恢复"_s, .subtitle = subtitle, .actions = {std::move(action)}};
    QCoro::Task<std::optional<bool>> asking =
        showVaskSheet<bool>(context, std::move(body), std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}
