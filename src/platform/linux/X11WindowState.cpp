/*
 * Asks through EWMH that an X11 window be shown on all desktops and kept above others.
 * keepOnAllDesktopsAndAbove interns the atoms it needs and writes _NET_WM_STATE and
 * _NET_WM_DESKTOP on the window itself, which a window manager reads when the window gets mapped.
 * For a window already mapped, it also sends the matching client messages to the window's root.
 */
#include "platform/linux/X11WindowState.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vigilex {

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // only_if_exists is 0, so the atom is created when the server lacks it; a failed reply gives
    // XCB_ATOM_NONE.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t result = reply->atom;
    free(reply);
    return result;
}

xcb_window_t rootOf(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t root = tree->root;
    free(tree);
    return root;
}

// A client message of EWMH to the root window, as window managers expect it for mapped windows.
void sendToRoot(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    // At most five values fit the 32-bit data; both callers pass exactly five.
    for (const uint32_t value : data) {
        event.data.data32[i++] = value;
    }
    // Propagation off and both substructure masks deliver the event to the client that selected
    // redirect on root, normally the window manager.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace

X11WindowState::X11WindowState(xcb_connection_t *connection) : m_connection(connection) {}

bool X11WindowState::keepOnAllDesktopsAndAbove(NativeWindow window, bool mapped)
{
    xcb_connection_t *connection = m_connection;
    // No connection, window 0 or a broken connection gives false before any request is made.
    if (!connection || window == 0 || xcb_connection_has_error(connection)) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = atom(connection, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    // Any atom that could not be interned ends the call with false and nothing changed.
    if (state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE || above == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) {
        return false;
    }
    constexpr uint32_t allDesktops = 0xFFFFFFFF;

    // The window's own properties, read by the window manager when the window is mapped: keep the states
    // already there, add the two that are missing.
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t *current =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (current) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(current));
        const int count = xcb_get_property_value_length(current) / static_cast<int>(sizeof(xcb_atom_t));
        states.assign(values, values + count);
        free(current);
    }
    // E.g. existing {A, sticky} becomes {A, sticky, above}; a state already present is not
    // repeated.
    for (const xcb_atom_t wanted : {sticky, above}) {
        if (std::find(states.begin(), states.end(), wanted) == states.end()) {
            states.push_back(wanted);
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);

    // A mapped window changes its states through the window manager.
    if (mapped) {
        const xcb_window_t root = rootOf(connection, id);
        if (root != XCB_WINDOW_NONE) {
            constexpr uint32_t add = 1;
            constexpr uint32_t sourceApplication = 1;
            // One message adds both states, sticky and above, with the source marking a normal
            // application.
            sendToRoot(connection, root, id, state, {add, sticky, above, sourceApplication, 0});
            sendToRoot(connection, root, id, desktop, {allDesktops, sourceApplication, 0, 0, 0});
        }
    }
    xcb_flush(connection);
    // True only says the requests went out; whether the window manager honours them is not
    // checked.
    return true;
}

} // namespace vigilex
