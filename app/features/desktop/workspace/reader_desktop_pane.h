#pragma once

#include "app/features/desktop/workspace/desktop_workspace_seams.h"
#include "app/features/reader/reader_screen_inputs.h"

class ReaderScreen;

// The reader as the desktop workspace's reader column hosts it: the embedded reader screen for
// one article, with the workspace's controller, flags and toggles.
class ReaderDesktopPane final : public DesktopEmbeddedReader {
    Q_OBJECT
public:
    ReaderDesktopPane(const DesktopEmbeddedReaderInputs& inputs, ReaderEmbedController* controller,
                      ReaderScreenServices services, QWidget* parent = nullptr);

    ReaderScreen* screen() const { return screen_; }

    void setInspectorOpen(bool open) override;
    void setSidebarCollapsed(bool collapsed) override;

private:
    ReaderScreen* screen_;
};
