// Allowed: the desktop program includes the windows, the session and the
// generated build information.
#include "build_info.h"
#include "session/session.h"
#include "ui/main_window.h"
