#pragma once

#include <mutex>

// The process-wide, re-entrant exchange lock. Every exchange with a controller holds it from
// before the request is sent until the whole answer has been read; closing the port or changing
// its number takes it too, so a descriptor is never closed under a running exchange.
std::recursive_mutex& ExchangeLock();

using ExchangeGuard = std::lock_guard<std::recursive_mutex>;
