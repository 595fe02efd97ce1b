// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

// The commands the running copy takes from outside, by the names they travel under
// ("next" for tapestrel --next).
enum class Verb
{
    Next,
    Previous,
    Pause,
    Resume,
    Toggle,
    Status
};

std::optional<Verb> verbNamed(QByteArrayView name);
QByteArray verbName(Verb verb);
