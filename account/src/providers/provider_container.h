#pragma once

#include <QSet>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class ProviderContainer;

// The name under which a provider is known; providers are compared by identity.
class ProviderBase {
public:
    explicit ProviderBase(const char* name)
        : name_(name)
    {}
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const char* name() const { return name_; }

private:
    const char* name_;
};

// How to make one shared value of type T from the other values of a container.
template <typename T>
class Provider : public ProviderBase {
public:
    using Create = std::function<std::shared_ptr<T>(ProviderContainer&)>;

    Provider(const char* name, Create create)
        : ProviderBase(name)
        , create_(std::move(create))
    {}

    std::shared_ptr<T> create(ProviderContainer& container) const { return create_(container); }

private:
    Create create_;
};

// The state container of the process: each provider's value is made on first read, from the
// values it reads in turn, and lives as long as the container. Values go in the reverse order of
// their making, so a value never outlives what it was made from.
class ProviderContainer {
public:
    ProviderContainer() = default;
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    template <typename T>
    T& read(const Provider<T>& provider)
    {
        if (void* existing = find(provider))
            return *static_cast<T*>(existing);
        beginCreating(provider);
        std::shared_ptr<T> value;
        try {
            value = provider.create(*this);
        } catch (...) {
            endCreating(provider);
            throw;
        }
        endCreating(provider);
        T& result = *value;
        store(provider, std::move(value));
        return result;
    }

    // Puts `value` in place of what the provider would make. Only before the provider is read.
    template <typename T>
    void override(const Provider<T>& provider, std::shared_ptr<T> value)
    {
        if (find(provider))
            throw std::logic_error(std::string("provider already read: ") + provider.name());
        store(provider, std::move(value));
    }

    // A value the container does not own (a process-wide instance).
    template <typename T>
    static std::shared_ptr<T> unowned(T& value)
    {
        return std::shared_ptr<T>(std::shared_ptr<T>(), &value);
    }

private:
    struct Entry {
        const ProviderBase* provider;
        std::shared_ptr<void> value;
    };

    void* find(const ProviderBase& provider) const;
    void store(const ProviderBase& provider, std::shared_ptr<void> value);
    void beginCreating(const ProviderBase& provider);
    void endCreating(const ProviderBase& provider);

    std::vector<Entry> entries_;
    QSet<const ProviderBase*> creating_;
};
