// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/ControlAdaptor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include "control/VerbDispatcher.h"

// Carries D-Bus calls to the verb dispatcher and sends status changes back out as signals. The
// slots hand their verb to runVerb, which turns a refusal into an error reply; the other way, the
// status source's changed signal reaches tellChanges, which compares the new status with m_told.
// The adaptor keeps references to the dispatcher and the status source, so both must outlive it.
ControlAdaptor::ControlAdaptor(ControlObject *object, VerbDispatcher &verbs, const StatusSource &status)
    : QDBusAbstractAdaptor(object)
    , m_object(object)
    , m_verbs(verbs)
    , m_status(status)
    , m_told(status.status())
{
    connect(&status, &StatusSource::changed, this, &ControlAdaptor::tellChanges);
}

void ControlAdaptor::Next()
{
    runVerb(Verb::Next);
}

void ControlAdaptor::Previous()
{
    runVerb(Verb::Previous);
}

void ControlAdaptor::Pause()
{
    runVerb(Verb::Pause);
}

void ControlAdaptor::Resume()
{
    runVerb(Verb::Resume);
}

void ControlAdaptor::Toggle()
{
    runVerb(Verb::Toggle);
}

void ControlAdaptor::runVerb(Verb verb)
{
    const VerbResult result = m_verbs.run(verb);
    // Outside a D-Bus call there is nobody to answer, so a refusal is then dropped.
    if (!result.done && m_object->calledFromDBus())
        m_object->sendErrorReply(QLatin1String(RefusedError), result.reason);
}

void ControlAdaptor::tellChanges(const RotationStatus &now)
{
    // Only what changed, with its new value, as org.freedesktop.DBus.Properties asks.
    QVariantMap changed;
    if (now.active != m_told.active)
        changed.insert(QStringLiteral("Active"), now.active);
    if (now.interval != m_told.interval)
        changed.insert(QStringLiteral("Interval"), qlonglong(now.interval));
    if (now.order != m_told.order)
        changed.insert(QStringLiteral("Order"), now.order);
    if (now.name != m_told.name)
        changed.insert(QStringLiteral("Name"), QString::fromUtf8(now.name));
    if (now.file != m_told.file)
        changed.insert(QStringLiteral("File"), QString::fromUtf8(now.file));
    if (now.style != m_told.style)
        changed.insert(QStringLiteral("Style"), now.style);
    // Recorded before the early return: the monitors have no property here, so a change in them
    // alone is remembered but sends no signal.
    m_told = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(ObjectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << QLatin1String(InterfaceName) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

std::unique_ptr<ControlBus> ControlBus::publish(VerbDispatcher &verbs, const StatusSource &status)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    std::unique_ptr<ControlBus> published(new ControlBus);
    published->m_object = std::make_unique<ControlObject>();
    // The object is the adaptor's parent and deletes it. It is attached before registerObject,
    // which exports an object's adaptors by default.
    new ControlAdaptor(published->m_object.get(), verbs, status);
    if (!bus.registerObject(QLatin1String(ControlAdaptor::ObjectPath), published->m_object.get())) {
        // Without its object, the destructor returns early and does not release a path or name
        // that was never obtained.
        published->m_object.reset();
        return nullptr;
    }
    // The name is claimed last, so that a caller who sees it finds the object already there.
    if (!bus.registerService(QLatin1String(ControlAdaptor::ServiceName))) {
        bus.unregisterObject(QLatin1String(ControlAdaptor::ObjectPath));
        published->m_object.reset();
        return nullptr;
    }
    return published;
}

ControlBus::~ControlBus()
{
    if (!m_object)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QLatin1String(ControlAdaptor::ServiceName));
    bus.unregisterObject(QLatin1String(ControlAdaptor::ObjectPath));
}
