// The command-line program and the windows sit side by side.
#include "session/session.h"
#include "ui/main_window.h"
