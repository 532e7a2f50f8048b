#include "window_drawing.h"

#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstring>

using namespace Qt::StringLiterals;

bool drawsInSoftware(const WindowDrawingFacts& facts)
{
    if (facts.chosenInEnvironment)
        return false;
    // The platform's name may carry options ("offscreen:…").
    const QString name = facts.platform.section(u':', 0, 0);
    return !facts.gpuPresent || name == u"offscreen"_s || name == u"minimal"_s;
}

WindowDrawingFacts windowDrawingFacts(int argc, char** argv)
{
    WindowDrawingFacts facts;
    facts.platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            facts.platform = QString::fromLocal8Bit(argv[i + 1]);
    }
    const QStringList renderNodes = QDir(u"/dev/dri"_s).entryList({u"renderD*"_s}, QDir::System);
    facts.gpuPresent = !renderNodes.isEmpty();
    facts.chosenInEnvironment = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
                                qEnvironmentVariableIsSet("QSG_RHI_BACKEND") ||
                                qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    return facts;
}

bool chooseWindowDrawing(int argc, char** argv)
{
    if (!drawsInSoftware(windowDrawingFacts(argc, argv)))
        return false;
    // X11 and the offscreen platform's X11 side then never open GLX, and the web view, seeing Qt
    // Quick draw in software, composes its pages without OpenGL too.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}
