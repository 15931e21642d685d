/*
 * Hands out one process-wide recursive mutex, built on first use.
 */
#include "exchange/ExchangeLock.h"

std::recursive_mutex& ExchangeLock() {
    static std::recursive_mutex lock;
    return lock;
}
