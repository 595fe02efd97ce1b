// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/VerbClient.h"

#include "control/StatusText.h"
#include "system/SingleInstance.h"

namespace {

// Sends one verb to the running copy and turns what comes back into an exit status and text to
// print. The outcome of the delivery is settled first, then the first line of the reply, and for
// the status verb the lines after it. Errors pass through failed, which leaves standard output
// empty.
VerbOutcome failed(int status, const QByteArray &line)
{
    return { status, {}, line + '\n' };
}

} // namespace

VerbOutcome sendVerb(const QProcessEnvironment &environment, const QString &verb, bool json, int timeoutMs)
{
    const SingleInstance::Delivery delivery = SingleInstance::send(environment, verb.toLatin1(), timeoutMs);
    switch (delivery.outcome) {
    case SingleInstance::Delivery::Outcome::NotRunning:
        return failed(3, "Tapestrel is not running");
    case SingleInstance::Delivery::Outcome::NoAnswer:
        // A copy too old to know the command closes the line unanswered as well.
        return failed(1, "Tapestrel did not answer");
    case SingleInstance::Delivery::Outcome::Answered:
        break;
    }
    const QByteArray &reply = delivery.reply;
    const qsizetype end = reply.indexOf('\n');
    const QByteArray head = reply.left(end);
    // sizeof counts the closing null as well, giving 9; less one, the reason starts at index 8,
    // just after the tab.
    if (head.startsWith("refused\t"))
        return failed(1, head.mid(qsizetype(sizeof "refused\t") - 1));
    if (end < 0 || head != "ok")
        return failed(1, "Tapestrel gave an answer that is not one of ours");
    if (verb != QLatin1String("status"))
        return {};
    const std::optional<RotationStatus> status = readStatusLines(reply.mid(end + 1));
    if (!status)
        return failed(1, "Tapestrel gave an answer that is not one of ours");
    return { 0, json ? jsonStatus(*status) : plainStatus(*status), {} };
}
