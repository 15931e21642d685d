#pragma once

// The model's types in one place: the settings record and topology, the object tree of silo
// bodies, cables and sensors with their archive, the value streams, and the logs.
#include "model/Parameters.h"
#include "model/base/Bytes.h"
#include "model/base/ComPorts.h"
#include "model/base/Log.h"
#include "model/base/LogFile.h"
#include "model/stream/ValueStreams.h"
#include "model/tree/ObjectTree.h"
