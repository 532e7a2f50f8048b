/*
 * Checks the excerpt that FeedbackLogCollector builds from the day files: a device line, then the
 * picked records, each ended by a newline. The tests write the day files themselves, collect, and
 * read the messages back to see what was picked and in which order. At most 40 records are picked,
 * newest first within each group: up to 15 errors, up to 10 warnings, then the others, and any
 * room left goes to more warnings and then more errors. The output is the picks reversed, so the
 * most important ones come last and the size cap cuts from the front.
 */
#include "account/src/log/feedback_log_collector.h"
#include "account/src/log/log_readable.h"
#include "tests/account/log/log_fixture.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

class CollectorTest : public LogTest {
protected:
    // A record line; its message names it so the picks can be read back.
    static QByteArray line(const std::string& type, const std::string& message)
    {
        // Every record has the same `ts`, so only its place in the file tells how new it is.
        ordered_json record{{"ts", 1}, {"type", type}, {"tag", "T"}, {"message", message}};
        return QByteArray::fromStdString(record.dump());
    }
    static QByteArrayList lines(const std::string& type, const std::string& prefix, int count)
    {
        QByteArrayList out;
        // Numbers start at 1 and grow with the position, so a higher number is a newer record:
        // three lines with prefix "w" give w1, w2, w3.
        for (int i = 1; i <= count; ++i)
            out << line(type, prefix + std::to_string(i));
        return out;
    }
    // Messages of the excerpt's record lines (the device line left out).
    static std::vector<std::string> messages(const QString& excerpt)
    {
        std::vector<std::string> out;
        QStringList rows = excerpt.split(u'\n');
        EXPECT_TRUE(rows.last().isEmpty());
        rows.removeLast();
        // Row 0 is the device line. The empty piece after the final newline has been removed
        // above, as it would not parse.
        for (qsizetype i = 1; i < rows.size(); ++i)
            out.push_back(ordered_json::parse(rows[i].toStdString())["message"]);
        return out;
    }
    static std::vector<std::string> range(const std::string& prefix, int from, int to)
    {
        // Both ends are included: 16 to 30 gives 15 names.
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i)
            out.push_back(prefix + std::to_string(i));
        return out;
    }
    static std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> out;
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    }
    QString collect(const QString& appLabel = u"1.4.0"_s)
    {
        return runTask(FeedbackLogCollector::collect(appLabel));
    }
};

} // namespace

TEST_F(CollectorTest, NoLogGivesAnEmptyText)
{
    // Three ways to have no records: a log that was not started, a missing day file, and a file
    // whose lines are not JSON objects.
    EXPECT_EQ(collect(), QString());
    start();
    QFile::remove(dayFile(u"20260115"_s));
    EXPECT_EQ(collect(), QString());
    writeFile(dayFile(u"20260115"_s), {"not json", "[]"});
    EXPECT_EQ(collect(), QString());
}

TEST_F(CollectorTest, DeviceLineComesFirst)
{
    start();
    // Starting the log leaves a record of its own in the day file, which would otherwise appear in
    // the excerpt.
    QFile::remove(dayFile(u"20260115"_s));
    writeFile(dayFile(u"20260115"_s), {line("debug", "a")});
    // Built as text and not as JSON, so key order and spacing are fixed too. The record line has
    // to come through unchanged.
    const QString expected = uR"({"ts":)"_s + QString::number(clock_.nowMs()) +
                             uR"(,"type":"info","tag":"device","message":"platform=linux app=1.4.0 os=)"_s +
                             log_readable::osVersion() + u"\"}\n"_s + QString::fromUtf8(line("debug", "a")) +
                             u"\n"_s;
    EXPECT_EQ(collect(), expected);
    // Without a label the whole " app=" part is left out.
    EXPECT_TRUE(
        collect(QString()).startsWith(uR"({"ts":)"_s + QString::number(clock_.nowMs()) +
                                      uR"(,"type":"info","tag":"device","message":"platform=linux os=)"_s));
}

TEST_F(CollectorTest, PicksWithTheErrorAndWarningQuotas)
{
    // First case: 15 errors (e6 to e20, crashes counted among them) and 10 warnings (w3 to w12)
    // leave 40 - 25 = 15 places for d16 to d30. mid(10) makes the crash lines continue at e11.
    // Last case: 15 errors, 10 warnings and 2 others leave 13 places, which go to the remaining 10
    // warnings and then to 3 errors, e13 to e15.
    const struct {
        const char* name;
        QByteArrayList file;
        std::vector<std::string> expected;
    } cases[] = {
        {"20 errors, 12 warnings, 30 others",
         lines("error", "e", 10) + lines("warn", "w", 12) + lines("debug", "d", 30) +
             lines("crash", "e", 20).mid(10),
         join({range("d", 16, 30), range("w", 3, 12), range("e", 6, 20)})},
        {"only warnings", lines("warn", "w", 5), range("w", 1, 5)},
        {"few others: warnings then errors fill up",
         lines("error", "e", 30) + lines("warn", "w", 20) + lines("behavior", "b", 2),
         join({range("e", 13, 15), range("w", 1, 10), range("b", 1, 2), range("w", 11, 20),
               range("e", 16, 30)})},
    };
    start();
    for (const auto& c : cases) {
        writeFile(dayFile(u"20260115"_s), c.file);
        EXPECT_EQ(messages(collect()), c.expected) << c.name;
    }
}

TEST_F(CollectorTest, LongTopLevelTextsAreCut)
{
    start();
    // One unit over the limit, exactly at it, and well over it but nested: 301 is cut to 300 plus
    // an ellipsis, 300 stays, and the 400 inside `err` is not touched.
    ordered_json record{{"ts", 1},
                        {"type", "error"},
                        {"message", std::string(301, 'm')},
                        {"tag", std::string(300, 't')},
                        {"err", {{"msg", std::string(400, 'e')}}}};
    writeFile(dayFile(u"20260115"_s), {QByteArray::fromStdString(record.dump())});
    const QStringList rows = collect().split(u'\n');
    // The device line, the record and the empty piece after the last newline.
    ASSERT_EQ(rows.size(), 3);
    const ordered_json sent = ordered_json::parse(rows[1].toStdString());
    EXPECT_EQ(sent["message"], std::string(300, 'm') + "…");
    EXPECT_EQ(sent["tag"], std::string(300, 't'));
    EXPECT_EQ(sent["err"]["msg"], std::string(400, 'e'));
}

TEST_F(CollectorTest, ExcerptIsCappedByDroppingTheLastPickedFirst)
{
    start();
    // Each line holds 1,000 units in a nested value (never cut): 30 others, then 10 errors; only
    // part of them fit.
    const auto bulky = [](const std::string& type, const std::string& message, size_t size = 1000) {
        ordered_json record{
            {"ts", 1}, {"type", type}, {"message", message}, {"input", {{"blob", std::string(size, 'x')}}}};
        return QByteArray::fromStdString(record.dump());
    };
    QByteArrayList file;
    for (int i = 1; i <= 30; ++i)
        file << bulky("debug", "d" + std::to_string(i));
    for (int i = 1; i <= 10; ++i)
        file << bulky("error", "e" + std::to_string(i));
    writeFile(dayFile(u"20260115"_s), file);

    const QString excerpt = collect();
    const auto kept = messages(excerpt);
    ASSERT_EQ(std::count_if(kept.begin(), kept.end(), [](const std::string& m) { return m[0] == 'e'; }), 10);
    // The 30 others and 10 errors fill the 40 places exactly, so whatever is missing was dropped
    // for size and not by the quotas.
    const int droppedOthers = 40 - int(kept.size());
    ASSERT_GT(droppedOthers, 0);
    // The others kept are the newest, oldest first, then the ten errors.
    EXPECT_EQ(kept.front(), "d" + std::to_string(droppedOthers + 1));
    EXPECT_EQ(kept.back(), "e10");
    // As many as fit: one more line would pass the cap.
    const qsizetype total = excerpt.size();
    // The newest dropped line. d1 is at index 0, so with n dropped it is at n - 1; the extra 1 is
    // its newline. Sizes are taken from QString, in the same units as the excerpt's.
    const qsizetype oneMore = QString::fromUtf8(file.at(droppedOthers - 1)).size() + 1;
    EXPECT_LE(total, FeedbackLogCollector::kMaxExcerpt);
    EXPECT_GT(total + oneMore, FeedbackLogCollector::kMaxExcerpt);

    // A single record over the cap still leaves the device line.
    writeFile(dayFile(u"20260115"_s), {bulky("debug", "huge", 40000)});
    // One newline means that only the device line is left.
    EXPECT_EQ(collect().count(u'\n'), 1);
}

TEST_F(CollectorTest, ReadsTheTwoNewestEightDigitFilesNewestFirst)
{
    start();
    QFile::remove(dayFile(u"20260115"_s));
    writeFile(dayFile(u"20260113"_s), {line("debug", "old")});
    writeFile(dayFile(u"20260114"_s), {line("debug", "y")});
    writeFile(dayFile(u"20260115"_s), {line("debug", "t")});
    // Only seven digits, so its record must not appear; the file of the 13th is left out as the
    // third newest.
    writeFile(logsDir() + u"/local-2026011.jsonl"_s, {line("debug", "odd")});
    EXPECT_EQ(messages(collect()), (std::vector<std::string>{"y", "t"}));

    // A full day before does not crowd out today's records.
    writeFile(dayFile(u"20260114"_s), lines("debug", "y", 200));
    // Today's one record takes a place first, and the other 39 go to the newest of the day before:
    // y162 to y200.
    EXPECT_EQ(messages(collect()), join({range("y", 162, 200), {"t"}}));
    // A full today keeps the day before out.
    writeFile(dayFile(u"20260115"_s), lines("debug", "t", 160));
    writeFile(dayFile(u"20260114"_s), {line("error", "y-error")});
    EXPECT_EQ(messages(collect()), range("t", 121, 160));
    writeFile(dayFile(u"20260115"_s), lines("debug", "t", 159));
    EXPECT_EQ(messages(collect()).back(), "y-error");
}

TEST_F(CollectorTest, UnreadableFileGivesAnEmptyText)
{
    start();
    // Shows that there is something to collect before the link is added, so the empty result below
    // is due to the link alone.
    ASSERT_NE(collect(), QString());
    // A dangling link as the newest day file cannot be read.
    ASSERT_TRUE(QFile::link(home_.path() + u"/missing"_s, dayFile(u"20260116"_s)));
    EXPECT_EQ(collect(), QString());
}
