#pragma once

#include <QWidget>

struct TovaniAccountConfig;
class QLabel;

enum class LegalText { agreement, privacy };

// The user agreement or the privacy policy as the app carries it, in a page of the place's page
// stack, with the web address of the current version under it as a link.
class LegalTextPage : public QWidget {
    Q_OBJECT

public:
    // `text` in Markdown; `url` the web page, left out when empty.
    LegalTextPage(LegalText which, QString text, const QString& url, QWidget* parent = nullptr);

    // "用户协议" or "隐私政策".
    static QString title(LegalText which);
    const QString& text() const { return text_; }
    QLabel* body() const { return body_; }
    QLabel* link() const { return link_; }

private:
    QString text_;
    QLabel* body_ = nullptr;
    QLabel* link_ = nullptr;
};

// Shows the text from `context`: as a page of its page host when the app carries the text (and it
// can be read) and `context` stands on a host, else the web page in the browser.
void openLegalText(QWidget* context, const TovaniAccountConfig& config, LegalText which);
