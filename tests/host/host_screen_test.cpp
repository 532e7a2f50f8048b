// The real program on a display server of a given screen size, started by the test: a phone's
// screen gets the phone layout in a window no wider than the screen, a desktop's the workspace.

#include "tests/support/qt_printers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace host_screen_test {

// Starts the real program once per screen size against its own Xvfb server and checks both what it
// logs and which window the X server ends up with. VirtualScreen supplies the display name,
// Program runs the executable in a temporary home on that display and gathers its output, and
// windowSize asks xwininfo for the result. The long waits go through spinUntil, which keeps Qt
// events running so that process output and state changes arrive. The log lines are awaited first,
// the window is measured after them.
constexpr int kTimeoutMs = 90'000;

// The predicate runs once more after the loop, so a condition met just at the deadline still
// counts. It is therefore called again after a success too, and must bear being repeated.
template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = kTimeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// An X server of its own on a display number it picks itself.
class VirtualScreen {
public:
    explicit VirtualScreen(QSize size)
    {
        // With -displayfd 1 the server chooses a free display number and writes it to its standard
        // output. A 720 by 1440 screen is passed as 720x1440x24, the last part being the colour
        // depth.
        process_.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                                   u"%1x%2x24"_s.arg(size.width()).arg(size.height())});
        QByteArray out;
        spinUntil(
            [&] {
                out += process_.readAllStandardOutput();
                // The newline marks the number as complete; without it a first digit read early
                // could pass for the whole number. A server that exits ends the wait at once.
                return out.contains('\n') || process_.state() == QProcess::NotRunning;
            },
            30'000);
        bool ok = false;
        // Empty or non-numeric output leaves ok false and display_ empty, which the test checks
        // before going on.
        const int number = out.trimmed().toInt(&ok);
        if (ok)
            display_ = u":"_s + QString::number(number);
    }
    ~VirtualScreen()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    // Empty when the server did not start.
    QString display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

// The size of the largest window titled `title` on `display`, as the X server has it (Qt also
// names small helper windows after the application).
std::optional<QSize> windowSize(const QString& display, const QString& title)
{
    QProcess info;
    info.start(u"xwininfo"_s, {u"-display"_s, display, u"-root"_s, u"-tree"_s});
    if (!info.waitForFinished(10'000) || info.exitCode() != 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // The dot does not cross line ends, so a match stays within one window's line. From a line
    // ending in 1280x820+0+0 the two groups take 1280 and 820; the plus sign after them ties the
    // match to the geometry.
    const QRegularExpression line(u"\""_s + QRegularExpression::escape(title) +
                                  u"\":.*\\s(\\d+)x(\\d+)\\+"_s);
    std::optional<QSize> largest;
    QRegularExpressionMatchIterator matches = line.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
        // Windows are compared by area, so a 1280x820 window wins over a 10x10 helper in whichever
        // order they are listed.
        if (!largest || size.width() * size.height() > largest->width() * largest->height())
            largest = size;
    }
    // A largest width of 1 or less counts as no window yet, so a polling caller keeps waiting.
    if (largest && largest->width() <= 1)
        return std::nullopt;
    return largest;
}

// One run of the program in a fresh home on `display`.
class Program {
public:
    Program(const QTemporaryDir& home, const QString& display)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, folder] : {std::pair{u"HOME"_s, u"home"_s},
                                           {u"XDG_DATA_HOME"_s, u"data"_s},
                                           {u"XDG_CONFIG_HOME"_s, u"config"_s},
                                           {u"XDG_CACHE_HOME"_s, u"cache"_s},
                                           {u"XDG_RUNTIME_DIR"_s, u"runtime"_s},
                                           {u"TMPDIR"_s, u"tmp"_s}}) {
            const QString path = home.filePath(folder);
            QDir().mkpath(path);
            environment.insert(name, path);
        }
        // The runtime folder gets owner-only access, which the XDG base directory rules demand of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(home.filePath(u"runtime"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The user agreed to the privacy policy at an earlier start.
        QSettings preferences(home.filePath(u"config/lumora/lumora.conf"_s), QSettings::IniFormat);
        preferences.setValue(u"tovani_account_privacy_agreed_1011_v1"_s, u"true"_s);
        // The file has to be on disk before the program starts. The destructor of preferences
        // would write it too, but only at the end of this constructor, after the start.
        preferences.sync();
        environment.insert(u"DISPLAY"_s, display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        // Together with the xcb platform set above, this keeps the program on the virtual screen
        // when the test itself runs in a Wayland session.
        environment.remove(u"WAYLAND_DISPLAY"_s);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // Connected before the start so that output is collected from the first byte, with
        // standard error merged in. The slot runs only while events are processed, as spinUntil
        // does.
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                         [this] { output_ += process_.readAllStandardOutput(); });
        process_.start(QString::fromUtf8(LUMORA_EXECUTABLE_PATH), {});
    }
    ~Program()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        // SIGTERM gives the program 30 seconds to end by itself, with its output still being read;
        // after that it is killed.
        if (!spinUntil([this] { return process_.state() == QProcess::NotRunning; }, 30'000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Searches everything gathered since the start, so a line that was logged before this call is
    // found as well.
    bool waitForLog(const QByteArray& text)
    {
        return spinUntil([&] { return output_.contains(text); });
    }
    const QByteArray& output() const { return output_; }
    // The last 6000 bytes keep a failure message readable.
    std::string log() const { return output_.right(6000).toStdString(); }

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace host_screen_test

using namespace host_screen_test;

TEST(HostScreenTest, APhoneScreenGetsThePhoneLayoutAndADesktopScreenTheWorkspace)
{
    struct Case {
        QSize screen;
        QByteArray layout;
        QByteArray otherLayout;
    };
    for (const Case& c : {Case{{720, 1440}, "layout compactMobile", "layout threePane"},
                          Case{{1920, 1080}, "layout threePane", "layout compactMobile"}}) {
        SCOPED_TRACE(c.layout.toStdString());
        // The order of these locals matters: they go in reverse, so the program ends before its
        // home is removed and before its display server stops.
        VirtualScreen screen(c.screen);
        ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        Program program(home, screen.display());
        ASSERT_TRUE(program.waitForLog("desktop_window_ready")) << program.log();
        ASSERT_TRUE(program.waitForLog(c.layout)) << program.log();
        // Checked after the expected layout was logged, so that a program which has not chosen a
        // layout yet cannot pass.
        EXPECT_FALSE(program.output().contains(c.otherLayout)) << program.log();

        std::optional<QSize> window;
        // Each round runs xwininfo anew and overwrites window, so after success it holds the
        // newest measurement.
        ASSERT_TRUE(spinUntil(
            [&] { return (window = windowSize(screen.display(), u"Lumora"_s)).has_value(); }, 30'000));
        EXPECT_LE(window->width(), c.screen.width());
        EXPECT_LE(window->height(), c.screen.height());
        // 720 is below 840, so the width must equal the screen's; 1920 is not, so the window must
        // have its fixed size of 1280 by 820.
        if (c.screen.width() < 840)
            EXPECT_EQ(window->width(), c.screen.width()) << "the window fills a narrow screen";
        else
            EXPECT_EQ(*window, QSize(1280, 820));
    }
}
