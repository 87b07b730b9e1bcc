#include "app/x11_probe_linux.h"

#include <xcb/xcb.h>

bool x_display_connects()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // A failed connection is an object too, and is freed the same way.
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}
