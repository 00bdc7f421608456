// A header neither beside the file nor in a layer's folder.
#include "engine/workspace.h"
#include "nowhere.h"
