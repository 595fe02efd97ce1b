// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include <QString>

#include "system/AppError.h"

// The application's default error box: caption "Tapestrel", error icon, one OK button, and the
// message with a full stop added when its last character sorts after ".".
void showErrorBox(const QString &message);

// Runs one event handler behind the program's error boundary: whatever it raises is shown in the
// error box and the program goes on.
template<typename Handler> void runHandler(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const AppError &error) {
        showErrorBox(error.message());
    } catch (const std::exception &error) {
        showErrorBox(QString::fromLocal8Bit(error.what()));
    }
}

// Calls a handler with a signal's arguments, or with none when it takes none. A function template
// of its own, so that the branch not taken is discarded by every compiler (inside a plain lambda
// clang still checks it).
template<typename Handler, typename... Args> void callHandler(const Handler &handler, Args &&...args)
{
    if constexpr (std::is_invocable_v<const Handler &, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}

// Wraps a slot so that it runs behind the boundary; use it for every signal connection that
// reaches a handler. A handler that takes no arguments ignores the signal's.
template<typename Handler> auto guarded(Handler handler)
{
    return [handler = std::move(handler)](auto &&...args) {
        runHandler([&] { callHandler(handler, std::forward<decltype(args)>(args)...); });
    };
}
