#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

/// Holds back what the system delivers to the application while one of its modal alerts or dialogs is open.
///
/// A modal dialog runs a nested event loop, in which timers, notifiers, bus messages and menu actions go on being
/// dispatched; the application's handlers, however, assume that the operation that opened the dialog is held until
/// the dialog is dismissed and that each handler runs to its end before the next one starts. Every event source
/// that calls into the application therefore hands its calls to a `ModalHold::Source`, and every modal dialog is
/// run inside a `ModalHold::Scope`. While a scope is open a source keeps at most one call (a later call replaces
/// the kept one, so a timer that ticks three times is delivered once); after the last scope has closed, the kept
/// calls are run in the order their sources first became due, once the handler that opened the dialog has
/// returned to the event loop.
class ModalHold {
    struct State;

public:
    /// Hands work to the main queue, to run after the current handler has returned.
    using Poster = std::function<void(std::function<void()>)>;

    /// The application's hold, whose kept calls are queued on the Qt event loop.
    static ModalHold& shared();

    /// A hold whose kept calls are handed to `post` when the last modal closes (tests pass their own main queue).
    explicit ModalHold(Poster post);
    ~ModalHold();
    ModalHold(const ModalHold&) = delete;
    ModalHold& operator=(const ModalHold&) = delete;

    /// True while at least one modal alert or dialog is open.
    bool isHolding() const;
    /// How many calls are kept for later.
    int heldCount() const;
    /// Runs `work` now when nothing is open or kept; otherwise keeps it (never replaced) for after the last modal.
    void deliver(std::function<void()> work);

    /// Marks one modal alert or dialog as open for the scope's lifetime; scopes nest.
    class Scope {
    public:
        /// Opens a scope on the given hold.
        explicit Scope(ModalHold& hold = ModalHold::shared());
        /// Closes it; when it was the last, the kept calls are queued.
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<State> state_;
    };

    /// One event source: a timer, a notifier, a menu, a bus adaptor. It keeps at most one call at a time, and its
    /// kept call is dropped when the source is destroyed. A source may outlive the hold object it was made on.
    class Source {
    public:
        /// A source on the given hold.
        explicit Source(ModalHold& hold = ModalHold::shared());
        /// Drops the kept call, if any.
        ~Source();
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;

        /// Runs `work` now when nothing is open or kept; otherwise keeps it in place of this source's kept call.
        void deliver(std::function<void()> work);
        /// Drops the kept call, if any (for example when a timer is invalidated).
        void drop();
        /// True while this source has a call kept.
        bool isHeld() const;

    private:
        std::shared_ptr<State> state_;
        quint64 identifier_;
    };

private:
    static void deliver(const std::shared_ptr<State>& state, quint64 source, std::function<void()> work);
    std::shared_ptr<State> state_;
};
