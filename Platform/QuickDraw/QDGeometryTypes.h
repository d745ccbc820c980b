#pragma once
// The polygon and region types the port draws: the Qt-free ones of the
// geometry layer, which also owns KillPoly, OffsetPoly, MapPoly and the
// region arithmetic.
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Geometry/QDPolygon.h"
#include "Platform/Geometry/QDRegion.h"
