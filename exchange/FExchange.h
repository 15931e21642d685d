#pragma once

// The local-block poll: its requests and answers on the line (PollRequests.h) and the poll itself
// against its cables and its thread (LocalBlockPoll.h). Both are free of Qt and of the object
// tree; the polling window and its worker threads, which bind them to the tree and to the screen,
// are in exchange/window/ (TfmExchange.h, TSendTH.h, TBaseSendTH.h).
#include "exchange/LocalBlockPoll.h"
#include "exchange/PollRequests.h"
