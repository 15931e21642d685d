#pragma once

#include "exchange/RControl.h"

// The busy hook of the commands that block the main thread (clearing the archive controller's
// archive): the hourglass for as long as the command runs. Entering sets the application's
// override cursor and lets the event loop run once, user input excluded, so the cursor is drawn
// before the thread stops handling events; leaving restores the cursor that was there before.
// Main thread only.
class WaitCursorHook final : public BusyHook {
public:
    void Enter() override;
    void Leave() override;
};
