#include "LinuxPulseAudio.h"

#include <QMetaObject>
#include <QTimer>

#include <pulse/pulseaudio.h>

#include <atomic>

// libpulse runs in a thread of its own; everything it reports is handed to the main thread as a finished list.
struct LinuxPulseAudio::Server {
    LinuxPulseAudio* owner = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Set when the server announced a change while the list was being read: it is read once more at the end.
    bool readAgain = false;
    bool reading = false;
    QStringList playing;
    std::atomic<bool> connected{false};

    ~Server() {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        // The loop's thread has ended: nothing else touches the context any more.
        drop();
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    bool start() {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return false;
        pa_threaded_mainloop_lock(loop);
        connect();
        pa_threaded_mainloop_unlock(loop);
        return pa_threaded_mainloop_start(loop) == 0;
    }

    // Runs in the loop's thread (or with its lock held).
    // A context that is given up says nothing more to us.
    void drop() {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void connect() {
        drop();
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.quenmoor.CorvaneWebsite");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "CorvaneWebsite", properties);
        pa_proplist_free(properties);
        if (!context)
            return;
        pa_context_set_state_callback(context, &Server::stateChanged, this);
        pa_context_set_subscribe_callback(context, &Server::announced, this);
        // Without a server the context waits for one to appear rather than failing.
        pa_context_connect(context, nullptr, pa_context_flags_t(PA_CONTEXT_NOAUTOSPAWN | PA_CONTEXT_NOFAIL), nullptr);
    }

    static void stateChanged(pa_context* context, void* data) {
        auto* self = static_cast<Server*>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->connected = true;
            pa_operation_unref(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
            self->read();
            break;
        case PA_CONTEXT_FAILED:
            // The server went away: nothing plays, and a new context waits for the server's return.
            self->connected = false;
            self->publish({});
            // Not from inside the failed context's own callback.
            pa_mainloop_api_once(
                pa_threaded_mainloop_get_api(self->loop),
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
        pa_operation* operation = pa_context_get_sink_input_info_list(context, &Server::streamRead, this);
        if (operation)
            pa_operation_unref(operation);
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
        if (info->has_volume && pa_cvolume_max(&info->volume) == PA_VOLUME_MUTED)
            return;
        const char* name = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME) : nullptr;
        const QString application = QString::fromUtf8(name ? name : "");
        if (!self->playing.contains(application))
            self->playing.append(application);
    }

    void publish(const QStringList& list) {
        LinuxPulseAudio* target = owner;
        QMetaObject::invokeMethod(
            target->settle_.get(), [target, list] { target->streamsRead(list); }, Qt::QueuedConnection);
    }
};

LinuxPulseAudio::LinuxPulseAudio(std::chrono::milliseconds settleTime) : settleTime_(settleTime) {}

LinuxPulseAudio::~LinuxPulseAudio() {
    // The server's thread ends before the timer that receives its lists.
    server_.reset();
}

QStringList LinuxPulseAudio::playingApplications() const {
    return announced_;
}

bool LinuxPulseAudio::isConnected() const {
    return server_ && server_->connected;
}

void LinuxPulseAudio::observePlaybackChanges(std::function<void()> handler) {
    handler_ = std::move(handler);
    if (server_)
        return;
    changes_ = std::make_unique<ModalHold::Source>();
    settle_ = std::make_unique<QTimer>();
    settle_->setSingleShot(true);
    settle_->setInterval(settleTime_);
    QObject::connect(settle_.get(), &QTimer::timeout, settle_.get(), [this] { settled(); });
    server_ = std::make_unique<Server>();
    server_->owner = this;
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
