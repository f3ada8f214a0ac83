/*
 * Answers window questions about a process on an X11 display over xcb with the EWMH atoms. Public
 * calls open the connection through ensureConnected, lazily and again after a break;
 * probeResponding, topLevelWindows and activate find a process's windows through windowsOf.
 * probeResponding registers a PendingProbe under a fresh token, watches the root's substructure
 * and pings each window that lists _NET_WM_PING. It then waits until drainEvents, run by the
 * socket notifier, sees a matching answer or the limit passes. Impl owns the connection and weak
 * references to the probes; dropping the connection answers every waiting probe as responding.
 */
#include "platform/linux/X11WindowFacts.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <qcoro/qcorosignal.h>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vigilex {

namespace {

// Frees what xcb allocated.
template<typename T> struct XcbFree
{
    // xcb hands out replies and events allocated with malloc, so they are released with free.
    void operator()(T *pointer) const { std::free(pointer); }
};
template<typename T> using XcbPtr = std::unique_ptr<T, XcbFree<T>>;

// One probe waiting for answers: the first answer (or the end of the connection) gives `reply`.
struct PendingProbe
{
    // Only answers naming one of these windows count for this probe.
    QSet<xcb_window_t> windows;
    bool answered = false;
    // Shared with the awaiting coroutine, which keeps it alive while it waits.
    std::shared_ptr<OneAnswer> reply = std::make_shared<OneAnswer>();
};

} // namespace

struct X11WindowFacts::Impl
{
    Clock *clock = nullptr;
    QByteArray display;
    xcb_connection_t *connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    // Set only after the EWMH atoms were fetched; wiping is needed only then.
    bool ewmhReady = false;
    int screen = 0;
    xcb_window_t root = XCB_NONE;
    // Mirrors the event mask last set on root, so watchRoot sends a request only on a change.
    bool watchingRoot = false;
    std::unique_ptr<QSocketNotifier> notifier;
    // Source of probe tokens; 0 is skipped on wraparound.
    quint32 lastToken = 0;
    // Weak references: the coroutine owns each probe, and a finished probe is found here only
    // until finishProbe removes it.
    QHash<quint32, std::weak_ptr<PendingProbe>> pending;

    ~Impl() { disconnect(); }

    void disconnect()
    {
        // The notifier goes first so its callback cannot reach a connection being freed; the EWMH
        // data is wiped before the connection it belongs to.
        notifier.reset();
        if (ewmhReady) {
            xcb_ewmh_connection_wipe(&ewmh);
            ewmhReady = false;
        }
        if (connection) {
            xcb_disconnect(connection);
            connection = nullptr;
        }
        // Probes waiting on this connection get no answer any more: without a window system every
        // process counts as responding.
        for (const auto &weak : std::as_const(pending)) {
            if (auto probe = weak.lock()) {
                probe->answered = true;
                probe->reply->give(true);
            }
        }
        pending.clear();
    }

    bool connected() const { return connection && !xcb_connection_has_error(connection) && ewmhReady; }

    // Answers to pings come back to the root window as client messages sent with the substructure masks:
    // watching the root's substructure receives them (beside other clients, the window manager included).
    // The same mask also reports every top-level window that any program maps, moves or closes, so it is
    // selected only while a probe waits: between probes the desktop's window traffic never wakes us.
    void watchRoot(bool watch)
    {
        if (!connected() || watchingRoot == watch) {
            return;
        }
        const uint32_t mask = watch ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        watchingRoot = watch;
    }

    // Forgets a finished probe; the root is no longer watched once none waits.
    void finishProbe(quint32 token)
    {
        pending.remove(token);
        if (pending.isEmpty()) {
            watchRoot(false);
        }
    }

    bool ensureConnected(QObject *owner)
    {
        if (connected()) {
            return true;
        }
        disconnect();
        const char *name = display.isEmpty() ? nullptr : display.constData();
        // With neither a given display nor $DISPLAY, no connection is attempted.
        if (!name && qEnvironmentVariableIsEmpty("DISPLAY")) {
            return false;
        }
        // xcb_connect returns a connection object even on failure, and that object still has to be
        // released with xcb_disconnect.
        connection = xcb_connect(name, &screen);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return false;
        }
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(connection, &ewmh);
        if (!xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return false;
        }
        ewmhReady = true;
        // The screen number comes from the display name and may name a screen the server lacks.
        if (screen < 0 || screen >= ewmh.nb_screens) {
            disconnect();
            return false;
        }
        root = ewmh.screens[screen]->root;
        // A fresh connection has selected no events on root yet.
        watchingRoot = false;
        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        // With `owner` as context, the slot is disconnected once the owner is destroyed.
        QObject::connect(notifier.get(), &QSocketNotifier::activated, owner, [this] { drainEvents(); });
        return true;
    }

    // Handles every event xcb has read or can read now.
    void drainEvents()
    {
        if (!connection) {
            return;
        }
        // Polling also takes events xcb already read into its queue while waiting for replies;
        // those bytes left the socket and would not wake the notifier again.
        while (xcb_generic_event_t *raw = xcb_poll_for_event(connection)) {
            XcbPtr<xcb_generic_event_t> event(raw);
            // The top bit marks events another client sent through SendEvent, as ping answers are,
            // so it is masked off before comparing the type.
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
                continue;
            }
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event.get());
            // Only a 32-bit WM_PROTOCOLS message carrying _NET_WM_PING is an answer; the token
            // rides in the timestamp field and the window in the third field, as sendPing put
            // them.
            if (message->format != 32 || message->type != ewmh.WM_PROTOCOLS ||
                message->data.data32[0] != ewmh._NET_WM_PING) {
                continue;
            }
            const quint32 token = message->data.data32[1];
            const xcb_window_t window = message->data.data32[2];
            const auto it = pending.constFind(token);
            // Tokens of finished or foreign probes are ignored.
            if (it == pending.cend()) {
                continue;
            }
            // A probe already gone, or an answer for a window it did not ping, is passed over.
            if (auto probe = it->lock(); probe && probe->windows.contains(window)) {
                probe->answered = true;
                probe->reply->give(true);
            }
        }
        // A broken connection is dropped here, which answers every waiting probe as responding;
        // the next public call reconnects.
        if (xcb_connection_has_error(connection)) {
            disconnect();
        }
    }

    std::optional<uint32_t> pidOf(xcb_window_t window)
    {
        uint32_t pid = 0;
        xcb_generic_error_t *error = nullptr;
        const bool ok = xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window), &pid, &error);
        std::free(error);
        // Any pid the property holds is returned, 0 included; the callers compare or filter it.
        return ok ? std::optional<uint32_t>(pid) : std::nullopt;
    }

    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        xcb_generic_error_t *error = nullptr;
        XcbPtr<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error));
        std::free(error);
        if (!reply) {
            return {};
        }
        const xcb_window_t *list = xcb_query_tree_children(reply.get());
        const int length = xcb_query_tree_children_length(reply.get());
        std::vector<xcb_window_t> result;
        result.reserve(std::size_t(std::max(length, 0)));
        for (int i = 0; i < length; ++i) {
            result.push_back(list[i]);
        }
        return result;
    }

    // The client windows: the window manager's list when it keeps one, else the root's children that
    // carry a pid and, for those that do not (frames), their children that do.
    std::vector<xcb_window_t> clientWindows()
    {
        xcb_ewmh_get_windows_reply_t clients{};
        xcb_generic_error_t *error = nullptr;
        if (xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screen), &clients, &error)) {
            std::vector<xcb_window_t> list;
            list.reserve(clients.windows_len);
            for (uint32_t i = 0; i < clients.windows_len; ++i) {
                list.push_back(clients.windows[i]);
            }
            xcb_ewmh_get_windows_reply_wipe(&clients);
            // An empty client list is treated like a missing one and falls back to walking the
            // window tree.
            if (!list.empty()) {
                return list;
            }
        }
        std::free(error);
        std::vector<xcb_window_t> list;
        const std::vector<xcb_window_t> tops = children(root);
        for (const xcb_window_t top : tops) {
            if (pidOf(top)) {
                list.push_back(top);
                continue;
            }
            // A top-level window without a pid is taken as a frame of a reparenting manager, and
            // only its direct children are searched, one level deep.
            const std::vector<xcb_window_t> inners = children(top);
            for (const xcb_window_t inner : inners) {
                if (pidOf(inner)) {
                    list.push_back(inner);
                }
            }
        }
        return list;
    }

    std::vector<xcb_window_t> windowsOf(qint64 pid)
    {
        std::vector<xcb_window_t> result;
        // _NET_WM_PID is a 32-bit cardinal, so a pid outside 1 to UINT32_MAX can own no window.
        if (pid <= 0 || pid > qint64(UINT32_MAX)) {
            return result;
        }
        for (const xcb_window_t window : clientWindows()) {
            if (const auto owner = pidOf(window); owner && qint64(*owner) == pid) {
                result.push_back(window);
            }
        }
        return result;
    }

    bool supportsPing(xcb_window_t window)
    {
        xcb_generic_error_t *error = nullptr;
        XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, ewmh.WM_PROTOCOLS, XCB_ATOM_ATOM, 0, 64), &error));
        std::free(error);
        if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) {
            return false;
        }
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        // The value length is in bytes, so it is divided by the atom size to count atoms.
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i) {
            if (atoms[i] == ewmh._NET_WM_PING) {
                return true;
            }
        }
        return false;
    }

    void sendPing(xcb_window_t window, quint32 token)
    {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof(message));
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = ewmh.WM_PROTOCOLS;
        message.data.data32[0] = ewmh._NET_WM_PING;
        // Under EWMH the client echoes the timestamp slot back unchanged, so it carries the token
        // that drainEvents looks up; the third slot names the window.
        message.data.data32[1] = token;
        message.data.data32[2] = window;
        // No propagation and an empty mask send the event to the client that created the window.
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    }
};

X11WindowFacts::X11WindowFacts(QByteArray display, Clock &clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->clock = &clock;
    d->display = std::move(display);
}

X11WindowFacts::~X11WindowFacts() = default;

bool X11WindowFacts::isConnected() const
{
    return d->connected();
}

std::optional<qint64> X11WindowFacts::frontmostPid()
{
    if (!d->ensureConnected(this)) {
        return std::nullopt;
    }
    xcb_window_t active = XCB_NONE;
    xcb_generic_error_t *error = nullptr;
    const bool ok =
        xcb_ewmh_get_active_window_reply(&d->ewmh, xcb_ewmh_get_active_window(&d->ewmh, d->screen), &active, &error);
    std::free(error);
    std::optional<qint64> pid;
    // No active window, a failed read or a pid of 0 all give nothing.
    if (ok && active != XCB_NONE) {
        if (const auto owner = d->pidOf(active); owner && *owner > 0) {
            pid = qint64(*owner);
        }
    }
    // Handles answers xcb queued while waiting for these replies.
    d->drainEvents();
    return pid;
}

std::vector<WindowFacts::WindowId> X11WindowFacts::topLevelWindows(qint64 pid)
{
    if (!d->ensureConnected(this)) {
        return {};
    }
    const auto windows = d->windowsOf(pid);
    d->drainEvents();
    return {windows.begin(), windows.end()};
}

QCoro::Task<bool> X11WindowFacts::probeResponding(qint64 pid, std::chrono::milliseconds limit)
{
    if (!d->ensureConnected(this)) {
        co_return true;
    }
    auto probe = std::make_shared<PendingProbe>();
    for (const xcb_window_t window : d->windowsOf(pid)) {
        if (d->supportsPing(window)) {
            probe->windows.insert(window);
        }
    }
    // A process with no pingable window cannot be probed and counts as responding.
    if (probe->windows.isEmpty()) {
        d->drainEvents();
        co_return true;
    }
    // E.g. lastToken at UINT32_MAX gives 0, which is skipped for 1, so a token of 0 never goes
    // out.
    quint32 token = ++d->lastToken;
    if (token == 0) {
        token = ++d->lastToken;
    }
    d->pending.insert(token, probe);
    // Selected before the pings go out (requests are handled in order), so no answer can pass unseen.
    d->watchRoot(true);
    for (const xcb_window_t window : std::as_const(probe->windows)) {
        d->sendPing(window, token);
    }
    xcb_flush(d->connection);
    d->drainEvents(); // answers read while the requests above waited for their replies
    // An answer already seen skips the wait.
    if (!probe->answered) {
        // The object can be destroyed during the wait; its Impl then answers the probe on
        // disconnect, and only the shared probe is touched afterwards.
        QPointer<X11WindowFacts> self(this);
        co_await awaitAnswer(*d->clock, limit, probe->reply);
        if (self) {
            self->d->drainEvents(); // an answer that arrived just at the limit still counts
            self->d->finishProbe(token);
        }
    } else {
        d->finishProbe(token);
    }
    // The probe is held by this coroutine, so its answer is read even if the object is gone.
    co_return probe->answered;
}

bool X11WindowFacts::activate(qint64 pid)
{
    if (!d->ensureConnected(this)) {
        return false;
    }
    // Only the first of the process's windows, in client-list order, is asked to become active.
    const auto windows = d->windowsOf(pid);
    if (windows.empty()) {
        d->drainEvents();
        return false;
    }
    // Source indication 2: a pager or similar acting for the user, which window managers honour.
    xcb_ewmh_request_change_active_window(&d->ewmh, d->screen, windows.front(), XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_NONE);
    xcb_flush(d->connection);
    d->drainEvents();
    // True means the request was sent; the window manager may still refuse it.
    return true;
}

} // namespace vigilex
