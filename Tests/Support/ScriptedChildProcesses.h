#pragma once

#include "ChildProcesses.h"

#include <QList>

#include <deque>
#include <functional>

/// Child processes that record each invocation and answer from a script (by default: exit 0, no output).
class ScriptedChildProcesses final : public ChildProcesses {
public:
    struct Invocation {
        QString program;
        QStringList arguments;
        ErrorOutput errorOutput = ErrorOutput::capture;
    };

    Result<ProcessOutcome> run(const QString& program, const QStringList& arguments, ErrorOutput errorOutput) override {
        invocations.append({program, arguments, errorOutput});
        if (onRun)
            onRun(invocations.last());
        if (script.empty())
            return ProcessOutcome{};
        Result<ProcessOutcome> next = script.front();
        script.pop_front();
        return next;
    }

    /// Answers, in order; once used up every run exits 0.
    std::deque<Result<ProcessOutcome>> script;
    /// Called on every run before it answers, for example to change the state the command switches.
    std::function<void(const Invocation&)> onRun;
    /// Every run, in order.
    QList<Invocation> invocations;
};
