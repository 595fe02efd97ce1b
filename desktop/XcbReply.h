// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// xcb hands over each reply as memory of its own, to be given back with free().

#include <cstdlib>
#include <memory>

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};

template<typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;
