#pragma once

// The object tree of the elevator: silo bodies (TSiloBin) owning their cables (TDev) owning their
// sensors (TTIT) with the archive points (ArchPoint), the display rule of temperatures, and the
// model lock that keeps painting from reading a sensor while a worker changes it.
#include "model/tree/ArchPoint.h"
#include "model/tree/ModelLock.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "model/tree/Temperature.h"
