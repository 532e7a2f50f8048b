/*
 * Writes PNG pictures of the screen or of one widget into the folder held in an environment
 * variable. Both ways of taking one follow the same path: return at once without a folder, let the
 * event loop settle, then save under the picture's name.
 */
#include "tests/support/screenshots.h"

#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

Screenshots::Screenshots(std::chrono::milliseconds settle, const char* variable)
    : settle_(settle)
    , folder_(qEnvironmentVariable(variable))
{
    if (wanted())
        QDir().mkpath(folder_);
}

void Screenshots::ofScreen(const QString& name, QWidget* window) const
{
    if (!wanted())
        return;
    settle();
    const QString file = fileFor(name);
    // ImageMagick's `import` reads the X server's root window, where Qt's own grab sees only
    // what this process paints.
    if (QGuiApplication::platformName() == u"xcb"_s &&
        QProcess::execute(u"import"_s, {u"-window"_s, u"root"_s, file}) == 0)
        return;
    // Reached on other platforms, and also on xcb when `import` could not be started or exited
    // with an error, as execute() then returns something other than 0.
    const QPixmap picture = window ? window->grab() : QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(picture.save(file)) << file.toStdString();
}

void Screenshots::ofWidget(QWidget& widget, const QString& name) const
{
    if (!wanted())
        return;
    settle();
    const QString file = fileFor(name);
    EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
}

QString Screenshots::fileFor(const QString& name) const
{
    return folder_ + u'/' + name + u".png"_s;
}

void Screenshots::settle() const
{
    waitForPostedEvents();
    bool settled = false;
    // The wait runs the event loop, so paints and animations go on meanwhile; a sleep would hold
    // them up.
    QTimer::singleShot(settle_, qApp, [&settled] { settled = true; });
    waitFor([&settled] { return settled; });
}
