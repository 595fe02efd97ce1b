// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/VerbDispatcher.h"

#include <QStringList>

#include "control/RemoteCommands.h"
#include "control/RotationStatus.h"
#include "control/StatusText.h"
#include "core/Collection.h"
#include "core/Rotation.h"
#include "system/AppError.h"

VerbDispatcher::VerbDispatcher(RemoteCommands &commands, const Collection &collection,
    const Rotation &rotation, const StatusSource &status)
    : m_commands(commands)
    , m_collection(collection)
    , m_rotation(rotation)
    , m_status(status)
{ }

QString VerbDispatcher::emptyListReason()
{
    return QStringLiteral("The list of pictures is empty");
}

QString VerbDispatcher::dialogOpenReason()
{
    return QStringLiteral("Tapestrel is waiting for an answer in one of its windows");
}

VerbResult VerbDispatcher::run(Verb verb)
{
    if (verb == Verb::Status)
        return {};
    // A dialog or box asks about the state as it was when it opened (the entry to delete is the
    // current one): a command now would change it under the user's answer.
    if (m_commands.waitsForAnswer())
        return { false, dialogOpenReason() };
    try {
        return change(verb);
    } catch (const AppError &error) {
        // One line for the caller's standard error.
        return { false, error.message().split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' ')) };
    }
}

VerbResult VerbDispatcher::change(Verb verb)
{
    const bool active = m_rotation.active();
    switch (verb) {
    case Verb::Next:
    case Verb::Previous:
        // The tray's items do nothing on an empty list; a caller is told why.
        if (m_collection.isEmpty())
            return { false, emptyListReason() };
        if (verb == Verb::Next)
            m_commands.nextPicture();
        else
            m_commands.previousPicture();
        return {};
    case Verb::Pause:
        if (active)
            m_commands.switchRotation();
        return {};
    case Verb::Resume:
    case Verb::Toggle:
        if (verb == Verb::Resume && active)
            return {};
        // The button would save and stay off: nothing to switch on.
        if (!active && m_collection.isEmpty())
            return { false, emptyListReason() };
        m_commands.switchRotation();
        return {};
    case Verb::Status:
        break;
    }
    return {};
}

QByteArray VerbDispatcher::answer(const QByteArray &request)
{
    const std::optional<Verb> verb = verbNamed(request);
    if (!verb)
        return {};
    const VerbResult result = run(*verb);
    if (!result.done)
        return "refused\t" + result.reason.toUtf8() + '\n';
    if (*verb == Verb::Status)
        return "ok\n" + statusLines(m_status.status());
    return "ok\n";
}
