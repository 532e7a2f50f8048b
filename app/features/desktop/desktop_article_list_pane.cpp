/*
 * Holds the list pane's input, clock and search field in a private object, and passes what the
 * user types on through queryChanged.
 */
#include "app/features/desktop/desktop_article_list_pane.h"

#include "account/src/utils/clock.h"

#include <QLineEdit>
#include <QVBoxLayout>

class DesktopArticleListPane::Private {
public:
    explicit Private(Clock& clock)
        : clock(clock)
    {}

    // Held by reference, so the clock passed in must outlive the pane.
    Clock& clock;
    DesktopArticleListPaneInput input;
    QLineEdit* search = nullptr;
};

DesktopArticleListPane::DesktopArticleListPane(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , d_(std::make_unique<Private>(clock))
{
    auto* layout = new QVBoxLayout(this);
    d_->search = new QLineEdit(this);
    layout->addWidget(d_->search);
    // textEdited fires for the user's edits but not for setText(), so filling the field from code
    // does not report a new query.
    connect(d_->search, &QLineEdit::textEdited, this, &DesktopArticleListPane::queryChanged);
}

DesktopArticleListPane::DesktopArticleListPane(QWidget* parent)
    : DesktopArticleListPane(Clock::system(), parent)
{}

// Defined here because destroying the private object needs its complete type.
DesktopArticleListPane::~DesktopArticleListPane() = default;

void DesktopArticleListPane::setInput(DesktopArticleListPaneInput input)
{
    d_->input = std::move(input);
}

const DesktopArticleListPaneInput& DesktopArticleListPane::input() const
{
    return d_->input;
}

QLineEdit* DesktopArticleListPane::searchField() const
{
    return d_->search;
}

void DesktopArticleListPane::focusSearchField()
{
    d_->search->setFocus(Qt::ShortcutFocusReason);
}

QString DesktopArticleListPane::searchText() const
{
    return d_->search->text();
}
