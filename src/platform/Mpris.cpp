/*
 * Puts the player on the desktop's session bus as an MPRIS media player. start hands an identity
 * and a first state to a thread with its own GLib main context, which connects, registers the two
 * interfaces and then claims a bus name. A control call from the bus changes nothing in the player
 * directly: it is queued as a request, and a Wake event tells the event loop to fetch it with
 * takeRequests. The other way, publish stores the player's state, from which the bus thread
 * answers property reads and signals differences. One non-recursive mutex guards what both threads
 * share, so code holding it must not call request, positionNow or metadata.
 */
#include "platform/Mpris.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/Events.h"

namespace quorvane::platform {

namespace {

constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
// The one track's id: an object path of ours (/org/mpris is reserved for the specification's
// own paths).
constexpr const char* trackId = "/org/quorvane/quorvane/piece";

// GDBus checks incoming calls against this description before any handler runs: wrong argument
// types, unknown members and writes to read-only properties are refused there. The handlers can
// therefore unpack their values without checking types. A property added here also needs a branch
// in onGetProperty, and in onSetProperty if it is writable.
constexpr const char* introspection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="Fullscreen" type="b" access="readwrite"/>
    <property name="CanSetFullscreen" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

// The bus counts time in whole microseconds, the player in seconds as a double: 2.5 s is 2500000
// on the bus.
constexpr double microseconds = 1e6;

const char* playbackName(MprisPlayback p) {
    switch (p) {
        case MprisPlayback::Playing:
            return "Playing";
        case MprisPlayback::Paused:
            return "Paused";
        case MprisPlayback::Stopped:
            return "Stopped";
    }
    // Reached only by a value outside the enumeration; it keeps the result from ever being null,
    // which g_variant_new_string does not accept.
    return "Stopped";
}

// The session bus's address as the environment gives it: DBUS_SESSION_BUS_ADDRESS, else the
// bus socket in XDG_RUNTIME_DIR. Never an autolaunched bus (dbus-launch): with no session bus
// there is nothing to tell, and no daemon is to be left behind.
std::string sessionBusAddress() {
    // A variable that is set but empty counts as unset, so the search goes on to the runtime
    // folder.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return address;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    // The path must exist and be a socket; otherwise the result is empty and run makes no
    // connection at all.
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    // Characters such as commas and spaces have to be escaped in a D-Bus address. With
    // XDG_RUNTIME_DIR=/run/user/1000 the result is unix:path=/run/user/1000/bus. The escaped copy
    // is ours to free.
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

}  // namespace

// The callbacks get a bare pointer to this object as their data, so it must outlive the bus
// thread; the destructor joins that thread before the state is freed.
struct MprisService::State {
    // Shared with the player's thread, under `lock`.
    std::mutex lock;
    // Written once, in start, before the thread exists. That is why run and onNameLost may read
    // busName without the lock.
    MprisIdentity identity;
    MprisState current;
    gint64 toldAt = 0;  // g_get_monotonic_time() of `current`
    // Oldest first; filled by request on the bus thread and emptied by takeRequests.
    std::vector<MprisRequest> requests;
    // The bus name held now; empty before one is acquired and after it is lost.
    std::string owned;
    bool announcing = false;  // an announcement waits on the bus thread

    // Made and freed by the player's thread, used by the bus thread.
    GMainContext* context = nullptr;
    // Runs on `context`, and is quit only by a callback dispatched there, so a quit asked for
    // before the loop starts is not lost.
    GMainLoop* loop = nullptr;
    // Breaks off a connection attempt that is still waiting when the service is destroyed.
    GCancellable* cancellable = nullptr;
    // Atomic because the bus thread reads it without taking the lock.
    std::atomic<bool> stopping{false};
    std::thread thread;

    // The bus thread's alone.
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint rootObject = 0, playerObject = 0, owner = 0;
    // Set once the name with the process id has been tried, so that losing this one too does not
    // start another round.
    bool triedInstance = false;
    // The state listeners were last told of; announce sends only what differs from it.
    MprisState announced;

    void run();
    void own(const std::string& name);
    void announce();
    void request(MprisRequestType type, double value = 0.0);
    // The position now, in microseconds: the one told, run on while playing.
    gint64 positionNow();
    GVariant* metadata();

    // GDBus's callbacks, on the bus thread; `data` is the State.
    static void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                         const gchar* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*,
                                   const gchar* interface, const gchar* property, GError** error,
                                   gpointer data);
    static gboolean onSetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* property, GVariant* value, GError** error,
                                  gpointer data);
    static void onNameAcquired(GDBusConnection*, const gchar* name, gpointer data);
    static void onNameLost(GDBusConnection* connection, const gchar*, gpointer data);
    static gboolean announceNow(gpointer data);
    static gboolean quitLoop(gpointer data);
};

namespace {

// With an explicit length of 0 the null pointer is not read; the result is an empty array of
// strings.
GVariant* noStrings() { return g_variant_new_strv(nullptr, 0); }

}  // namespace

// Every path has to answer the invocation exactly once, since answering also gives up the
// reference to it. The answer means that the request was accepted for the queue, not that the
// player has acted on it.
void MprisService::State::onMethod(GDBusConnection*, const gchar*, const gchar*,
                                   const gchar* interface, const gchar* method,
                                   GVariant* parameters, GDBusMethodInvocation* invocation,
                                   gpointer data) {
    State& s = *static_cast<State*>(data);
    const std::string name = method;
    if (g_strcmp0(interface, rootInterface) == 0) {
        if (name == "Quit") s.request(MprisRequestType::Quit);
        g_dbus_method_invocation_return_value(invocation, nullptr);  // Raise: CanRaise is false
        return;
    }
    static const struct {
        const char* method;
        MprisRequestType type;
    } plain[] = {{"Next", MprisRequestType::Next},   {"Previous", MprisRequestType::Previous},
                 {"Pause", MprisRequestType::Pause}, {"PlayPause", MprisRequestType::PlayPause},
                 {"Stop", MprisRequestType::Stop},   {"Play", MprisRequestType::Play}};
    for (const auto& p : plain) {
        if (name == p.method) {
            s.request(p.type);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
    }
    if (name == "Seek") {
        gint64 offset = 0;
        g_variant_get(parameters, "(x)", &offset);
        // An offset of -5000000 becomes a request of -5.0 seconds. It is passed on unclamped, so
        // whoever takes the request must deal with a target before the start or past the end.
        s.request(MprisRequestType::SeekBy, static_cast<double>(offset) / microseconds);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    if (name == "SetPosition") {
        const gchar* track = nullptr;
        gint64 position = 0;
        // The & in the format borrows the track's string from `parameters` instead of copying it,
        // so it must not be freed here.
        g_variant_get(parameters, "(&ox)", &track, &position);
        double length = 0.0;
        {
            // Held just long enough to copy the length, because request below takes the same lock.
            const std::lock_guard<std::mutex> hold(s.lock);
            length = s.identity.length;
        }
        // Another track's id, or a position outside the track: nothing happens.
        const double seconds = static_cast<double>(position) / microseconds;
        // Both ends count as inside the track. With a length of 200 s, position 200000000 is
        // passed on and 200000001 is ignored; the caller gets the same empty answer either way.
        if (g_strcmp0(track, trackId) == 0 && seconds >= 0.0 && seconds <= length) {
            s.request(MprisRequestType::SetPosition, seconds);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    // OpenUri: the player plays its one piece.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED,
                                          "quorvane plays only its own piece");
}

GVariant* MprisService::State::onGetProperty(GDBusConnection*, const gchar*, const gchar*,
                                             const gchar* interface, const gchar* property,
                                             GError** error, gpointer data) {
    State& s = *static_cast<State*>(data);
    const std::string name = property;
    // Position and Metadata are answered before the lock is taken, because their helpers lock it
    // themselves and a second lock from the same thread would hang.
    if (name == "Position") return g_variant_new_int64(s.positionNow());
    if (name == "Metadata") return s.metadata();
    const std::lock_guard<std::mutex> hold(s.lock);
    const MprisState& now = s.current;
    if (g_strcmp0(interface, rootInterface) == 0) {
        if (name == "CanQuit" || name == "CanSetFullscreen") return g_variant_new_boolean(TRUE);
        if (name == "CanRaise" || name == "HasTrackList") return g_variant_new_boolean(FALSE);
        if (name == "Fullscreen") return g_variant_new_boolean(now.fullscreen);
        if (name == "Identity") return g_variant_new_string(s.identity.identity.c_str());
        if (name == "DesktopEntry") return g_variant_new_string(s.identity.desktopEntry.c_str());
        if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return noStrings();
    } else {
        if (name == "PlaybackStatus") return g_variant_new_string(playbackName(now.playback));
        if (name == "LoopStatus") return g_variant_new_string(now.loop ? "Track" : "None");
        // The piece plays at its own pace only.
        if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") {
            return g_variant_new_double(1.0);
        }
        if (name == "Volume") return g_variant_new_double(now.volume);
        if (name == "CanGoNext") return g_variant_new_boolean(now.canGoNext);
        if (name == "CanGoPrevious") return g_variant_new_boolean(now.canGoPrevious);
        if (name == "CanPlay" || name == "CanPause" || name == "CanSeek" || name == "CanControl") {
            return g_variant_new_boolean(TRUE);
        }
    }
    // GDBus expects the error to be set whenever null is returned.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

// Nothing is stored here: each accepted value becomes a request, and a read goes on giving the old
// value until the player publishes the new one.
gboolean MprisService::State::onSetProperty(GDBusConnection*, const gchar*, const gchar*,
                                            const gchar*, const gchar* property, GVariant* value,
                                            GError** error, gpointer data) {
    State& s = *static_cast<State*>(data);
    const std::string name = property;
    if (name == "Volume") {
        // Out-of-range volumes are pulled in, not refused: 1.5 is requested as 1.0 and -0.2 as
        // 0.0.
        s.request(MprisRequestType::SetVolume, std::clamp(g_variant_get_double(value), 0.0, 1.0));
        return TRUE;
    }
    if (name == "Fullscreen") {
        // A request carries one double, so flags travel as 1.0 and 0.0.
        s.request(MprisRequestType::SetFullscreen, g_variant_get_boolean(value) ? 1.0 : 0.0);
        return TRUE;
    }
    if (name == "LoopStatus") {
        const std::string loop = g_variant_get_string(value, nullptr);
        if (loop != "None" && loop != "Track" && loop != "Playlist") {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                        "LoopStatus is None, Track or Playlist, not %s", loop.c_str());
            return FALSE;
        }
        // The one piece is the whole playlist too.
        s.request(MprisRequestType::SetLoop, loop == "None" ? 0.0 : 1.0);
        return TRUE;
    }
    if (name == "Rate") {
        // A rate of 0 is a pause; any other stays 1, the only rate there is.
        if (g_variant_get_double(value) == 0.0) s.request(MprisRequestType::Pause);
        return TRUE;
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s is read-only", property);
    return FALSE;
}

void MprisService::State::onNameAcquired(GDBusConnection*, const gchar* name, gpointer data) {
    State& s = *static_cast<State*>(data);
    const std::lock_guard<std::mutex> hold(s.lock);
    s.owned = name;
}

// GDBus calls this when the name cannot be had as well as when it is taken away later. A null or
// closed connection means the bus itself is gone, and then another name would not help.
void MprisService::State::onNameLost(GDBusConnection* connection, const gchar*, gpointer data) {
    State& s = *static_cast<State*>(data);
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        s.owned.clear();
    }
    // Another player of ours holds the name: this one goes by its process, as MPRIS has it.
    if (!connection || s.triedInstance || g_dbus_connection_is_closed(connection)) return;
    s.triedInstance = true;
    // The old claim is given up before own overwrites `owner`; otherwise its id would be lost and
    // it could not be released.
    g_bus_unown_name(s.owner);
    s.owner = 0;
    // For process 4242 the name ends in .instance4242, which sets two running players apart.
    s.own("org.mpris.MediaPlayer2." + s.identity.busName + ".instance" +
          std::to_string(static_cast<long>(getpid())));
}

gboolean MprisService::State::announceNow(gpointer data) {
    static_cast<State*>(data)->announce();
    return G_SOURCE_REMOVE;
}

gboolean MprisService::State::quitLoop(gpointer data) {
    g_main_loop_quit(static_cast<State*>(data)->loop);
    return G_SOURCE_REMOVE;
}

void MprisService::State::request(MprisRequestType type, double value) {
    {
        const std::lock_guard<std::mutex> hold(lock);
        requests.push_back({type, value});
    }
    // Posted after the lock is released, so the woken thread does not run straight into it. The
    // request is already queued by then, so a loop that reacts at once will find it.
    postWake();
}

// Told 10.0 s while playing and asked 2.5 s later, this gives 12500000; when paused or stopped it
// stays at 10000000. The clock is monotonic, so setting the system time does not move the
// position.
gint64 MprisService::State::positionNow() {
    const std::lock_guard<std::mutex> hold(lock);
    double seconds = current.position;
    if (current.playback == MprisPlayback::Playing) {
        seconds += static_cast<double>(g_get_monotonic_time() - toldAt) / microseconds;
    }
    // Stops the estimate at the end of the piece if no newer state has been published. The clamp
    // needs a length that is not negative.
    seconds = std::clamp(seconds, 0.0, identity.length);
    return static_cast<gint64>(seconds * microseconds);
}

GVariant* MprisService::State::metadata() {
    const std::lock_guard<std::mutex> hold(lock);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(trackId));
    g_variant_builder_add(&b, "{sv}", "mpris:length",
                          g_variant_new_int64(static_cast<gint64>(identity.length * microseconds)));
    g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(identity.title.c_str()));
    // The artist is sent as a list even though there is just one name.
    const gchar* artists[] = {identity.artist.c_str(), nullptr};
    g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
    // The key is left out when there is no picture, so listeners are not handed an empty address.
    if (!identity.artUrl.empty()) {
        g_variant_builder_add(&b, "{sv}", "mpris:artUrl",
                              g_variant_new_string(identity.artUrl.c_str()));
    }
    return g_variant_builder_end(&b);
}

void MprisService::State::own(const std::string& name) {
    // Without queueing, a name already taken leads to onNameLost at once instead of a wait for its
    // holder to leave. That is what makes the fallback name work.
    owner =
        g_bus_own_name_on_connection(connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                     &onNameAcquired, &onNameLost, this, nullptr);
}

// Compares the newest state with the last one announced, so several publishes in between merge. If
// the volume goes from 1.0 to 0.5 and then 0.7 before this runs, listeners hear only 0.7; if it
// returns to 1.0, they hear nothing.
void MprisService::State::announce() {
    MprisState now;
    gint64 position = 0;
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Cleared under the same lock that copies the state: a publish after this point queues a
        // new announcement, and one before it is already in the copy.
        announcing = false;
        now = current;
    }
    if (!connection) return;
    // Read outside the block above because positionNow takes the lock itself.
    position = positionNow();
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    bool any = false;
    auto add = [&](const char* name, GVariant* value) {
        g_variant_builder_add(&changed, "{sv}", name, value);
        any = true;
    };
    if (now.playback != announced.playback) {
        add("PlaybackStatus", g_variant_new_string(playbackName(now.playback)));
    }
    if (now.loop != announced.loop) {
        add("LoopStatus", g_variant_new_string(now.loop ? "Track" : "None"));
    }
    if (now.volume != announced.volume) add("Volume", g_variant_new_double(now.volume));
    if (now.canGoNext != announced.canGoNext) {
        add("CanGoNext", g_variant_new_boolean(now.canGoNext));
    }
    if (now.canGoPrevious != announced.canGoPrevious) {
        add("CanGoPrevious", g_variant_new_boolean(now.canGoPrevious));
    }
    const char* nobody = nullptr;  // to every listener
    if (any) {
        // Building the message consumes `changed`, and the null stands for an empty list of
        // invalidated properties. The signal names a single interface, which is why Fullscreen, a
        // property of the root interface, needs its own below.
        g_dbus_connection_emit_signal(
            connection, nobody, objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(sa{sv}as)", playerInterface, &changed, nullptr), nullptr);
    } else {
        // An unused builder still holds memory, which has to be released by hand.
        g_variant_builder_clear(&changed);
    }
    if (now.fullscreen != announced.fullscreen) {
        GVariantBuilder root;
        g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&root, "{sv}", "Fullscreen", g_variant_new_boolean(now.fullscreen));
        g_dbus_connection_emit_signal(
            connection, nobody, objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(sa{sv}as)", rootInterface, &root, nullptr), nullptr);
    }
    // Several seeks since the last announcement give one signal, with the position as it is now.
    if (now.seeks != announced.seeks) {
        g_dbus_connection_emit_signal(connection, nobody, objectPath, playerInterface, "Seeked",
                                      g_variant_new("(x)", position), nullptr);
    }
    announced = now;
}

// The whole life of the bus thread. If there is no bus or the connection fails, it simply ends,
// and the player carries on without the service.
void MprisService::State::run() {
    // Has to come before the connection is used: GDBus delivers method calls and name callbacks to
    // the context that is the thread's default when the object is registered or the name claimed.
    g_main_context_push_thread_default(context);
    const std::string address = sessionBusAddress();
    if (!address.empty() && !stopping) {
        GError* error = nullptr;
        // A private connection, not the process-wide shared one, so closing it at the end disturbs
        // nobody else. The flags make it log in as a client and greet the bus, which gives it an
        // address there.
        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, &error);
        g_clear_error(&error);
    }
    if (connection) {
        GError* error = nullptr;
        node = g_dbus_node_info_new_for_xml(introspection, &error);
        g_clear_error(&error);
        static const GDBusInterfaceVTable vtable{&onMethod, &onGetProperty, &onSetProperty, {}};
        if (node) {
            GDBusInterfaceInfo* root = g_dbus_node_info_lookup_interface(node, rootInterface);
            GDBusInterfaceInfo* player = g_dbus_node_info_lookup_interface(node, playerInterface);
            rootObject = g_dbus_connection_register_object(connection, objectPath, root, &vtable,
                                                           this, nullptr, nullptr);
            playerObject = g_dbus_connection_register_object(connection, objectPath, player,
                                                             &vtable, this, nullptr, nullptr);
        }
        // The name is claimed only once both interfaces answer, so a client that sees the name
        // appear can call them right away.
        if (rootObject && playerObject) {
            {
                const std::lock_guard<std::mutex> hold(lock);
                // Listeners read the first values themselves, so differences are counted from
                // here. An announcement queued before this point finds nothing changed.
                announced = current;
            }
            own("org.mpris.MediaPlayer2." + identity.busName);
            // If stopping is set after this check, the quit callback is waiting in the context and
            // ends the loop once it runs.
            if (!stopping) g_main_loop_run(loop);
            // `owner` is whichever claim is current, the plain name or the one with the process
            // id.
            if (owner) g_bus_unown_name(owner);
            // What is queued (the name's release) goes out before the connection closes.
            g_dbus_connection_flush_sync(connection, nullptr, nullptr);
        }
        if (rootObject) g_dbus_connection_unregister_object(connection, rootObject);
        if (playerObject) g_dbus_connection_unregister_object(connection, playerObject);
        if (node) g_dbus_node_info_unref(node);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        connection = nullptr;
    }
    g_main_context_pop_thread_default(context);
}

MprisService::MprisService() : state(std::make_unique<State>()) {}

// The order matters: the flag and the cancel cover a thread still connecting, the quit covers one
// in its loop, and the GLib objects are released only after the join, when the thread can no
// longer use them.
MprisService::~MprisService() {
    State& s = *state;
    if (!s.thread.joinable()) return;
    s.stopping = true;
    g_cancellable_cancel(s.cancellable);
    g_main_context_invoke(s.context, &State::quitLoop, &s);
    s.thread.join();
    g_object_unref(s.cancellable);
    g_main_loop_unref(s.loop);
    g_main_context_unref(s.context);
}

// The fields are filled without the lock because the thread that shares them starts on the last
// line. A second call does nothing and keeps the first identity.
void MprisService::start(const MprisIdentity& identity, const MprisState& initial) {
    State& s = *state;
    if (s.thread.joinable()) return;
    s.identity = identity;
    s.current = initial;
    s.toldAt = g_get_monotonic_time();
    s.context = g_main_context_new();
    s.loop = g_main_loop_new(s.context, FALSE);
    s.cancellable = g_cancellable_new();
    s.thread = std::thread([&s] { s.run(); });
}

void MprisService::publish(const MprisState& now) {
    State& s = *state;
    // Before start there is no context to post to, and the state is dropped.
    if (!s.context) return;
    const std::lock_guard<std::mutex> hold(s.lock);
    const MprisState& was = s.current;
    // Must be worked out before `current` is overwritten, since `was` refers to it. The position
    // is left out on purpose: it changes all the time during play, and a jump shows in `seeks`
    // instead.
    const bool changed = now.playback != was.playback || now.volume != was.volume ||
                         now.loop != was.loop || now.fullscreen != was.fullscreen ||
                         now.canGoNext != was.canGoNext || now.canGoPrevious != was.canGoPrevious ||
                         now.seeks != was.seeks;
    // Stored with its time even when nothing needs announcing, so that positionNow counts on from
    // the newest position.
    s.current = now;
    s.toldAt = g_get_monotonic_time();
    if (!changed || s.announcing) return;
    s.announcing = true;
    // The call only queues announceNow for the bus thread, whose context this is, so holding the
    // lock here does not block against announce.
    g_main_context_invoke(s.context, &State::announceNow, &s);
}

// Swapping with an empty list hands over each request once and keeps the lock short. The result
// may be empty, for instance when an earlier call already took what a Wake event stood for.
std::vector<MprisRequest> MprisService::takeRequests() {
    const std::lock_guard<std::mutex> hold(state->lock);
    std::vector<MprisRequest> taken;
    taken.swap(state->requests);
    return taken;
}

// Returns a copy, because the bus thread may change the name as soon as the lock is released.
std::string MprisService::ownedName() const {
    const std::lock_guard<std::mutex> hold(state->lock);
    return state->owned;
}

}  // namespace quorvane::platform
