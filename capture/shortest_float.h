// shortest_float's old place, before it moved to the ground floor: kept only
// so that code written against it still builds. Include base/shortest_float.h.
#pragma once

#include "base/shortest_float.h"
