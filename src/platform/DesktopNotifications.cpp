/*
 * Shows desktop notifications over the session bus and passes clicks and closings back to the
 * owner. Show queues each request; the first one starts the bus connection, and OnBus then
 * subscribes to the signals and flushes the queue through Send. Replies arrive in OnNotifyReply,
 * which stores the id in State as lastId, the value that OnSignal, Send and CloseLast depend on.
 * This path needs a running main loop. NotifyBeforeExit stands apart: it uses a thread and
 * blocking calls, so it works without a loop.
 */
#include "platform/DesktopNotifications.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <sys/stat.h>

namespace platform {

namespace {
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
} // namespace

// Owned through a shared pointer by DesktopNotifications, while callbacks keep weak ones. A
// callback that locks it keeps it alive for its own duration, even if a handler destroys the
// owner.
struct DesktopNotifications::State
{
    std::string appName;
    Handlers handlers;
    GCancellable* cancellable = g_cancellable_new();
    // The main context of the constructing thread, kept so that failures found in Show are
    // reported there.
    GMainContext* context = g_main_context_ref_thread_default();
    GDBusConnection* bus = nullptr;
    // Moves from Unknown to Connecting and then to Ready or Missing, or directly to Missing when
    // no bus is named. Ready and Missing are final: a failed connection is not tried again.
    enum class Bus { Unknown, Connecting, Ready, Missing } busState = Bus::Unknown;
    guint actionSignal = 0, closedSignal = 0;
    // The id of the latest notification known to be shown; 0 when there is none or it has closed.
    std::uint32_t lastId = 0;

    struct Pending
    {
        std::string title, body;
        int timeoutMs;
        std::function<void(std::uint32_t)> done;
    };
    // Requests wait here until the bus state is known, and leave in the order they came.
    std::deque<Pending> pending;

    ~State()
    {
        // Cancelling ends calls still under way; their replies then find the weak pointer expired.
        // The subscriptions must go before the connection reference they were made on is released.
        g_cancellable_cancel(cancellable);
        if (bus) {
            if (actionSignal)
                g_dbus_connection_signal_unsubscribe(bus, actionSignal);
            if (closedSignal)
                g_dbus_connection_signal_unsubscribe(bus, closedSignal);
            g_object_unref(bus);
        }
        g_object_unref(cancellable);
        g_main_context_unref(context);
    }
};

namespace {

using State = DesktopNotifications::State;

// Async callbacks hold a weak reference: the owner may be gone when the
// answer comes.
std::weak_ptr<State>* NewWeak(const std::shared_ptr<State>& s)
{
    return new std::weak_ptr<State>(s);
}

// GLib would start a bus of its own (X11 autolaunch) when none is named;
// a program without a session bus just goes without notifications.
bool SessionBusNamed()
{
    // An empty variable counts as unset. The second chance is a socket named "bus" in the runtime
    // folder, and a plain file of that name does not count.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat st;
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
              GVariant* params, gpointer data)
{
    auto s = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!s)
        return;
    // The type is checked before unpacking because g_variant_get requires a format that matches
    // the value.
    if (g_strcmp0(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* action = nullptr;
        // The & borrows the string from `params`, so `action` must not be freed or kept after this
        // call.
        g_variant_get(params, "(u&s)", &id, &action);
        // Only our own notifications: the service broadcasts to everyone.
        if (id != 0 && id == s->lastId && g_strcmp0(action, "default") == 0 && s->handlers.clicked)
            s->handlers.clicked(id);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0, reason = 0;
        g_variant_get(params, "(uu)", &id, &reason);
        if (id == 0 || id != s->lastId)
            return;
        // Cleared before the handler runs, so that a Show made from inside it asks for a new
        // notification instead of replacing the closed one.
        s->lastId = 0;
        // Values outside 1 to 4 are folded into 4 before the cast, so a reason of 7 reaches the
        // handler as 4.
        if (reason < 1 || reason > 4)
            reason = 4;
        if (s->handlers.closed)
            s->handlers.closed(id, DesktopNotifications::CloseReason(reason));
    }
}

void DeleteWeak(gpointer data)
{
    delete static_cast<std::weak_ptr<State>*>(data);
}

void Send(const std::shared_ptr<State>& s, State::Pending p);

void FlushPending(const std::shared_ptr<State>& s)
{
    while (!s->pending.empty()) {
        // Each request is taken off the queue before it is handled, because its `done` may call
        // Show and change the queue. Without a ready bus the answer is id 0, which means not
        // shown.
        State::Pending p = std::move(s->pending.front());
        s->pending.pop_front();
        if (s->busState == State::Bus::Ready) {
            Send(s, std::move(p));
        } else if (p.done) {
            p.done(0);
        }
    }
}

void OnBus(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    auto s = weak->lock();
    if (!s) {
        // g_bus_get_finish hands over a reference, which has to be released here when no State is
        // left to keep it.
        if (bus)
            g_object_unref(bus);
        g_clear_error(&error);
        return;
    }
    g_clear_error(&error);
    if (!bus) {
        s->busState = State::Bus::Missing;
    } else {
        s->bus = bus;
        s->busState = State::Bus::Ready;
        // Subscribed before the queue is flushed, so the signals for the first notification are
        // not missed. Each subscription gets its own weak pointer, which DeleteWeak frees when it
        // ends.
        s->actionSignal = g_dbus_connection_signal_subscribe(
            bus, nullptr, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            OnSignal, NewWeak(s), DeleteWeak);
        s->closedSignal = g_dbus_connection_signal_subscribe(
            bus, nullptr, kInterface, "NotificationClosed", kPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, NewWeak(s), DeleteWeak);
    }
    FlushPending(s);
}

// Carries the state and the caller's callback through the single pointer of the C interface;
// OnNotifyReply takes ownership and frees it.
struct NotifyCall
{
    std::weak_ptr<State> state;
    std::function<void(std::uint32_t)> done;
};

void OnNotifyReply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    std::uint32_t id = 0;
    if (reply) {
        if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)")))
            g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
    }
    bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    auto s = call->state.lock();
    // When the owner is gone or the call was cancelled, `done` is not called at all. Other errors,
    // a timeout included, reach it as id 0.
    if (!s || cancelled)
        return;
    // A failed call leaves lastId alone, since the earlier notification may still be on screen.
    if (id)
        s->lastId = id;
    if (call->done)
        call->done(id);
}

// The arguments of Notify; `clickable` offers the default action.
GVariant* NotifyParameters(const std::string& appName, std::uint32_t replaces, const std::string& title,
                           const std::string& body, int timeoutMs, bool clickable)
{
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The default action is what a click on the notification invokes.
    if (clickable) {
        g_variant_builder_add(&actions, "s", "default");
        g_variant_builder_add(&actions, "s", "Open");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // g_variant_new consumes both builders, and the bus call takes over the floating result, so
    // neither the builders nor the parameters are freed by hand.
    return g_variant_new("(susssasa{sv}i)", appName.c_str(), guint32(replaces), "", title.c_str(), body.c_str(),
                         &actions, &hints, gint32(timeoutMs));
}

void Send(const std::shared_ptr<State>& s, State::Pending p)
{
    // Passing lastId lets the new notification take the place of the one still showing; 0 asks for
    // a separate one. It is read at sending time, not when Show was called.
    GVariant* params = NotifyParameters(s->appName, s->lastId, p.title, p.body, p.timeoutMs, true);
    g_dbus_connection_call(s->bus, kService, kPath, kInterface, "Notify", params,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                           DesktopNotifications::kReplyTimeoutMs, s->cancellable, OnNotifyReply,
                           new NotifyCall{s, std::move(p.done)});
}

gboolean FlushIdle(gpointer data)
{
    if (auto s = static_cast<std::weak_ptr<State>*>(data)->lock())
        FlushPending(s);
    // Runs once. The weak pointer is freed by DeleteWeak when the source is destroyed, so it must
    // not be deleted here.
    return G_SOURCE_REMOVE;
}

} // namespace

DesktopNotifications::DesktopNotifications(std::string appName)
    : m_state(std::make_shared<State>())
{
    m_state->appName = std::move(appName);
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::SetHandlers(Handlers handlers)
{
    m_state->handlers = std::move(handlers);
}

void DesktopNotifications::Show(const std::string& title, const std::string& body, int timeoutMs,
                                std::function<void(std::uint32_t)> done)
{
    auto& s = m_state;
    // Queued in every state, so that order is kept and FlushPending alone decides between sending
    // and reporting failure.
    s->pending.push_back({title, body, timeoutMs, std::move(done)});
    switch (s->busState) {
    case State::Bus::Unknown:
        if (!SessionBusNamed()) {
            s->busState = State::Bus::Missing;
            break;
        }
        s->busState = State::Bus::Connecting;
        // Not cancelled with this object: the process shares one session
        // connection, and cancelling its set-up fails it for every other
        // user. A late answer finds the owner gone and is dropped.
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, OnBus, NewWeak(s));
        return;
    case State::Bus::Connecting:
        return;
    case State::Bus::Ready:
        FlushPending(s);
        return;
    case State::Bus::Missing:
        break;
    }
    // Failures are reported from the main loop, as answers are.
    GSource* idle = g_idle_source_new();
    g_source_set_callback(idle, FlushIdle, NewWeak(s), DeleteWeak);
    // The context takes its own reference to the source, so the local one is dropped right after.
    g_source_attach(idle, s->context);
    g_source_unref(idle);
}

bool NotifyBeforeExit(const std::string& appName, const std::string& title, const std::string& body, int waitMs)
{
    if (!SessionBusNamed())
        return false;
    struct Call
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool shown = false;
    };
    // Shared with the thread because the wait below may give up first; the thread can then still
    // write its result. For the same reason the lambda captures by value.
    const auto call = std::make_shared<Call>();
    try {
        std::thread([call, appName, title, body, waitMs] {
            bool shown = false;
            if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
                // Not clickable, since nothing here listens for the signal. The reference from
                // g_bus_get_sync is released below, whether or not a reply came.
                GVariant* reply = g_dbus_connection_call_sync(
                    bus, kService, kPath, kInterface, "Notify", NotifyParameters(appName, 0, title, body, -1, false),
                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, waitMs, nullptr, nullptr);
                shown = reply != nullptr;
                if (reply)
                    g_variant_unref(reply);
                g_object_unref(bus);
            }
            std::lock_guard lock(call->mutex);
            call->done = true;
            call->shown = shown;
            call->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock lock(call->mutex);
    // The predicate covers a thread that finished before the wait began, as well as spurious
    // wake-ups. waitMs bounds the whole wait, connecting included. After a timeout the result is
    // false, although the notification may still appear.
    call->ended.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return call->done; });
    return call->shown;
}

// Works only on a notification whose id has arrived; one still queued or awaiting its reply is not
// affected. lastId is left set, and the closing signal clears it in OnSignal, which also calls the
// `closed` handler.
void DesktopNotifications::CloseLast()
{
    auto& s = m_state;
    if (s->busState != State::Bus::Ready || s->lastId == 0)
        return;
    g_dbus_connection_call(s->bus, kService, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", guint32(s->lastId)), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kReplyTimeoutMs, s->cancellable, nullptr,
                           nullptr);
}

} // namespace platform
