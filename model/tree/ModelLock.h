#pragma once

#include <shared_mutex>

// The one reader/writer lock of the object tree of silo bodies, cables and sensors.
//
// Writers are the polling and archive-reading workers, the import worker and the main thread when
// it recomputes current values; readers are painting, the reports and the chart. The sensor's
// own changing operations (TTIT's adders, archive and calibration setters) take the write side
// themselves, only around the change: never across a script run, an exchange or a queued call to
// the main thread. Readers hold a ModelReadGuard for as long as they use what they read (a point
// reached through GetArchPoint lives only as long as the guard).
//
// Both guards nest on one thread: a read guard inside a read or write guard, and a write guard
// inside a write guard, lock nothing more. A write guard inside a read guard would deadlock
// against itself and throws std::logic_error instead: drop the read guard before changing the
// model.
std::shared_mutex& ModelLock();

class ModelReadGuard {
public:
    ModelReadGuard();
    ~ModelReadGuard();
    ModelReadGuard(const ModelReadGuard&) = delete;
    ModelReadGuard& operator=(const ModelReadGuard&) = delete;

private:
    bool m_owns = false;
};

class ModelWriteGuard {
public:
    ModelWriteGuard();
    ~ModelWriteGuard();
    ModelWriteGuard(const ModelWriteGuard&) = delete;
    ModelWriteGuard& operator=(const ModelWriteGuard&) = delete;

private:
    bool m_owns = false;
};

// True when the calling thread holds either guard (for checks in debug code and tests).
bool ModelLockHeldByThisThread();

// The threads waiting for a ModelReadGuard now (tests see by it that a worker has come to the
// model while they hold it).
int ModelReadersWaiting();
