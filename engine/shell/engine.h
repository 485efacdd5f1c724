#pragma once

// The engine aggregate lives at the root of engine/.
#include "engine/engine.h"
