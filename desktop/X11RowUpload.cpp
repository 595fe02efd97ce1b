// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/X11RowUpload.h"

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/shm.h>

#include "system/AppError.h"

namespace {

// A band small enough to stay in the processor's cache while it is drawn and read, large enough
// that the requests cost little: at 3840 pixels a row, 17 rows.
constexpr size_t kBandBytes = 256 << 10;

// All the pages at once, rather than a fault at a time as the first band is drawn. Kernels before
// 5.14 do not know the request and leave the pages to be faulted in as before.
void populate(void *memory, size_t bytes)
{
    madvise(memory, bytes, MADV_POPULATE_WRITE);
}

bool serverOffersSharedMemory(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(c, &xcb_shm_id);
    return shm && shm->present;
}

} // namespace

X11RowUpload::X11RowUpload(xcb_connection_t *connection, int maxWidth, bool sharedMemory)
    : m_c(connection)
    , m_bandBytes(std::max(kBandBytes, size_t(std::max(maxWidth, 1)) * 4))
{
    const size_t bytes = Slots * m_bandBytes;
    if (sharedMemory && serverOffersSharedMemory(m_c)) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        void *segment = id < 0 ? reinterpret_cast<void *>(-1) : shmat(id, nullptr, 0);
        // Marked for removal at once: the segment goes when both sides have let go of it, even
        // if this process dies first. Linux still lets the server attach it by its id.
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
        if (segment != reinterpret_cast<void *>(-1)) {
            m_data = static_cast<uchar *>(segment);
            populate(m_data, bytes);
            // Asked now, answered while the first band is drawn.
            m_segment = xcb_generate_id(m_c);
            m_attach = xcb_shm_attach_checked(m_c, m_segment, uint32_t(id), 1);
            m_attachPending = true;
            xcb_flush(m_c);
        }
    }
    if (!m_data) {
        void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw AppError(
                QStringLiteral("There is not enough memory for the wallpaper (%1 KiB)").arg(bytes >> 10));
        m_data = static_cast<uchar *>(memory);
        m_mapped = true;
        populate(m_data, bytes);
    }
}

X11RowUpload::~X11RowUpload()
{
    for (int slot = 0; slot < Slots; ++slot) {
        if (m_inFlight[slot])
            xcb_discard_reply(m_c, m_read[slot].sequence);
    }
    if (m_mapped) {
        munmap(m_data, Slots * m_bandBytes);
        return;
    }
    // The server keeps its own attachment until it is told to let go (or the client goes): what
    // it has not read yet stays readable to it.
    if (m_attachPending)
        xcb_discard_reply(m_c, m_attach.sequence);
    else if (m_shared)
        xcb_shm_detach(m_c, m_segment);
    shmdt(m_data);
}

void X11RowUpload::settle()
{
    if (!m_attachPending)
        return;
    m_attachPending = false;
    xcb_generic_error_t *error = xcb_request_check(m_c, m_attach);
    m_shared = !error;
    std::free(error);
    if (!m_shared)
        m_segment = 0;
}

bool X11RowUpload::shared()
{
    settle();
    return m_shared;
}

void X11RowUpload::waitForSlot(int slot)
{
    if (!m_inFlight[slot])
        return;
    // Requests are done in order: once this one is answered, the server has read the band.
    std::free(xcb_get_input_focus_reply(m_c, m_read[slot], nullptr));
    m_inFlight[slot] = false;
}

void X11RowUpload::start(
    xcb_drawable_t drawable, xcb_gcontext_t gc, uint8_t depth, QSize size, std::vector<QPoint> to)
{
    finish();
    const size_t stride = size_t(std::max(size.width(), 1)) * 4;
    if (stride > m_bandBytes)
        throw AppError(
            QStringLiteral("A %1 pixel wide picture does not fit the wallpaper's buffer").arg(size.width()));
    // PutImage requests are bounded by the server's maximum request length.
    const size_t maxRequest = size_t(xcb_get_maximum_request_length(m_c)) * 4 - 64;
    m_rowsPerBand = int(std::max<size_t>(1, std::min(m_bandBytes, maxRequest) / stride));
    m_drawable = drawable;
    m_gc = gc;
    m_depth = depth;
    m_width = size.width();
    m_to = std::move(to);
    m_bandTop = 0;
    m_bandRows = 0;
    waitForSlot(m_slot);
}

uchar *X11RowUpload::nextRow()
{
    if (m_bandRows == m_rowsPerBand) {
        send();
        // The row handed out last is in the slot just sent, which is left alone until the band
        // after this one.
        m_slot = (m_slot + 1) % Slots;
        waitForSlot(m_slot);
    }
    uchar *row = m_data + size_t(m_slot) * m_bandBytes + size_t(m_bandRows) * size_t(m_width) * 4;
    ++m_bandRows;
    return row;
}

void X11RowUpload::finish()
{
    if (m_bandRows == 0)
        return;
    send();
    m_slot = (m_slot + 1) % Slots;
}

void X11RowUpload::send()
{
    settle();
    const auto width = uint16_t(m_width);
    const auto rows = uint16_t(m_bandRows);
    const size_t offset = size_t(m_slot) * m_bandBytes;
    for (const QPoint &to : m_to) {
        const auto x = int16_t(to.x());
        const auto y = int16_t(to.y() + m_bandTop);
        if (m_shared) {
            xcb_shm_put_image(m_c, m_drawable, m_gc, width, rows, 0, 0, width, rows, x, y, m_depth,
                XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment, uint32_t(offset));
        } else {
            // xcb has written or copied the band by the time it returns.
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_drawable, m_gc, width, rows, x, y, 0, m_depth,
                uint32_t(size_t(width) * 4 * rows), m_data + offset);
        }
    }
    if (m_shared) {
        m_read[m_slot] = xcb_get_input_focus(m_c);
        m_inFlight[m_slot] = true;
        xcb_flush(m_c);
    }
    m_bandTop += m_bandRows;
    m_bandRows = 0;
}

void X11RowUpload::release()
{
    settle();
    if (m_shared) {
        // Requests are done in order: the bands already sent are read before the server lets go.
        xcb_shm_detach(m_c, m_segment);
        m_shared = false;
        m_segment = 0;
    }
}
