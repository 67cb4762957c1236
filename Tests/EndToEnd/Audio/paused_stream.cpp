// A playback stream that starts paused (corked), as a player that opens a file without playing it; SIGUSR1 plays or
// pauses it. It writes silence whenever the server asks for data. Used by the sound end-to-end tests, since pactl
// cannot pause another program's stream.
//
// Usage: corvane_paused_stream CLIENT-NAME

#include <pulse/pulseaudio.h>

#include <csignal>
#include <cstdio>
#include <vector>

namespace {

pa_stream* stream = nullptr;
bool corked = true;

void writable(pa_stream* target, size_t bytes, void*) {
    const std::vector<char> silence(bytes, 0);
    pa_stream_write(target, silence.data(), silence.size(), nullptr, 0, PA_SEEK_RELATIVE);
}

void toggle(pa_mainloop_api*, pa_signal_event*, int, void*) {
    corked = !corked;
    if (stream)
        pa_operation_unref(pa_stream_cork(stream, corked ? 1 : 0, nullptr, nullptr));
    std::printf("%s\n", corked ? "paused" : "playing");
    std::fflush(stdout);
}

void contextState(pa_context* context, void*) {
    if (pa_context_get_state(context) == PA_CONTEXT_FAILED)
        std::_Exit(1);
    if (pa_context_get_state(context) != PA_CONTEXT_READY || stream)
        return;
    const pa_sample_spec format{PA_SAMPLE_S16LE, 44100, 2};
    stream = pa_stream_new(context, "silence", &format, nullptr);
    pa_stream_set_write_callback(stream, &writable, nullptr);
    pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_START_CORKED, nullptr, nullptr);
    std::printf("paused\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    pa_mainloop* loop = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(loop);
    pa_signal_init(api);
    pa_signal_new(SIGUSR1, &toggle, nullptr);
    pa_context* context = pa_context_new(api, argv[1]);
    pa_context_set_state_callback(context, &contextState, nullptr);
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    int status = 0;
    pa_mainloop_run(loop, &status);
    return status;
}
