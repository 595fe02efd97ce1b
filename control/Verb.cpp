// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/Verb.h"

namespace {

// Translates between verbs and their names through one table, searched from the front both ways,
// so a verb left out of it cannot be requested by name and gets an empty name from verbName.
struct NamedVerb
{
    Verb verb;
    const char *name;
};

constexpr NamedVerb Verbs[] = {
    { Verb::Next, "next" },
    { Verb::Previous, "previous" },
    { Verb::Pause, "pause" },
    { Verb::Resume, "resume" },
    { Verb::Toggle, "toggle" },
    { Verb::Status, "status" },
};

} // namespace

std::optional<Verb> verbNamed(QByteArrayView name)
{
    for (const NamedVerb &entry : Verbs) {
        // The match is exact, case included: "Next" finds nothing.
        if (name == QByteArrayView(entry.name))
            return entry.verb;
    }
    return std::nullopt;
}

QByteArray verbName(Verb verb)
{
    for (const NamedVerb &entry : Verbs) {
        if (entry.verb == verb)
            return QByteArray(entry.name);
    }
    return {};
}
