#pragma once
// The lowest layer reaching up.
#include "common/status.h"
#include "engine/workspace.h"
#include "../engine/workspace.h"
