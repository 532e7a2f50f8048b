/*
 * Asks one yes-or-no question in a sheet and turns the answer into a bool; the text is fixed up
 * front, and the sheet gets a builder for its body.
 */
#include "app/features/shell/phone/capture_fallback_sheet.h"

#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"

using namespace Qt::StringLiterals;

QCoro::Task<bool> showCaptureFallbackSheet(QWidget* context, Article article)
{
    const QString text = u"链接已存进手机，但正文还没抓到。可以用内置浏览器打开「"_s + article.title +
                         u"」——加载后自动转存；遇到登录页先登录，登录后自动继续。"_s;
    const VaskStyle style = VaskStyle::of(context);
    // Captures by value, so the builder does not depend on this function's locals.
    VaskBodyBuilder body = [text, style](VaskSheetScope&) -> QWidget* {
        return new VaskText(text, style.body(), style.onSurfaceVariant, 4);
    };
    VaskSheetOptions options;
    options.title = u"正文没抓到"_s;
    options.showClose = false;
    options.actions = {VaskAction::closing(u"用内置浏览器抓取"_s, VaskActionStyle::Primary, true),
                       VaskAction::closing(u"先不了"_s, VaskActionStyle::Secondary, false)};
    QCoro::Task<std::optional<bool>> asking =
        showVaskSheet<bool>(context, std::move(body), std::move(options));
    const std::optional<bool> chosen = co_await std::move(asking);
    // Closing without a button gives no value and counts as declining.
    co_return chosen.value_or(false);
}
