#pragma once

#include "platform/AppError.h"

#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

// The application's default error box: caption "Tapestrel", error icon, one OK button, and the
// message with a full stop added when its last character sorts after ".".
void ShowErrorBox(const QString &message);

// Runs one event handler behind the program's error boundary: whatever it raises is shown in the
// error box and the program goes on.
template<typename Handler>
void RunHandler(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const AppError &error) {
        ShowErrorBox(error.message());
    } catch (const std::exception &error) {
        ShowErrorBox(QString::fromLocal8Bit(error.what()));
    }
}

// Wraps a slot so that it runs behind the boundary; use it for every signal connection that
// reaches a handler. A handler that takes no arguments ignores the signal's.
template<typename Handler>
auto Guarded(Handler handler)
{
    return [handler = std::move(handler)](auto &&...args) {
        RunHandler([&] {
            if constexpr (std::is_invocable_v<const Handler &, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}
