#include "LinuxPulseAudio.h"

#include <QMetaObject>
#include <QTimer>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <dlfcn.h>
#include <functional>
#include <memory>

namespace {

// libpulse is opened when the playing streams are first asked for, not at launch: with the sound trigger off, the
// sound server's client library (and the codecs it brings along) is never mapped.
#define CORVANE_PULSE_FUNCTIONS(F)                                                                                     \
    F(pa_context_connect)                                                                                              \
    F(pa_context_disconnect)                                                                                           \
    F(pa_context_get_sink_input_info_list)                                                                             \
    F(pa_context_get_state)                                                                                            \
    F(pa_context_new_with_proplist)                                                                                    \
    F(pa_context_set_state_callback)                                                                                   \
    F(pa_context_set_subscribe_callback)                                                                               \
    F(pa_context_subscribe)                                                                                            \
    F(pa_context_unref)                                                                                                \
    F(pa_cvolume_max)                                                                                                  \
    F(pa_mainloop_api_once)                                                                                            \
    F(pa_operation_unref)                                                                                              \
    F(pa_proplist_free)                                                                                                \
    F(pa_proplist_gets)                                                                                                \
    F(pa_proplist_new)                                                                                                 \
    F(pa_proplist_sets)                                                                                                \
    F(pa_threaded_mainloop_free)                                                                                       \
    F(pa_threaded_mainloop_get_api)                                                                                    \
    F(pa_threaded_mainloop_lock)                                                                                       \
    F(pa_threaded_mainloop_new)                                                                                        \
    F(pa_threaded_mainloop_start)                                                                                      \
    F(pa_threaded_mainloop_stop)                                                                                       \
    F(pa_threaded_mainloop_unlock)

struct PulseLibrary {
#define CORVANE_PULSE_MEMBER(name) decltype(&::name) name = nullptr;
    CORVANE_PULSE_FUNCTIONS(CORVANE_PULSE_MEMBER)
#undef CORVANE_PULSE_MEMBER

    // Loaded once and never unloaded (libpulse's thread may outlive any one user); nullptr when the library or one
    // of its functions is missing.
    static const PulseLibrary* shared() {
        static const std::unique_ptr<PulseLibrary> library = load();
        return library.get();
    }

private:
    static std::unique_ptr<PulseLibrary> load() {
        void* handle = ::dlopen("libpulse.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        auto library = std::make_unique<PulseLibrary>();
        bool complete = true;
#define CORVANE_PULSE_RESOLVE(name)                                                                                    \
    library->name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                                       \
    complete = complete && library->name;
        CORVANE_PULSE_FUNCTIONS(CORVANE_PULSE_RESOLVE)
#undef CORVANE_PULSE_RESOLVE
        return complete ? std::move(library) : nullptr;
    }
};

} // namespace

// libpulse runs in a thread of its own; everything it reports is handed to the main thread as a finished list.
struct LinuxPulseAudio::Server {
    const PulseLibrary* pulse = nullptr;
    // Takes each finished list to the main thread.
    std::function<void(const QStringList&)> deliver;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Set when the server announced a change while the list was being read: it is read once more at the end.
    bool readAgain = false;
    bool reading = false;
    QStringList playing;
    std::atomic<bool> connected{false};

    ~Server() {
        if (loop)
            pulse->pa_threaded_mainloop_stop(loop);
        // The loop's thread has ended: nothing else touches the context any more.
        drop();
        if (loop)
            pulse->pa_threaded_mainloop_free(loop);
    }

    bool start() {
        loop = pulse->pa_threaded_mainloop_new();
        if (!loop)
            return false;
        pulse->pa_threaded_mainloop_lock(loop);
        connect();
        pulse->pa_threaded_mainloop_unlock(loop);
        return pulse->pa_threaded_mainloop_start(loop) == 0;
    }

    // Runs in the loop's thread (or with its lock held).
    // A context that is given up says nothing more to us.
    void drop() {
        if (!context)
            return;
        pulse->pa_context_set_state_callback(context, nullptr, nullptr);
        pulse->pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pulse->pa_context_disconnect(context);
        pulse->pa_context_unref(context);
        context = nullptr;
    }

    void connect() {
        drop();
        pa_proplist* properties = pulse->pa_proplist_new();
        pulse->pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.quenmoor.CorvaneWebsite");
        context = pulse->pa_context_new_with_proplist(pulse->pa_threaded_mainloop_get_api(loop), "CorvaneWebsite",
                                                      properties);
        pulse->pa_proplist_free(properties);
        if (!context)
            return;
        pulse->pa_context_set_state_callback(context, &Server::stateChanged, this);
        pulse->pa_context_set_subscribe_callback(context, &Server::announced, this);
        // Without a server the context waits for one to appear rather than failing.
        pulse->pa_context_connect(context, nullptr, pa_context_flags_t(PA_CONTEXT_NOAUTOSPAWN | PA_CONTEXT_NOFAIL),
                                  nullptr);
    }

    static void stateChanged(pa_context* context, void* data) {
        auto* self = static_cast<Server*>(data);
        switch (self->pulse->pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->connected = true;
            self->pulse->pa_operation_unref(
                self->pulse->pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
            self->read();
            break;
        case PA_CONTEXT_FAILED:
            // The server went away: nothing plays, and a new context waits for the server's return.
            self->connected = false;
            self->publish({});
            // Not from inside the failed context's own callback.
            self->pulse->pa_mainloop_api_once(
                self->pulse->pa_threaded_mainloop_get_api(self->loop),
                [](pa_mainloop_api*, void* server) { static_cast<Server*>(server)->connect(); }, self);
            break;
        default:
            break;
        }
    }

    static void announced(pa_context*, pa_subscription_event_type_t, uint32_t, void* data) {
        static_cast<Server*>(data)->read();
    }

    void read() {
        if (reading) {
            readAgain = true;
            return;
        }
        reading = true;
        playing.clear();
        pa_operation* operation = pulse->pa_context_get_sink_input_info_list(context, &Server::streamRead, this);
        if (operation)
            pulse->pa_operation_unref(operation);
        else
            reading = false;
    }

    static void streamRead(pa_context*, const pa_sink_input_info* info, int endOfList, void* data) {
        auto* self = static_cast<Server*>(data);
        if (endOfList) {
            self->reading = false;
            if (self->readAgain) {
                self->readAgain = false;
                self->read();
                return;
            }
            self->publish(self->playing);
            return;
        }
        if (!info || info->corked || info->mute)
            return;
        // A stream at volume zero is as silent as a muted one; one without a volume of its own plays as it is.
        if (info->has_volume && self->pulse->pa_cvolume_max(&info->volume) == PA_VOLUME_MUTED)
            return;
        const char* name =
            info->proplist ? self->pulse->pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME) : nullptr;
        const QString application = QString::fromUtf8(name ? name : "");
        if (!self->playing.contains(application))
            self->playing.append(application);
    }

    void publish(const QStringList& list) { deliver(list); }
};

LinuxPulseAudio::LinuxPulseAudio(std::chrono::milliseconds settleTime) : settleTime_(settleTime) {}

LinuxPulseAudio::~LinuxPulseAudio() {
    // The server's thread ends before the timer that receives its lists.
    server_.reset();
}

QStringList LinuxPulseAudio::playingApplications() const {
    // The first question after observing is the first reason to talk to the server at all.
    if (handler_ && !serverStarted_)
        startServer();
    return announced_;
}

bool LinuxPulseAudio::isConnected() const {
    return server_ && server_->connected;
}

void LinuxPulseAudio::observePlaybackChanges(std::function<void()> handler) {
    handler_ = std::move(handler);
    if (settle_)
        return;
    changes_ = std::make_unique<ModalHold::Source>();
    settle_ = std::make_unique<QTimer>();
    settle_->setSingleShot(true);
    settle_->setInterval(settleTime_);
    QObject::connect(settle_.get(), &QTimer::timeout, settle_.get(), [this] { settled(); });
    receive_ = [this](const QStringList& playing) {
        QMetaObject::invokeMethod(
            settle_.get(), [this, playing] { streamsRead(playing); }, Qt::QueuedConnection);
    };
}

void LinuxPulseAudio::startServer() const {
    serverStarted_ = true;
    const PulseLibrary* pulse = PulseLibrary::shared();
    if (!pulse)
        return;
    server_ = std::make_unique<Server>();
    server_->pulse = pulse;
    server_->deliver = receive_;
    if (!server_->start())
        server_.reset();
}

void LinuxPulseAudio::streamsRead(const QStringList& playing) {
    latest_ = playing;
    // Every change starts the wait again: only a state that holds for the whole settle time is announced.
    if (latest_ != announced_)
        settle_->start();
    else
        settle_->stop();
}

void LinuxPulseAudio::settled() {
    if (latest_ == announced_)
        return;
    announced_ = latest_;
    changes_->deliver([this] {
        if (handler_)
            handler_();
    });
}
