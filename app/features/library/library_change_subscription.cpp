#include "app/features/library/library_change_subscription.h"

LibraryChangeSubscription::LibraryChangeSubscription(LibraryStore& store,
                                                     LibraryStore::ChangeListener listener)
    : store_(store)
    , id_(store.addChangeListener(std::move(listener)))
{}

LibraryChangeSubscription::~LibraryChangeSubscription()
{
    store_.removeChangeListener(id_);
}
