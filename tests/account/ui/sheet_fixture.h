#pragma once

#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_actions_bar.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet.h"
#include "account/src/ui/vask_sheet_overlay.h"
#include "account/src/ui/vask_text.h"
#include "tests/support/qt_printers.h"
#include "tests/support/screenshots.h"
#include "tests/support/task_runner.h"
#include "tests/support/wait_for.h"

#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <source_location>

// A scope that notes how the sheet was closed.
class RecordingScope : public VaskSheetScope {
public:
    void close(std::any value = {}) override
    {
        ++closes;
        last = std::move(value);
    }
    int closes = 0;
    std::any last;
};

// A 1280 × 820 window on screen and sheets opened over it.
class SheetFixture : public testing::Test {
protected:
    SheetFixture()
    {
        window_.resize(1280, 820);
        window_.setCentralWidget(new QLabel(QStringLiteral("书架")));
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    static VaskBodyBuilder text(const QString& body)
    {
        return [body](VaskSheetScope&) {
            auto* label = new QLabel(body);
            label->setWordWrap(true);
            return label;
        };
    }

    // What an open sheet ended with, once it has.
    struct Result {
        bool done = false;
        std::optional<QString> value;
    };

    static QCoro::Task<> openInto(QWidget* context, VaskBodyBuilder body, VaskSheetOptions options,
                                  std::shared_ptr<Result> result)
    {
        result->value = co_await showVaskSheet<QString>(context, std::move(body), std::move(options));
        result->done = true;
    }

    // Opens a sheet without waiting for it; the sheet's overlay is then on top of the window.
    std::shared_ptr<Result> open(VaskSheetOptions options,
                                 VaskBodyBuilder body = text(QStringLiteral("正文")))
    {
        auto result = std::make_shared<Result>();
        openInto(window_.centralWidget(), std::move(body), std::move(options), result);
        overlay_ = VaskSheetOverlay::topmost(&window_);
        EXPECT_NE(overlay_, nullptr);
        return result;
    }

    // Waits until the sheet has closed and its opener has its answer.
    static bool closed(const std::shared_ptr<Result>& result,
                       std::source_location where = std::source_location::current())
    {
        return waitFor([&] { return result->done; }, std::chrono::seconds(10), "the sheet to close", where);
    }

    // Saves what the window shows when LUMORA_TEST_SNAPSHOTS names a folder, to look at by eye.
    void snapshot(const QString& name)
    {
        // The card's layout requests are queued.
        waitForPostedEvents();
        snapshots_.ofWidget(window_, name);
    }

    QMainWindow window_;
    const Screenshots snapshots_{std::chrono::milliseconds(0), "LUMORA_TEST_SNAPSHOTS"};
    VaskSheetOverlay* overlay_ = nullptr;
};
