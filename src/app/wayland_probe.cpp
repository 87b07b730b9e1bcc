/*
 * Asks the compositor for its list of globals and looks for one interface by name. The registry
 * listener records a match in a Search on the caller's stack, so the connection is closed before
 * that Search goes away.
 */
#include "app/wayland_probe.h"

#include <cstring>

#ifdef DORVEL_WAYLAND_CLIENT
#include <wayland-client.h>

namespace {

struct Search
{
    const char *interface;
    bool found = false;
};

void on_global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    auto *search = static_cast<Search *>(data);
    if (std::strcmp(interface, search->interface) == 0)
        search->found = true;
}

void on_global_remove(void *, wl_registry *, uint32_t) { }

const wl_registry_listener LISTENER = { on_global, on_global_remove };

} // namespace

bool wayland_compositor_offers(const char *interface)
{
    wl_display *display = wl_display_connect(nullptr);
    if (display == nullptr)
        return false;
    Search search { interface };
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &LISTENER, &search);
    // The globals arrive as events during this round trip; without it, found would still be false.
    // A negative result means the connection failed.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && search.found;
}

#else

bool wayland_compositor_offers(const char *)
{
    return false;
}

#endif
