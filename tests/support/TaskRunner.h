#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Runs a coroutine to completion from a test. Unlike QCoro::waitFor, an exception thrown by the
// task is recorded (and reported as a test failure by the macros below) instead of hanging, and a
// task that never finishes fails after a timeout.
namespace TestSupport {

struct TaskOutcome {
    bool finished = false;
    QString error; // non-empty when the task threw
};

namespace detail {
template<typename T>
struct State {
    TaskOutcome outcome;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    QEventLoop *loop = nullptr;
};

template<typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value = true;
        } else {
            state->value = co_await std::move(task);
        }
    } catch (const std::exception &e) {
        state->outcome.error = QString::fromUtf8(e.what());
    } catch (...) {
        state->outcome.error = QStringLiteral("unknown exception");
    }
    state->outcome.finished = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace detail

// Returns the task's value, or nullopt when it threw or timed out (see `outcome`).
template<typename T>
auto run(QCoro::Task<T> task, TaskOutcome *outcome = nullptr, int timeoutMs = 60000)
{
    // Shared with the driver so a task that outlives a timeout does not write to a dead frame.
    auto state = std::make_shared<detail::State<T>>();
    QEventLoop loop;
    state->loop = &loop;
    detail::drive<T>(std::move(task), state);
    if (!state->outcome.finished) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state->loop = nullptr;
    if (!state->outcome.finished)
        state->outcome.error = QStringLiteral("task did not finish within %1 ms").arg(timeoutMs);
    if (outcome)
        *outcome = state->outcome;
    return state->value;
}

} // namespace TestSupport

// QVERIFY-style helpers: run a task and fail the test when it throws or hangs.
#define RUN_TASK(expr)                                                                             \
    do {                                                                                           \
        TestSupport::TaskOutcome _outcome;                                                         \
        TestSupport::run((expr), &_outcome);                                                       \
        QVERIFY2(_outcome.error.isEmpty(), qPrintable(_outcome.error));                            \
    } while (false)
