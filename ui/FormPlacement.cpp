/*
 * Converts between a live Qt window and the placement record the configuration store keeps.
 * PlacementOf reads a window's frame position, client size, show state and screen DPI, and
 * ApplyPlacement writes a read record back onto a window. DialogPlacement ties both to one store
 * section and passes the dialog's current DPI to the store's Read. Every std::exception from the
 * store becomes an error log line, so the dialog carries on without its placement.
 */
#include "ui/FormPlacement.h"

#include "model/log/Log.h"

#include <QScreen>
#include <QWidget>

#include <exception>

int DotsPerInch(const QWidget& window) {
    const QScreen* screen = window.screen();
    // A window not yet on a screen counts as 96 DPI.
    return screen ? int(screen->logicalDotsPerInch()) : 96;
}

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    QRect frame(QPoint(), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

WindowPlacement PlacementOf(const QWidget& window) {
    WindowPlacement placement;
    // A maximized or minimized window's geometry() is its present state's, so normalGeometry()
    // gives the size it would return to.
    const bool normal = !window.isMaximized() && !window.isMinimized();
    const QRect client = normal ? window.geometry() : window.normalGeometry();
    // For a normal window pos() is the frame's corner, so the record survives a different
    // window-manager frame. For the other states the restored client corner stands in.
    const QPoint frameTopLeft = normal ? window.pos() : client.topLeft();
    // Right and Bottom are corner plus size: a frame at (10, 20) with a 300x200 client gives {10,
    // 20, 310, 220}.
    placement.Normal =
        WindowRect{frameTopLeft.x(), frameTopLeft.y(), frameTopLeft.x() + client.width(),
                   frameTopLeft.y() + client.height()};
    // Minimized is tested first, so a window that reports both states is recorded as Minimized.
    placement.State = window.isMinimized()   ? WindowShowState::Minimized
                      : window.isMaximized() ? WindowShowState::Maximized
                                             : WindowShowState::Normal;
    placement.PixelsPerInch = DotsPerInch(window);
    return placement;
}

void ApplyPlacement(QWidget& window, const PlacementRead& read, bool resizable) {
    if (!read.Accepted)
        return;
    if (read.Normal) {
        // move() takes the frame position, the same corner PlacementOf stored.
        window.move(read.Normal->Left, read.Normal->Top);
        if (resizable)
            window.resize(read.Normal->Right - read.Normal->Left,
                          read.Normal->Bottom - read.Normal->Top);
    }
    if (resizable && read.State) {
        switch (*read.State) {
        case WindowShowState::Normal:
            window.setWindowState(Qt::WindowNoState);
            break;
        case WindowShowState::Minimized:
            window.setWindowState(Qt::WindowMinimized);
            break;
        case WindowShowState::Maximized:
            window.setWindowState(Qt::WindowMaximized);
            break;
        }
    }
}

void DialogPlacement::Restore(QWidget& dialog, bool resizable) const {
    try {
        // Covers a failure of the read as well as of applying it.
        ApplyPlacement(dialog, m_store.Read(DotsPerInch(dialog)), resizable);
    } catch (const std::exception& e) {
        PostLog(e.what(), lkError);
    }
}

std::optional<std::int32_t> DialogPlacement::ReadInteger(std::string_view key) const {
    try {
        // A store failure is logged and reads as a missing value.
        return m_store.ReadInteger(key);
    } catch (const std::exception& e) {
        PostLog(e.what(), lkError);
        return std::nullopt;
    }
}

void DialogPlacement::Save(
    const QWidget& dialog,
    const std::vector<std::pair<std::string, std::int32_t>>& integers) const {
    try {
        m_store.Save(PlacementOf(dialog), integers);
    } catch (const std::exception& e) {
        PostLog(e.what(), lkError);
    }
}
