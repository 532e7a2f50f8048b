/*
 * Builds a sheet as one column: an optional header, the caller's body inside an inset, and an
 * optional actions bar. All of it happens once in the constructor, so other content means another
 * VaskSheet. The scope goes by reference to the body builder, the actions bar and the close
 * button's handler, so it must stay alive as long as the sheet can be clicked.
 */
#include "account/src/ui/vask_sheet.h"

#include "account/src/ui/vask_actions_bar.h"
#include "account/src/ui/vask_body_scroll.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_text.h"

#include <QBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

VaskSheet::VaskSheet(VaskSheetScope& scope, VaskSheetContent content, const VaskBodyBuilder& body,
                     const VaskStyle& style, QWidget* parent)
    : QWidget(parent)
{
    // The caller's body inherits the sheet's type and colours.
    setFont(style.body());
    setPalette(style.palette(palette()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A title or subtitle that is set but empty still counts and gives a header.
    const bool hasHeader = content.title || content.subtitle;
    if (hasHeader)
        column->addWidget(makeHeader(scope, content, style));

    // A missing builder and a builder that returns null both end in an empty widget, so body() is
    // not null after construction.
    body_ = body ? body(scope) : nullptr;
    if (body_ == nullptr)
        body_ = new QWidget();
    const bool hasActions = !content.actions.isEmpty();
    auto* inset = new QWidget(this);
    auto* insetLayout = new QVBoxLayout(inset);
    // The header ends with a bottom margin of 12, so the body adds no top margin under it and
    // takes 16 only when it comes first. Above an actions bar the bottom margin shrinks from 20 to
    // 4.
    insetLayout->setContentsMargins(20, hasHeader ? 0 : 16, 20, hasActions ? 4 : 20);
    insetLayout->setSpacing(0);
    insetLayout->addWidget(body_);
    // Only the inset goes into the scroll area; the header and the actions bar stay outside it and
    // remain in view.
    if (content.contentScrolls) {
        auto* scroll = new VaskBodyScroll(inset, this);
        column->addWidget(scroll, 1);
    } else {
        column->addWidget(inset, 1);
    }

    if (hasActions) {
        actions_ = new VaskActionsBar(scope, content.actions, style, this);
        column->addWidget(actions_);
    }
}

QWidget* VaskSheet::makeHeader(VaskSheetScope& scope, const VaskSheetContent& content, const VaskStyle& style)
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 16, 8, 12);
    row->setSpacing(0);

    if (!content.titleIcon.isNull()) {
        auto* icon = new QLabel(header);
        icon->setFixedSize(24, 24);
        icon->setPixmap(vaskTintedIcon(content.titleIcon, style.primary, 24, devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addSpacing(10);
    }

    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    if (content.title) {
        title_ =
            new VaskText(*content.title, style.titleLarge(), style.onSurface, content.titleMaxLines, header);
        title_->setObjectName(u"vaskTitle"_s);
        texts->addWidget(title_);
    }
    if (content.subtitle) {
        if (title_)
            texts->addSpacing(2);
        // The 0 lifts the line limit, so a long subtitle wraps in full where the title is cut.
        subtitle_ = new VaskText(*content.subtitle, style.bodySmall(), style.onSurfaceVariant, 0, header);
        subtitle_->setObjectName(u"vaskSubtitle"_s);
        texts->addWidget(subtitle_);
    }
    row->addLayout(texts, 1);

    if (content.showClose && content.title) {
        close_ = new VaskCloseButton(style.onSurfaceVariant, header);
        close_->setToolTip(u"关闭"_s);
        connect(close_, &QAbstractButton::clicked, this, [&scope] { scope.close(); });
        row->addSpacing(4);
        row->addWidget(close_, 0, Qt::AlignTop);
    }
    return header;
}
