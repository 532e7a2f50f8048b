/*
 * Tests that two programs can't have the library in one data folder open at once. The second
 * program is a real process: this test binary is started again with a filter that runs only the
 * holder test, which opens the library, prints a line and waits on its standard input. The parent
 * waits for that line, tries to open the same library itself, then ends the child by a quit line
 * or a kill and tries again.
 */
#include "app/core/database/app_database.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/core/platform/data_folder_lock.h"
#include "app/ui/library_error_view.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gmock/gmock.h>
#include <iostream>
#include <string>

using namespace Qt::StringLiterals;
using testing::HasSubstr;

namespace {

// Another Lumora on the same home: this test binary again, running the holder below.
class OtherProgram {
public:
    OtherProgram()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The holder skips itself unless this variable is set, so the filter alone would not make
        // the child open the library.
        environment.insert(u"LUMORA_HOLD_LIBRARY"_s, u"1"_s);
        process_.setProcessEnvironment(environment);
        // Errors of the child go straight to this program's error output, while its standard
        // output stays readable here for the line that is waited for.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=DataFolderHolder.*"_s});
    }
    // Kills a child that still runs, for example after a failed assertion left the test early. It
    // would otherwise keep waiting for input and hold the folder.
    ~OtherProgram()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool waitUntilHolding()
    {
        return waitFor(
                   [this] {
                       // The output is gathered across polls because the line may arrive in
                       // pieces. The wait also ends when the child exits, so a crash does not cost
                       // the full 30 s; the second check of the text then tells the two endings
                       // apart.
                       output_ += process_.readAllStandardOutput();
                       return output_.contains("holding the library") ||
                              process_.state() == QProcess::NotRunning;
                   },
                   std::chrono::seconds(30), "the other program to hold the library") &&
               output_.contains("holding the library");
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QByteArray output_;
};

// Opens the library the way the program does: through the data folder's connection.
std::exception_ptr openingFailure(FakeClock& clock)
{
    // The database lives only for this call, so a successful attempt is not kept open after the
    // return.
    AppDatabase database(lazyAppConnection(), clock);
    try {
        runTask(database.open());
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

TEST(DataFolderLockTest, ASecondProgramOnTheSameFolderDoesNotOpenTheLibraryUntilTheFirstEnds)
{
    // Made before the child starts, because the child gets a copy of this process's environment at
    // that moment.
    TempHome home;
    FakeClock clock;
    OtherProgram first;
    ASSERT_TRUE(first.waitUntilHolding());

    const std::exception_ptr refused = openingFailure(clock);
    ASSERT_TRUE(refused);
    try {
        std::rethrow_exception(refused);
    } catch (const DataFolderInUse& inUse) {
        EXPECT_EQ(inUse.pid(), first.process().processId());
    } catch (const std::exception& other) {
        FAIL() << "another failure: " << other.what();
    }
    EXPECT_THAT(LibraryErrorView::causeText(refused).toStdString(), HasSubstr("正由另一个 Lumora 使用"));
    EXPECT_THAT(LibraryErrorView::adviceText(refused).toStdString(),
                HasSubstr("请先关闭正在使用它的 Lumora"));

    // A quit line lets the holder leave its loop and destroy its database in the ordinary way.
    // Exit code 0 shows that the child's own test passed too.
    first.process().write("quit\n");
    ASSERT_TRUE(first.process().waitForFinished(30000));
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_EQ(openingFailure(clock), nullptr) << "the folder is free once the first program ended";
}

TEST(DataFolderLockTest, TheLockOfAKilledProgramIsTakenOver)
{
    TempHome home;
    FakeClock clock;
    const QString folder = runTask(AppStoragePaths::resolveDataDirectory());
    OtherProgram killed;
    ASSERT_TRUE(killed.waitUntilHolding());
    // A killed process runs no destructors, so the lock file stays behind. The check for the file
    // proves that the next opening really meets a leftover lock rather than an empty folder.
    killed.process().kill();
    ASSERT_TRUE(killed.process().waitForFinished(30000));
    ASSERT_TRUE(QFile::exists(folder + u'/' + DataFolderLock::kFileName))
        << "the killed program left its lock";

    AppDatabase next(lazyAppConnection(), clock);
    EXPECT_NO_THROW(runTask(next.open()));
    // Held now by this program.
    EXPECT_THROW(DataFolderLock::take(folder), DataFolderInUse);
}

// The other program of the tests above: holds the library until told to quit (or killed).
TEST(DataFolderHolder, HoldsTheLibraryUntilToldToQuit)
{
    // In an ordinary run of the whole binary this case must not run, since it would wait for input
    // that may never come.
    if (qEnvironmentVariableIsEmpty("LUMORA_HOLD_LIBRARY"))
        GTEST_SKIP() << "runs only as the other program of the data folder tests";
    FakeClock clock;
    AppDatabase database(lazyAppConnection(), clock);
    runTask(database.open());
    // endl flushes the line. Standard output is a pipe here and would be buffered, so without the
    // flush the parent could wait until its timeout.
    std::cout << "holding the library" << std::endl;
    std::string line;
    // The loop also ends when the input is closed, so the holder does not stay behind once the
    // parent's end of the pipe is gone.
    while (std::getline(std::cin, line) && line != "quit") {
    }
}
