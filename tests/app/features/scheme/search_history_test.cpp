#include "account/src/utils/preferences.h"
#include "app/features/library/search_history_manager.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SearchHistoryTest : public ::testing::Test {
protected:
    TempHome home_;
    Preferences preferences_{home_.path() + u"/prefs.conf"_s};
    SearchHistoryManager history_{preferences_};
};

TEST_F(SearchHistoryTest, AnotherLetterCaseLeavesOneEntryInTheNewSpellingAtTheFront)
{
    runTask(history_.add(u"Qt"_s));
    runTask(history_.add(u"阅读"_s));
    const QStringList list = runTask(history_.add(u"  qT "_s));
    EXPECT_EQ(list, (QStringList{u"qT"_s, u"阅读"_s}));
    EXPECT_EQ(preferences_.getStringList(u"article_search_history"_s), list);
}

TEST_F(SearchHistoryTest, KeepsTheNewestTwentyAndSkipsBlanks)
{
    for (int i = 1; i <= 21; ++i)
        runTask(history_.add(u"k"_s + QString::number(i)));
    const QStringList list = runTask(history_.getHistory());
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.first(), u"k21"_s);
    EXPECT_EQ(list.last(), u"k2"_s);
    EXPECT_EQ(runTask(history_.add(u"   "_s)), list);

    preferences_.setStringList(u"article_search_history"_s, {u" "_s, u"a"_s, QString()});
    EXPECT_EQ(runTask(history_.getHistory()), QStringList{u"a"_s});
}

TEST_F(SearchHistoryTest, RemoveIgnoresCaseAndClearDropsTheKey)
{
    runTask(history_.add(u"Alpha"_s));
    runTask(history_.add(u"beta"_s));
    EXPECT_EQ(runTask(history_.remove(u" ALPHA"_s)), QStringList{u"beta"_s});
    runTask(history_.clear());
    EXPECT_FALSE(preferences_.contains(u"article_search_history"_s));
    EXPECT_TRUE(runTask(history_.getHistory()).isEmpty());
}

} // namespace
