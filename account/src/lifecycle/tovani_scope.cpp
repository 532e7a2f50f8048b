/*
 * Fills itself with the root widget and finds a container by climbing the parent chain from a
 * given widget. The first scope met answers, so an inner scope hides an outer one.
 */
#include "account/src/lifecycle/tovani_scope.h"

#include <QVBoxLayout>

TovaniScope::TovaniScope(ProviderContainer& container, QWidget* root, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , root_(root)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (root_)
        layout->addWidget(root_);
}

ProviderContainer* TovaniScope::containerOf(const QWidget* widget)
{
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (const auto* scope = qobject_cast<const TovaniScope*>(at))
            return &scope->container();
    }
    return nullptr;
}
