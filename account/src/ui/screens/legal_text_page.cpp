/*
 * Shows the user agreement or the privacy policy from a local file, with the web page as the
 * fallback. openLegalText() makes the choice and reads the file; LegalTextPage just displays the
 * text and address it is given. One LegalText value selects the file, address, title and object
 * name.
 */
#include "account/src/ui/screens/legal_text_page.h"

#include "account/src/config/tovani_account_config.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/browser/tovani_browser.h"
#include "account/src/ui/screens/account_page_bar.h"
#include "account/src/ui/tovani_page_stack.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kLegalTag = u"LegalTextPage"_s;

QString fileOf(const TovaniAccountConfig& config, LegalText which)
{
    return which == LegalText::agreement ? config.agreementTextFile : config.privacyTextFile;
}

QString urlOf(const TovaniAccountConfig& config, LegalText which)
{
    return which == LegalText::agreement ? config.agreementUrl() : config.privacyUrl();
}

// An empty result covers no configured path, a file that cannot be opened and an empty file. The
// caller treats them alike; a failed open is also logged.
QString readText(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        UnifiedLog::warn(kLegalTag, u"legal text not readable: "_s + path + u": "_s + file.errorString());
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

LegalTextPage::LegalTextPage(LegalText which, QString text, const QString& url, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
{
    setObjectName(which == LegalText::agreement ? u"legalAgreementPage"_s : u"legalPrivacyPage"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AccountPageBar(title(which), this));

    auto* scroll = new QScrollArea;
    // Makes the content follow the viewport's width, so the label wraps there; with the horizontal
    // bar off, wider text would be cut. Content stops growing at 720 px to keep lines readable.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    content->setMaximumWidth(720);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(16);

    body_ = new QLabel;
    body_->setObjectName(u"legalText"_s);
    body_->setTextFormat(Qt::MarkdownText);
    body_->setWordWrap(true);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Uses the member, because the parameter `text` was moved from in the initialiser list.
    body_->setText(text_);
    column->addWidget(body_);

    if (!url.isEmpty()) {
        link_ = new QLabel;
        link_->setObjectName(u"legalWebLink"_s);
        link_->setWordWrap(true);
        link_->setTextFormat(Qt::RichText);
        // Escaped for both places, since an `&` in a query string could otherwise be read as the
        // start of an HTML entity.
        link_->setText(u"网页版：<a href=\"%1\">%2</a>"_s.arg(url.toHtmlEscaped(), url.toHtmlEscaped()));
        // With external links on, QLabel would open the address itself and not emit linkActivated.
        link_->setOpenExternalLinks(false);
        connect(link_, &QLabel::linkActivated, this,
                [this, which](const QString& href) { TovaniBrowser::open(this, href, title(which)); });
        column->addWidget(link_);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
}

QString LegalTextPage::title(LegalText which)
{
    return which == LegalText::agreement ? u"用户协议"_s : u"隐私政策"_s;
}

// The text is read before a page is created, so an unreadable file leads to the browser and not to
// an empty page. Without a host the file is not read at all.
void openLegalText(QWidget* context, const TovaniAccountConfig& config, LegalText which)
{
    if (TovaniPageHost::of(context) != nullptr) {
        QString text = readText(fileOf(config, which));
        if (!text.isEmpty()) {
            TovaniPageHost::open(context, new LegalTextPage(which, std::move(text), urlOf(config, which)));
            return;
        }
    }
    TovaniBrowser::open(context, urlOf(config, which), LegalTextPage::title(which));
}
