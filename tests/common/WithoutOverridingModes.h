// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// While it lives, this thread (and the threads it starts) obeys file modes even as root, as a
// user's own process does: tests of folders and files the user may not write run as root too.
class WithoutOverridingModes
{
public:
    WithoutOverridingModes()
    {
        ::syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct lowered[2] = { m_saved[0], m_saved[1] };
        lowered[0].effective
            &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER));
        ::syscall(SYS_capset, &m_header, lowered);
    }
    ~WithoutOverridingModes() { ::syscall(SYS_capset, &m_header, m_saved); }
    WithoutOverridingModes(const WithoutOverridingModes &) = delete;
    WithoutOverridingModes &operator=(const WithoutOverridingModes &) = delete;

private:
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
};
