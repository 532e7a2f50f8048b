/*
 * Pins down the rules of ProviderContainer: a value is made on first read and then shared, a
 * factory may read other providers through the container it receives, and values are dropped in
 * the reverse order of their making. The small providers below leave traces in two file-wide
 * variables, one counting creations and one recording destructions. An early and a late override,
 * a provider without a default and a cycle of two providers cover the rest.
 */
#include "account/src/providers/account_providers.h"
#include "account/src/providers/provider_container.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Containers of other tests in this file add to it as well, so a test that compares it has to
// clear it first.
std::vector<std::string> destroyed;

struct Named {
    explicit Named(std::string name)
        : name(std::move(name))
    {}
    ~Named() { destroyed.push_back(name); }
    std::string name;
};

int madeBase = 0;

const Provider<Named> baseProvider("base", [](ProviderContainer&) {
    ++madeBase;
    return std::make_shared<Named>("base");
});

const Provider<Named> derivedProvider("derived", [](ProviderContainer& c) {
    return std::make_shared<Named>("derived from " + c.read(baseProvider).name);
});

// Declared ahead so that loopA's factory can name it. The factories run on a read, long after both
// objects exist.
extern const Provider<Named> loopB;
const Provider<Named> loopA("loopA",
                            [](ProviderContainer& c) { return std::make_shared<Named>(c.read(loopB).name); });
const Provider<Named> loopB("loopB",
                            [](ProviderContainer& c) { return std::make_shared<Named>(c.read(loopA).name); });

} // namespace

TEST(ProviderContainerTest, MakesEachValueOnceAndDropsThemInReverseOrder)
{
    destroyed.clear();
    madeBase = 0;
    {
        // The inner scope ends the container's life before the destruction order is compared.
        ProviderContainer container;
        EXPECT_EQ(container.read(derivedProvider).name, "derived from base");
        EXPECT_EQ(&container.read(baseProvider), &container.read(baseProvider));
        EXPECT_EQ(madeBase, 1);
    }
    // The factory of "derived" starts first, but it reads "base" on the way, so "base" is finished
    // first and therefore dropped last.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"derived from base", "base"}));

    // Another container makes its own.
    ProviderContainer other;
    other.read(baseProvider);
    EXPECT_EQ(madeBase, 2);
}

TEST(ProviderContainerTest, AnOverrideTakesThePlaceOfTheProvidersValue)
{
    ProviderContainer container;
    container.override(baseProvider, std::make_shared<Named>("given"));
    EXPECT_EQ(container.read(derivedProvider).name, "derived from given");
    // "base" has been read by now. A replacement at this point would leave the derived value built
    // on "given" while later reads saw "late".
    EXPECT_THROW(container.override(baseProvider, std::make_shared<Named>("late")), std::logic_error);
}

TEST(ProviderContainerTest, TheAccountConfigurationMustBePutInFirst)
{
    ProviderContainer container;
    try {
        container.read(accountConfigProvider);
        FAIL() << "no failure";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("TovaniAccountConfig 未初始化，请先调用 TovaniAccount.init()"));
    }
    // The failed read stored nothing: the bootstrap can still put the configuration in.
    auto config = std::make_shared<TovaniAccountConfig>();
    config->appId = QStringLiteral("1011");
    container.override(accountConfigProvider, config);
    EXPECT_EQ(container.read(accountConfigProvider).appId, QStringLiteral("1011"));
}

TEST(ProviderContainerTest, AProviderThatNeedsItselfFails)
{
    ProviderContainer container;
    // loopA reads loopB, which reads loopA again while it is still being made. The container has
    // to notice this and throw, or the two would call each other without end.
    EXPECT_THROW(container.read(loopA), std::logic_error);
}
