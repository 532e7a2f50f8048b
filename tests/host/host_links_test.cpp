/*
 * Checks how links reach the program, from the text of a link to the hand-over between two
 * processes. The first tests drive HostIncomingLinks directly: which texts it accepts, and how it
 * holds links until a listener is set. The SingleInstanceTest cases put a SingleInstanceServer on
 * a socket in a temporary folder and connect to it as a later start would. The server needs the
 * event loop of the test's thread, so blocking clients run through offThread or as a separate
 * process, and results are awaited with spinUntil. Signal spies are attached before a client
 * connects, or its line could be missed.
 */
#include "incoming_links.h"
#include "single_instance.h"
#include "tests/support/qt_printers.h"
#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the event loop until `done` holds or five seconds pass.
template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = 5000)
{
    // processEvents returns as soon as nothing is pending, so this polls, and `done` must be cheap
    // and fit to be called many times.
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more because the last batch of events may have met the condition just as the time
    // ran out.
    return done();
}

// Runs `work` on another thread while this one keeps serving its event loop.
template <typename Work>
auto offThread(Work work)
{
    // The explicit async policy matters: a deferred task would start only in get(), on this
    // thread, and the wait below would never see it ready.
    auto result = std::async(std::launch::async, std::move(work));
    spinUntil([&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              15000);
    // Rethrows what `work` threw. If the 15 seconds ran out, this blocks without serving events
    // until `work` returns.
    return result.get();
}

// Keeps links and errors in one list, told apart by a prefix, so that their order relative to each
// other can be checked.
class RecordingListener : public lumora::IncomingLinkListener {
public:
    void onIncomingLink(const QString& link) override { events.append(u"link "_s + link); }
    void onIncomingLinkError(const QString& reason) override { events.append(u"error "_s + reason); }
    QStringList events;
};

TEST(IncomingLinksTest, AcceptsOnlyLinksOfTheSchemeWithinTheLengthCap)
{
    // The prefix has 24 characters, so prefix plus tail is exactly kMaxLinkLength long, the
    // longest link still accepted.
    const QString longTail(
        HostIncomingLinks::kMaxLinkLength - QStringLiteral("lumora://search?keyword=").size(), u'a');
    struct Row {
        QString text;
        std::optional<QString> expected;
    };
    // Outer whitespace is trimmed but an inner space refuses the link. The scheme matches in any
    // case and comes back as written, and percent escapes are left undecoded.
    const Row rows[] = {
        {u"lumora://search?keyword=x"_s, u"lumora://search?keyword=x"_s},
        {u"  lumora://home\n"_s, u"lumora://home"_s},
        {u"LUMORA://home"_s, u"LUMORA://home"_s},
        {u"lumora://add?url=https%3A%2F%2Fexample.com%2Fa"_s,
         u"lumora://add?url=https%3A%2F%2Fexample.com%2Fa"_s},
        {u"lumora://search?keyword="_s + longTail, u"lumora://search?keyword="_s + longTail},
        {u"lumora://search?keyword=a"_s + longTail, std::nullopt}, // one character over
        {u"https://example.com/a"_s, std::nullopt},
        {u"lumora"_s, std::nullopt},
        {u"lumora://sea rch"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HostIncomingLinks::acceptLink(row.text), row.expected) << row.text.left(60).toStdString();
}

TEST(IncomingLinksTest, TakesTheFirstLinkAfterTheProgramName)
{
    // The first argument is skipped even when it looks like a link, since that place belongs to
    // the program name.
    EXPECT_EQ(HostIncomingLinks::linkFromArguments({u"lumora://home"_s}), std::nullopt);
    EXPECT_EQ(HostIncomingLinks::linkFromArguments(
                  {u"lumora"_s, u"--verbose"_s, u"lumora://article?id=1"_s, u"lumora://home"_s}),
              u"lumora://article?id=1"_s);
    EXPECT_EQ(HostIncomingLinks::linkFromArguments({u"lumora"_s, u"https://example.com"_s}), std::nullopt);
}

TEST(IncomingLinksTest, HoldsLinksUntilAListenerComesThenHandsThemOverInOrder)
{
    // The link given here is read through launchLink and is not handed to the listener, which is
    // why three events are expected below and not four.
    HostIncomingLinks links(u"lumora://home"_s);
    EXPECT_EQ(links.launchLink(), u"lumora://home"_s);

    links.deliver(u"lumora://search?keyword=a"_s);
    // A refused link is held in its turn as well, and arrives as an error between the two good
    // ones.
    links.deliver(u"https://example.com"_s);
    links.deliver(u"lumora://search?keyword=b"_s);

    RecordingListener listener;
    links.setListener(&listener);
    EXPECT_TRUE(listener.events.isEmpty()) << "not from inside setListener";
    ASSERT_TRUE(spinUntil([&] { return listener.events.size() == 3; }));
    EXPECT_EQ(listener.events, (QStringList{u"link lumora://search?keyword=a"_s, u"error not a lumora link"_s,
                                            u"link lumora://search?keyword=b"_s}));

    // With a listener, links go straight through; after unregistering they wait again.
    links.deliver(u"lumora://home"_s);
    // Checked without running the event loop: with a listener set, deliver calls it directly.
    EXPECT_EQ(listener.events.last(), u"link lumora://home"_s);
    links.setListener(nullptr);
    links.deliver(u"lumora://article?id=7"_s);
    // Gives a queued hand-over the chance to run, so that the unchanged count means something:
    // three held events plus the direct one.
    waitForPostedEvents();
    EXPECT_EQ(listener.events.size(), 4);
}

TEST(IncomingLinksTest, KeepsOnlyTheNewestHeldLinks)
{
    HostIncomingLinks links;
    // Sends the numbers 0 to kMaxHeldLinks + 4, five more than fit. The oldest, 0 to 4, are
    // dropped, so 5 comes first.
    for (int i = 0; i < HostIncomingLinks::kMaxHeldLinks + 5; ++i)
        links.deliver(u"lumora://search?keyword=%1"_s.arg(i));
    RecordingListener listener;
    links.setListener(&listener);
    ASSERT_TRUE(spinUntil([&] { return listener.events.size() == HostIncomingLinks::kMaxHeldLinks; }));
    EXPECT_EQ(listener.events.first(), u"link lumora://search?keyword=5"_s);
    EXPECT_EQ(listener.events.last(),
              u"link lumora://search?keyword=%1"_s.arg(HostIncomingLinks::kMaxHeldLinks + 4));
}

// Each test gets its own folder, so its socket cannot meet that of another test or of a program
// the user has running.
class SingleInstanceTest : public testing::Test {
protected:
    QString socketPath() const { return dir_.path() + u"/lumora-test"_s; }

    QTemporaryDir dir_;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsLinkToTheRunningInstance)
{
    // The argument is the user id whose connections are accepted; here it is the test's own.
    SingleInstanceServer running(::getuid());
    ASSERT_TRUE(running.listen(socketPath())) << running.errorString().toStdString();
    QSignalSpy lines(&running, &SingleInstanceServer::lineReceived);

    // The path is captured by value, so it is computed on this thread and the worker does not
    // touch the fixture.
    const auto result = offThread([path = socketPath()] {
        return single_instance::forward(path, u"lumora://search?keyword=x"_s, 3000);
    });
    EXPECT_EQ(result, single_instance::ForwardResult::Forwarded);
    // The client may be done before this thread has read the line, so the signal is awaited
    // separately.
    ASSERT_TRUE(spinUntil([&] { return lines.size() == 1; }));
    EXPECT_EQ(lines.at(0).at(0).toString(), u"lumora://search?keyword=x"_s);

    // A start without a link sends an empty line: only the window comes forward.
    offThread([path = socketPath()] { return single_instance::forward(path, QString(), 3000); });
    ASSERT_TRUE(spinUntil([&] { return lines.size() == 2; }));
    EXPECT_EQ(lines.at(1).at(0).toString(), QString());
}

TEST_F(SingleInstanceTest, ClaimingListensFirstThenForwards)
{
    SingleInstanceServer first(::getuid());
    QString error;
    // Nobody listens on the path yet, so the claim makes this server the running instance.
    ASSERT_EQ(claimSingleInstance(first, socketPath(), QString(), 3000, &error),
              SingleInstanceClaim::Listening)
        << error.toStdString();
    QSignalSpy lines(&first, &SingleInstanceServer::lineReceived);

    const auto second = offThread([path = socketPath()] {
        // Created on the worker thread because a QObject belongs to the thread that makes it. The
        // claim finds the first server and forwards, so this one does not take over the socket.
        SingleInstanceServer unused(::getuid());
        QString error;
        return claimSingleInstance(unused, path, u"lumora://home"_s, 3000, &error);
    });
    EXPECT_EQ(second, SingleInstanceClaim::AlreadyRunning);
    ASSERT_TRUE(spinUntil([&] { return lines.size() == 1; }));
    EXPECT_EQ(lines.at(0).at(0).toString(), u"lumora://home"_s);
}

TEST_F(SingleInstanceTest, ASocketLeftByAnEndedInstanceIsReplaced)
{
    // A bound socket file nobody listens on, as a crash leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath().toLocal8Bit();
    // The address is zeroed and one byte is left out of the copy, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    // bind creates the socket file and closing the descriptor does not remove it. With no listen
    // call, later connections are refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    // Can run on this thread, as no server here needs the event loop.
    EXPECT_EQ(single_instance::forward(socketPath(), u"lumora://home"_s, 1000),
              single_instance::ForwardResult::NoInstance);
    SingleInstanceServer server(::getuid());
    QString error;
    // Binding to an existing path fails, so Listening shows that the stale file was cleared first.
    EXPECT_EQ(claimSingleInstance(server, socketPath(), QString(), 1000, &error),
              SingleInstanceClaim::Listening)
        << error.toStdString();
}

TEST_F(SingleInstanceTest, NoSocketMeansNoInstance)
{
    // A missing file must give the same answer as the stale one above.
    EXPECT_EQ(single_instance::forward(socketPath(), u"lumora://home"_s, 1000),
              single_instance::ForwardResult::NoInstance);
}

TEST_F(SingleInstanceTest, TheSocketIsTheUsersAlone)
{
    SingleInstanceServer server(::getuid());
    ASSERT_TRUE(server.listen(socketPath()));
    const QFileInfo info(server.serverName());
    // Masks out everything but group and other access: mode 0600 leaves nothing, while 0660 leaves
    // two group flags and fails.
    EXPECT_EQ(info.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(SingleInstanceTest, PeersOfAnotherUserAreCutOff)
{
    // Expecting a different user id makes the test's own connection the foreign one, so no second
    // account is needed.
    SingleInstanceServer server(::getuid() + 1);
    ASSERT_TRUE(server.listen(socketPath()));
    QSignalSpy lines(&server, &SingleInstanceServer::lineReceived);
    QSignalSpy rejected(&server, &SingleInstanceServer::peerRejected);

    offThread([path = socketPath()] { return single_instance::forward(path, u"lumora://home"_s, 1000); });
    ASSERT_TRUE(spinUntil([&] { return rejected.size() == 1; }));
    // Lets pending events run first, so a line delivered late would still be counted.
    waitForPostedEvents();
    EXPECT_EQ(lines.size(), 0);
}

TEST_F(SingleInstanceTest, ALineLongerThanTheCapIsCutOff)
{
    SingleInstanceServer server(::getuid());
    ASSERT_TRUE(server.listen(socketPath()));
    QSignalSpy lines(&server, &SingleInstanceServer::lineReceived);
    QSignalSpy rejected(&server, &SingleInstanceServer::peerRejected);

    // Uses a bare socket to send bytes without a line end, so the server has to act on the length
    // alone.
    offThread([path = socketPath()] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(1000))
            return false;
        socket.write(QByteArray(SingleInstanceServer::kMaxLineBytes + 100, 'a'));
        socket.waitForBytesWritten(1000);
        // Keeps the client open until the server cuts it off; closing earlier would end the
        // connection from the wrong side.
        socket.waitForDisconnected(3000);
        return true;
    });
    ASSERT_TRUE(spinUntil([&] { return rejected.size() == 1; }));
    EXPECT_EQ(lines.size(), 0);
}

// The real executable: started with a link while an instance runs, it hands the link over and
// exits without opening a window of its own.
TEST_F(SingleInstanceTest, TheProgramForwardsItsLinkAndExits)
{
    // A runtime folder of its own leads the started program to this test's server and not to one
    // the user has running.
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    const QString serverPath = runtime.path() + u"/lumora-"_s + QString::number(::getuid());
    {
        // The variable is changed in this process only for the check that both sides derive the
        // same path, then put back. qgetenv returns an empty value for unset and empty alike,
        // hence the separate flag.
        const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
        const bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        EXPECT_EQ(single_instance::defaultServerName(), serverPath);
        if (had)
            qputenv("XDG_RUNTIME_DIR", before);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    SingleInstanceServer running(::getuid());
    // Must listen before the program starts, or that program would find no instance and stay open
    // as the first one.
    ASSERT_TRUE(running.listen(serverPath));
    QSignalSpy lines(&running, &SingleInstanceServer::lineReceived);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QString::fromUtf8(LUMORA_EXECUTABLE_PATH), {u"lumora://search?keyword=x"_s});
    ASSERT_TRUE(second.waitForStarted(5000));
    // Spins instead of using waitForFinished, which would block this thread while the child waits
    // for the server living on it.
    ASSERT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).at(0).toString(), u"lumora://search?keyword=x"_s);
}

} // namespace
