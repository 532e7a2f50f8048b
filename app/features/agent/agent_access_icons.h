#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The agent screen's own icons, in the line style of the shared ones (24-unit grid, 1.8 stroke).
enum class AgentIcon { Copy, Upload, Quote };

QPixmap agentIconPixmap(AgentIcon icon, const QColor& color, int size);
QIcon agentIcon(AgentIcon icon, const QColor& color, int size);
