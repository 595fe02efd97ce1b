// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SettingsLoader.h"

#include "system/AppError.h"

SettingsLoader::~SettingsLoader()
{
    // A std::thread destroyed while still joinable ends the program, and the read writes into
    // m_result until it ends.
    if (m_thread.joinable())
        m_thread.join();
}

void SettingsLoader::start(SettingsFile &file)
{
    m_thread = std::thread([this, &file] {
        try {
            m_result.message = file.read(m_result.items, m_result.options);
        } catch (const AppError &error) {
            m_result.error = error.message();
        }
        // Queued, so that loaded() is emitted on this object's thread and not on the reading one.
        QMetaObject::invokeMethod(this, &SettingsLoader::loaded, Qt::QueuedConnection);
    });
}

SettingsLoader::Result SettingsLoader::take()
{
    if (m_thread.joinable())
        m_thread.join();
    return std::move(m_result);
}
