#pragma once

#include <QString>

// How the window and the reader's web view draw, chosen before the application object exists.
//
// Without a GPU (no render node under /dev/dri), and on the offscreen platform, the only OpenGL
// there is Mesa's software one: loaded, it costs this process some 60 MB, and the reader draws no
// faster than with Qt Quick's own software renderer. Then neither Qt nor the web view loads
// OpenGL. A choice made in the environment (QT_QUICK_BACKEND, QSG_RHI_BACKEND,
// QT_XCB_GL_INTEGRATION) is left as it stands.

struct WindowDrawingFacts {
    // The platform asked for with -platform or QT_QPA_PLATFORM; empty for Qt's default.
    QString platform;
    bool gpuPresent = true;
    bool chosenInEnvironment = false;
};

bool drawsInSoftware(const WindowDrawingFacts& facts);

// The facts of this start: its arguments, its environment and /dev/dri.
WindowDrawingFacts windowDrawingFacts(int argc, char** argv);

// Sets up software drawing when drawsInSoftware says so; returns whether it did.
bool chooseWindowDrawing(int argc, char** argv);
