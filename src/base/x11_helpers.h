#pragma once

// Helpers over xcb for the adapters that talk to X themselves; a reply frees itself.
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

template <typename T> std::unique_ptr<T, decltype(&std::free)> x_reply(T *raw)
{
    return { raw, &std::free };
}

xcb_atom_t x_atom(xcb_connection_t *c, const char *name);

// A property of 32-bit values of one type (atoms, windows, cardinals); else empty.
std::vector<uint32_t> x_values(
    xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// Asks the window manager for a change to window, as EWMH does: a client message to the root.
void x_ask_window_manager(xcb_connection_t *c, xcb_window_t root, xcb_window_t window,
    xcb_atom_t type, const std::array<uint32_t, 5> &data);
