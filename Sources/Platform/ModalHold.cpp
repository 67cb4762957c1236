#include "ModalHold.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <list>
#include <utility>

namespace {

// Calls kept without a source are never replaced.
constexpr quint64 noSource = 0;

} // namespace

struct ModalHold::State {
    struct Kept {
        quint64 source = noSource;
        std::function<void()> work;
    };

    Poster post;
    int depth = 0;
    quint64 nextSource = 1;
    bool flushQueued = false;
    bool flushing = false;
    std::list<Kept> kept;

    // Runs the kept calls one at a time, each from the list as it stands then: a call that opens a dialog of its own
    // may have replaced or dropped the ones after it.
    static void flush(const std::weak_ptr<State>& weak) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        state->flushQueued = false;
        state->flushing = true;
        while (state->depth == 0 && !state->kept.empty()) {
            const std::function<void()> work = std::move(state->kept.front().work);
            state->kept.pop_front();
            if (work)
                work();
        }
        state->flushing = false;
    }

    void queueFlush(const std::shared_ptr<State>& self) {
        if (depth > 0 || kept.empty() || flushQueued || flushing)
            return;
        flushQueued = true;
        post([weak = std::weak_ptr<State>(self)] { flush(weak); });
    }
};

ModalHold& ModalHold::shared() {
    static ModalHold hold([](std::function<void()> work) {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    });
    return hold;
}

ModalHold::ModalHold(Poster post) : state_(std::make_shared<State>()) {
    state_->post = std::move(post);
}

ModalHold::~ModalHold() = default;

bool ModalHold::isHolding() const {
    return state_->depth > 0;
}

int ModalHold::heldCount() const {
    return static_cast<int>(state_->kept.size());
}

void ModalHold::deliver(std::function<void()> work) {
    deliver(state_, noSource, std::move(work));
}

void ModalHold::deliver(const std::shared_ptr<State>& shared, quint64 source, std::function<void()> work) {
    State& state = *shared;
    // Calls that are due while earlier ones wait go behind them, so that the order of sources is kept.
    if (state.depth == 0 && state.kept.empty()) {
        work();
        return;
    }
    if (source != noSource) {
        for (State::Kept& kept : state.kept) {
            if (kept.source == source) {
                kept.work = std::move(work);
                return;
            }
        }
    }
    state.kept.push_back(State::Kept{source, std::move(work)});
    state.queueFlush(shared);
}

ModalHold::Scope::Scope(ModalHold& hold) : state_(hold.state_) {
    ++state_->depth;
}

ModalHold::Scope::~Scope() {
    --state_->depth;
    state_->queueFlush(state_);
}

ModalHold::Source::Source(ModalHold& hold) : state_(hold.state_), identifier_(state_->nextSource++) {}

ModalHold::Source::~Source() {
    drop();
}

void ModalHold::Source::deliver(std::function<void()> work) {
    ModalHold::deliver(state_, identifier_, std::move(work));
}

void ModalHold::Source::drop() {
    state_->kept.remove_if([this](const State::Kept& kept) { return kept.source == identifier_; });
}

bool ModalHold::Source::isHeld() const {
    for (const State::Kept& kept : state_->kept) {
        if (kept.source == identifier_)
            return true;
    }
    return false;
}
