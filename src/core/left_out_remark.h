#pragma once

#include <QString>

#include "engine/directory_walk.h"

namespace spurfix::core {

// What a reading left out as other systems' companions of the files, for the user (one
// German sentence per system, joined by a space); empty where it left out nothing.
QString LeftOutRemark(const WalkCounts& counts);

}  // namespace spurfix::core
