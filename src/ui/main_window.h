#pragma once
// The main window of the desktop program.

#include "engine/workspace.h"

#include <QMainWindow>

namespace pc {

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(Workspace& workspace, QWidget* parent = nullptr);

    Workspace& workspace() { return ws_; }

private:
    Workspace& ws_;
};

} // namespace pc
