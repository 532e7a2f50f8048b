/*
 * Gives a test a shown window with an empty, marginless layout and helpers that find sheets, texts
 * and buttons by searching that window's children. The helpers that wait poll until a condition
 * holds or time runs out, because sheets come and go through the event loop. A screen that is
 * handed the recorder leaves its toasts in a list instead of showing them.
 */
#pragma once

#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet_host.h"
#include "account/src/ui/vask_text.h"
#include "app/core/database/iso_time.h"
#include "app/core/theme/paper_theme_controller.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/wait_for.h"

#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

// A library in a temporary home and a window for one of the Mine screens.
class MineScreenTest : public RepositoryTest {
protected:
    MineScreenTest()
    {
        window_.resize(1000, 800);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        window_.show();
    }

    std::function<void(QWidget*, const QString&)> toastRecorder()
    {
        return [this](QWidget*, const QString& text) {
            toasts_.append(text);
        };
    }
    bool waitForToast(const QString& text)
    {
        return waitFor([&] { return toasts_.contains(text); });
    }
    VaskSheetHost* openSheet()
    {
        VaskSheetHost* sheet = nullptr;
        // A sheet closed just before waits hidden for its deletion: only an open one counts.
        waitFor([&] {
            // Cleared on each poll, so a host seen earlier but closed since is not returned. When
            // time runs out the result is null.
            sheet = nullptr;
            for (VaskSheetHost* host : window_.findChildren<VaskSheetHost*>()) {
                if (host->isVisible())
                    sheet = host;
            }
            return sheet != nullptr;
        });
        return sheet;
    }
    bool sheetShows(const QString& text)
    {
        // Looks once, without waiting, through the texts of the whole window, hidden ones
        // included. Call it after the sheet is known to be open.
        for (VaskText* shown : window_.findChildren<VaskText*>()) {
            if (shown->text() == text)
                return true;
        }
        return false;
    }
    // Presses the sheet's action labelled `label`.
    void pressSheetAction(const QString& label)
    {
        VaskButton* found = nullptr;
        waitFor([&] {
            for (VaskButton* button : window_.findChildren<VaskButton*>()) {
                if (button->text() == label && button->isVisible())
                    found = button;
            }
            return found != nullptr;
        });
        // A failed assertion here leaves this helper alone; the calling test goes on.
        ASSERT_NE(found, nullptr) << label.toStdString();
        found->click();
    }
    bool waitForSheetClosed()
    {
        return waitFor([&] { return window_.findChild<VaskSheetHost*>() == nullptr; });
    }

    // Declared before the window, so the theme outlives the widgets left in it.
    PaperThemeController theme_{preferences_};
    QWidget window_;
    QStringList toasts_;
};
