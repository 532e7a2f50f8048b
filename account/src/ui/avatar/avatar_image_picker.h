#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Lets the user pick an image file for the avatar: its path, or nothing when cancelled.
using AvatarImagePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;

// The system's file dialog over `context`'s window, showing only the image formats this build
// reads; it does not block the event loop while open.
[[nodiscard]] QCoro::Task<std::optional<QString>> pickAvatarImageFile(QWidget* context);
