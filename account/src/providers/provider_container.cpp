/*
 * Keeps the made values in a list searched by provider address, and throws when a provider is read
 * again while its own value is still being made.
 */
#include "account/src/providers/provider_container.h"

#include <string>

ProviderContainer::~ProviderContainer()
{
    // A vector's own destructor promises no element order, so the newest entry is popped
    // explicitly.
    while (!entries_.empty())
        entries_.pop_back();
}

void* ProviderContainer::find(const ProviderBase& provider) const
{
    for (const Entry& entry : entries_) {
        if (entry.provider == &provider)
            return entry.value.get();
    }
    return nullptr;
}

void ProviderContainer::store(const ProviderBase& provider, std::shared_ptr<void> value)
{
    entries_.push_back(Entry{&provider, std::move(value)});
}

void ProviderContainer::beginCreating(const ProviderBase& provider)
{
    if (creating_.contains(&provider))
        throw std::logic_error(std::string("provider depends on itself: ") + provider.name());
    creating_.insert(&provider);
}

void ProviderContainer::endCreating(const ProviderBase& provider)
{
    creating_.remove(&provider);
}
