// Allowed: a header beside the file, the layers below, and includes that are
// no include lines.
#include "allowed.h"
#include "common/status.h"
#include "outputs/workplan.h"
// #include "ui/main_window.h"
const char* text = "#include \"ui/main_window.h\"";
