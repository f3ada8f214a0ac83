// A tiny X11 client for tests: one top-level window whose _NET_WM_PID is this process, answering
// _NET_WM_PING as a window manager expects. With "--no-ping" its WM_PROTOCOLS leave _NET_WM_PING out.
// Prints "ready <window id>" on standard output once the window is mapped, then serves until killed
// or its connection ends.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// only_if_exists is 0, so the name is created if the server does not know it yet. A failed reply
// gives XCB_NONE. The reply is allocated with malloc, hence the free().
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    // Only an exact "--no-ping" as the first argument turns answering off. Any other argument is
    // ignored.
    const bool answersPing = !(argc > 1 && std::strcmp(argv[1], "--no-ping") == 0);
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The iterator is stepped forward to the screen that the display name selected.
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(connection, "_NET_WM_PING");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    const xcb_atom_t wmPid = atom(connection, "_NET_WM_PID");

    const xcb_window_t window = xcb_generate_id(connection);
    // XCB takes value-list entries in the order of their mask bits: the background pixel first,
    // then the event mask.
    const uint32_t values[] = {screens.data->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 10, 10, 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screens.data->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, wmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    const xcb_atom_t list[] = {deleteWindow, ping};
    // A count of 1 lists only WM_DELETE_WINDOW, which leaves _NET_WM_PING out.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, answersPing ? 2 : 1,
                        list);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    // The line is printed after the flush, so the window already exists on the server when the
    // reader sees its id.
    std::printf("ready %u\n", window);
    std::fflush(stdout);

    // xcb_wait_for_event returns null once the connection fails, and that ends the loop.
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        // The high bit marks events that came through SendEvent. Masking it off lets the window
        // manager's ping match XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
            if (message->type == protocols && message->data.data32[0] == ping && answersPing) {
                xcb_client_message_event_t reply = *message;
                reply.response_type = XCB_CLIENT_MESSAGE;
                // Following EWMH, the ping goes back to the root window with the window field set
                // to root, and the substructure masks let the window manager receive it.
                reply.window = root;
                xcb_send_event(connection, 0, root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                               reinterpret_cast<const char *>(&reply));
                xcb_flush(connection);
            }
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
