/*
 * Wraps a few xcb requests. x_atom and x_values wait for the server's reply and drop the error
 * details, so a failure shows as XCB_ATOM_NONE or an empty vector; x_ask_window_manager sends its
 * message without waiting for an answer.
 */
#include "base/x11_helpers.h"

#include <algorithm>
#include <cstring>

xcb_atom_t x_atom(xcb_connection_t *c, const char *name)
{
    const auto answer = x_reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<uint32_t> x_values(
    xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The limit counts 32-bit units, so at most 4096 values are read.
    const auto answer = x_reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!answer || answer->type != type || answer->format != 32)
        return {};
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(answer.get()));
    // The length is in bytes here: 12 bytes give 3 values.
    return { values, values + xcb_get_property_value_length(answer.get()) / 4 };
}

void x_ask_window_manager(xcb_connection_t *c, xcb_window_t root, xcb_window_t window,
    xcb_atom_t type, const std::array<uint32_t, 5> &data)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(c, 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&message));
    // Without the flush the event could stay in xcb's output buffer.
    xcb_flush(c);
}
