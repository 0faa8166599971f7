/*
 * Starts a private dbus-daemon and learns its address through a pipe, and answers screen saver
 * calls on a bus whose address it is given. The service runs a GLib main loop on its own thread,
 * where GIO delivers method calls and changes in the name's ownership. The caller's thread sees
 * the results through State: the held cookies under a mutex, the name's status through atomics.
 * Teardown has a fixed order: quit the loop, join the thread, then free the loop and its context.
 */
#include "support/SessionBus.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace quorvane::test {

SessionBus::SessionBus() {
    // The daemon writes its address to descriptor 3 once it listens.
    int fds[2];
    if (pipe(fds) != 0) {
        why = "no pipe";
        return;
    }
    daemon = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--print-address=3"},
        std::vector<std::string>{}, "", fds[1]);
    // Our copy of the write end must go before reading: while it is open, read() below would see
    // no end of file if the daemon exited without printing an address, and would block for good.
    close(fds[1]);
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    // An empty address is also what makes ok() false.
    if (line.empty()) why = "dbus-daemon gave no address: " + daemon->readStderr();
    busAddress = line;
}

SessionBus::~SessionBus() = default;

ProcessResult SessionBus::playerctl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"playerctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, {clientEnv()}, 20);
}

namespace {

constexpr const char* screenSaverXml = R"(<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg direction="in" name="application" type="s"/>
      <arg direction="in" name="reason" type="s"/>
      <arg direction="out" name="cookie" type="u"/>
    </method>
    <method name="UnInhibit"><arg direction="in" name="cookie" type="u"/></method>
    <method name="SimulateUserActivity"/>
  </interface>
</node>)";

}  // namespace

// The context and loop exist before the thread starts, so the destructor can reach them from
// outside it. The service's destructor frees them, not State.
struct ScreenSaverService::State {
    mutable std::mutex lock;
    std::set<guint32> held;
    guint32 nextCookie = 1;
    std::atomic<bool> owned{false};
    std::atomic<bool> settled{false};  // the name was acquired or refused
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::thread thread;

    static void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data) {
        State& s = *static_cast<State*>(data);
        const std::lock_guard<std::mutex> hold(s.lock);
        if (g_strcmp0(method, "Inhibit") == 0) {
            // Cookies count up from 1: two Inhibit calls get 1 and 2, and UnInhibit(1) then leaves
            // {2}, one inhibition.
            const guint32 cookie = s.nextCookie++;
            s.held.insert(cookie);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
            return;
        }
        if (g_strcmp0(method, "UnInhibit") == 0) {
            guint32 cookie = 0;
            g_variant_get(parameters, "(u)", &cookie);
            // An unknown or already released cookie erases nothing and still gets the empty reply
            // below.
            s.held.erase(cookie);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    static void onAcquired(GDBusConnection*, const gchar*, gpointer data) {
        // owned is set before settled: the constructor stops waiting on settled, and ok() may read
        // owned right after.
        static_cast<State*>(data)->owned = true;
        static_cast<State*>(data)->settled = true;
    }
    static void onLost(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<State*>(data)->owned = false;
        static_cast<State*>(data)->settled = true;
    }
    static gboolean quit(gpointer data) {
        g_main_loop_quit(static_cast<State*>(data)->loop);
        return G_SOURCE_REMOVE;
    }

    void run(const std::string& address) {
        // GIO delivers the calls and name callbacks registered below to the context that is the
        // thread's default at that moment, so this push comes first.
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(screenSaverXml, nullptr);
        if (!connection || !node) {
            // Settled without owned ends the constructor's wait at once and leaves ok() false.
            settled = true;
        } else {
            static const GDBusInterfaceVTable vtable{&onMethod, nullptr, nullptr, {}};
            // The object is registered before the name is requested, so a client that sees the
            // name finds the object there.
            const guint object = g_dbus_connection_register_object(
                connection, "/org/freedesktop/ScreenSaver", node->interfaces[0], &vtable, this,
                nullptr, nullptr);
            const guint name = g_bus_own_name_on_connection(
                connection, "org.freedesktop.ScreenSaver", G_BUS_NAME_OWNER_FLAGS_NONE, &onAcquired,
                &onLost, this, nullptr);
            g_main_loop_run(loop);
            g_bus_unown_name(name);
            g_dbus_connection_unregister_object(connection, object);
        }
        if (node) g_dbus_node_info_unref(node);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
    }
};

ScreenSaverService::ScreenSaverService(const std::string& busAddress)
    : state(std::make_unique<State>()) {
    State& s = *state;
    // The address is copied into the thread, which outlives the constructor's argument; State
    // stays at one heap address for it.
    s.thread = std::thread([&s, busAddress] { s.run(busAddress); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!s.settled && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ScreenSaverService::~ScreenSaverService() {
    State& s = *state;
    // Called from outside the loop's thread, this queues quit on the context and wakes the loop to
    // run it there.
    g_main_context_invoke(s.context, &State::quit, &s);
    s.thread.join();
    g_main_loop_unref(s.loop);
    g_main_context_unref(s.context);
}

bool ScreenSaverService::ok() const { return state->owned; }

int ScreenSaverService::inhibitions() const {
    const std::lock_guard<std::mutex> hold(state->lock);
    return static_cast<int>(state->held.size());
}

}  // namespace quorvane::test
