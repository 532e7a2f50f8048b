#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/mine/recall_pool.h"

#include <QWidget>

// The content of a recall card, transparent over its sheet: the type's tag and the time text, the
// thought, quote or article, a divider and "《title》".
QWidget* makeRecallCard(const RecallItem& item, const QString& timeText, const PaperThemeData& colors);
