// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QString>

#include "control/RotationStatus.h"
#include "control/Verb.h"

class VerbDispatcher;

// The object the adaptor is exported on. QtDBus gives a call's context (whom to answer with an
// error) to the object behind an adaptor, not to the adaptor itself.
class ControlObject : public QObject, public QDBusContext
{
    Q_OBJECT
};

// The running copy on the session bus, for the desktops' shortcut settings and for scripts:
// service org.orvendale.Tapestrel, object /org/orvendale/Tapestrel, interface
// org.orvendale.Tapestrel1. The methods are the commands of tapestrel --next, ... (a refusal is the
// error org.orvendale.Tapestrel1.Error.Refused with the reason); the properties are --status's.
class ControlAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvendale.Tapestrel1")
    Q_PROPERTY(bool Active READ active)
    Q_PROPERTY(qlonglong Interval READ interval)
    Q_PROPERTY(QString Order READ order)
    Q_PROPERTY(QString Name READ name)
    Q_PROPERTY(QString File READ file)
    Q_PROPERTY(QString Style READ style)

public:
    static constexpr char ServiceName[] = "org.orvendale.Tapestrel";
    static constexpr char ObjectPath[] = "/org/orvendale/Tapestrel";
    static constexpr char InterfaceName[] = "org.orvendale.Tapestrel1";
    static constexpr char RefusedError[] = "org.orvendale.Tapestrel1.Error.Refused";

    ControlAdaptor(ControlObject *object, VerbDispatcher &verbs, const StatusSource &status);

    bool active() const { return m_status.status().active; }
    qlonglong interval() const { return m_status.status().interval; }
    QString order() const { return m_status.status().order; }
    QString name() const { return QString::fromUtf8(m_status.status().name); }
    QString file() const { return QString::fromUtf8(m_status.status().file); }
    QString style() const { return m_status.status().style; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void Resume();
    void Toggle();

private:
    void runVerb(Verb verb);
    void tellChanges(const RotationStatus &now);

    ControlObject *m_object;
    VerbDispatcher &m_verbs;
    const StatusSource &m_status;
    RotationStatus m_told;
};

// The exported object and the bus name, held while it lives.
class ControlBus
{
public:
    // Nothing when there is no session bus or another program holds the name: the program then
    // runs without it.
    static std::unique_ptr<ControlBus> publish(VerbDispatcher &verbs, const StatusSource &status);
    ~ControlBus();
    ControlBus(const ControlBus &) = delete;
    ControlBus &operator=(const ControlBus &) = delete;

private:
    ControlBus() = default;
    std::unique_ptr<ControlObject> m_object;
};
