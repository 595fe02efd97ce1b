#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QImage>

// The client's side of a picture on its way into a drawable on the X server.
//
// Where the server offers MIT-SHM, the picture is drawn straight into a SysV segment the server
// attaches read-only, and each copy to the server is one small request: the pixels cross no
// socket. Where it does not, where it cannot attach the segment (a client on another machine:
// the segment is ours alone, mode 0600), or when shared memory is not wanted, the same pixels go
// as PutImage requests instead.
//
// The memory is mapped for this buffer alone and unmapped when it goes, never left to the
// allocator: nothing of a screen-sized picture stays between changes.
class X11PictureBuffer
{
public:
    // Room for Pixels 32-bit pixels. SharedMemory false sends every picture as PutImage.
    // Throws AppError when the memory cannot be had.
    X11PictureBuffer(xcb_connection_t *Connection, size_t Pixels, bool SharedMemory);
    ~X11PictureBuffer();
    X11PictureBuffer(const X11PictureBuffer &) = delete;
    X11PictureBuffer &operator=(const X11PictureBuffer &) = delete;

    // The buffer as a picture of Size (QImage::Format_RGB32, rows packed) to draw into; it
    // refers to the buffer and must not outlive it. After a put, waits until the server has
    // read the picture before handing the memory out again.
    QImage canvas(QSize Size);
    // Copies the picture of Size drawn in the canvas into Drawable, its top-left corner at To.
    // Depth is the drawable's; its pixels must be 32 bits in the client's byte order.
    void put(xcb_drawable_t Drawable, xcb_gcontext_t Gc, uint8_t Depth, QSize Size, QPoint To);
    // Whether the puts go through shared memory (known once the server has answered the
    // attachment, at the first put).
    bool shared();
    // Lets the server go of the segment; call it after the last put, before the connection is
    // made to outlive its client (a retained client would keep the segment). Requests already
    // sent are unaffected; later puts go as PutImage.
    void release();

private:
    void settle();

    xcb_connection_t *m_c;
    size_t m_bytes;
    uchar *m_data = nullptr;
    bool m_mapped = false; // m_data is our own anonymous mapping, not a segment
    xcb_shm_seg_t m_segment = 0; // the server's name for it, while attached or being attached
    xcb_void_cookie_t m_attach {};
    bool m_attachPending = false;
    bool m_shared = false;
    bool m_inFlight = false; // a shared put the server may not have read yet
};
