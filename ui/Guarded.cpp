#include "ui/Guarded.h"

#include "model/log/Log.h"

#include <exception>

void HandleCurrentException() noexcept {
    try {
        try {
            throw;
        } catch (const SilentAbort&) {
        } catch (const std::exception& e) {
            PostLog(e.what(), lkError);
        } catch (...) {
            PostLog("Неизвестная ошибка", lkError);
        }
    } catch (...) {
        // The sink itself failed: there is nowhere left to report to.
    }
}
