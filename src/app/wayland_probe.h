#pragma once

// Whether the Wayland compositor named by WAYLAND_DISPLAY offers a global of this interface:
// one connection, one registry round trip, closed again. False without a compositor, and in a
// build without the Wayland client library.
bool wayland_compositor_offers(const char *interface);
