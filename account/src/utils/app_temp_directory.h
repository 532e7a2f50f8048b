#pragma once

#include <QString>

// The app's private scratch folder: "<system temp>/lumora-<uid>", mode 0700. Every temporary
// file of the app (exports, the log export, downloads in progress) goes here, and "clear cache"
// clears only this folder.
class AppTempDirectory {
public:
    // Creates the folder when missing and returns its path. Empty when it cannot be made private
    // to this user (for example a folder of that name owned by someone else, or a symbolic link).
    static QString path();
};
