#include "platform/desktop/X11PictureBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/shm.h>

#include "platform/AppError.h"

namespace {

// Fresh memory is faulted in a page at a time as the picture is drawn, and a fault is dear
// (most of all in a virtual machine): ask for large pages where the system gives them on
// request, then for all the pages at once. Kernels that know neither request (before 5.14 for
// the second) leave the pages to be faulted in as before.
void populate(void *memory, size_t bytes)
{
    madvise(memory, bytes, MADV_HUGEPAGE);
    madvise(memory, bytes, MADV_POPULATE_WRITE);
}

bool serverOffersSharedMemory(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(c, &xcb_shm_id);
    return shm && shm->present;
}

} // namespace

X11PictureBuffer::X11PictureBuffer(xcb_connection_t *Connection, size_t Pixels, bool SharedMemory)
    : m_c(Connection)
    , m_bytes(std::max<size_t>(Pixels, 1) * 4)
{
    if (SharedMemory && serverOffersSharedMemory(m_c)) {
        const int id = shmget(IPC_PRIVATE, m_bytes, IPC_CREAT | 0600);
        void *segment = id < 0 ? reinterpret_cast<void *>(-1) : shmat(id, nullptr, 0);
        // Marked for removal at once: the segment goes when both sides have let go of it, even
        // if this process dies first. Linux still lets the server attach it by its id.
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
        if (segment != reinterpret_cast<void *>(-1)) {
            m_data = static_cast<uchar *>(segment);
            populate(m_data, m_bytes);
            // Asked now, answered while the picture is drawn.
            m_segment = xcb_generate_id(m_c);
            m_attach = xcb_shm_attach_checked(m_c, m_segment, uint32_t(id), 1);
            m_attachPending = true;
            xcb_flush(m_c);
        }
    }
    if (!m_data) {
        void *memory = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw AppError(QStringLiteral("There is not enough memory for the wallpaper (%1 MiB)")
                               .arg(double(m_bytes) / (1 << 20), 0, 'f', 1));
        m_data = static_cast<uchar *>(memory);
        m_mapped = true;
        populate(m_data, m_bytes);
    }
}

X11PictureBuffer::~X11PictureBuffer()
{
    if (m_mapped) {
        munmap(m_data, m_bytes);
        return;
    }
    release();
    shmdt(m_data);
}

void X11PictureBuffer::settle()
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

bool X11PictureBuffer::shared()
{
    settle();
    return m_shared;
}

QImage X11PictureBuffer::canvas(QSize Size)
{
    if (size_t(Size.width()) * size_t(Size.height()) * 4 > m_bytes)
        throw AppError(QStringLiteral("A %1x%2 picture does not fit the wallpaper's buffer")
                           .arg(Size.width())
                           .arg(Size.height()));
    if (m_inFlight) {
        // Requests are done in order: once this one is answered, the server has read the picture.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        m_inFlight = false;
    }
    return QImage(m_data, Size.width(), Size.height(), qsizetype(Size.width()) * 4, QImage::Format_RGB32);
}

void X11PictureBuffer::put(xcb_drawable_t Drawable, xcb_gcontext_t Gc, uint8_t Depth, QSize Size, QPoint To)
{
    settle();
    const auto width = uint16_t(Size.width());
    const auto height = uint16_t(Size.height());
    if (m_shared) {
        xcb_shm_put_image(m_c, Drawable, Gc, width, height, 0, 0, width, height, int16_t(To.x()),
            int16_t(To.y()), Depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment, 0);
        m_inFlight = true;
        return;
    }
    // PutImage requests are bounded by the server's maximum request length: send row bands.
    // xcb has copied or written each band by the time it returns.
    const size_t stride = size_t(width) * 4;
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(m_c)) * 4 - 64;
    const int band = std::max<int>(1, int(maxBytes / stride));
    for (int y = 0; y < height; y += band) {
        const int rows = std::min(band, height - y);
        xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, Drawable, Gc, width, uint16_t(rows), int16_t(To.x()),
            int16_t(To.y() + y), 0, Depth, uint32_t(stride * size_t(rows)), m_data + stride * size_t(y));
    }
}

void X11PictureBuffer::release()
{
    settle();
    if (m_shared) {
        xcb_shm_detach(m_c, m_segment);
        m_shared = false;
        m_segment = 0;
    }
}
