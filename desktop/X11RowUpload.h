// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QPoint>
#include <QSize>

// The rows of a picture on their way into a drawable on the X server, sent a band at a time as
// they are drawn, from a buffer of two bands that is all the memory a picture takes on our side.
// While one band travels, the next is drawn into the other.
//
// Where the server offers MIT-SHM, the buffer is a SysV segment the server attaches read-only,
// and each band is one small request: the pixels cross no socket. Because the segment is small,
// neither side pays for mapping a screen's worth of fresh pages on every change. Where the server
// does not offer it, where it cannot attach the segment (a client on another machine: the
// segment is ours alone, mode 0600), or when shared memory is not wanted, the same bands go as
// PutImage requests.
//
// The memory is mapped for this upload alone and unmapped when it goes, never left to the
// allocator.
class X11RowUpload
{
public:
    // Room for rows up to MaxWidth 32-bit pixels wide. SharedMemory false sends every band as
    // PutImage. Throws AppError when the memory cannot be had.
    X11RowUpload(xcb_connection_t *connection, int maxWidth, bool sharedMemory);
    ~X11RowUpload();
    X11RowUpload(const X11RowUpload &) = delete;
    X11RowUpload &operator=(const X11RowUpload &) = delete;

    // Starts a picture of Size whose rows go to Drawable with their top-left corner at each of
    // To. Depth is the drawable's; its pixels must be 32 bits in the client's byte order. What
    // was left of the picture before is sent first.
    void start(xcb_drawable_t drawable, xcb_gcontext_t gc, uint8_t depth, QSize size, std::vector<QPoint> to);
    // Room for the picture's next row (QImage::Format_RGB32), to be written whole. The row handed
    // out before stays as it was written, readable, until the next call.
    uchar *nextRow();
    // Sends the rows not sent yet.
    void finish();
    // Whether the bands go through shared memory (known once the server has answered the
    // attachment, at the first band sent).
    bool shared();
    // Lets the server go of the segment; call it after the last band, before the connection is
    // made to outlive its client (a retained client would keep the segment). Requests already
    // sent are unaffected; later bands go as PutImage.
    void release();

private:
    void settle();
    void send();
    void waitForSlot(int slot);

    xcb_connection_t *m_c;
    size_t m_bandBytes; // each slot's
    uchar *m_data = nullptr;
    bool m_mapped = false; // m_data is our own anonymous mapping, not a segment
    xcb_shm_seg_t m_segment = 0; // the server's name for it, while attached or being attached
    xcb_void_cookie_t m_attach {};
    bool m_attachPending = false;
    bool m_shared = false;
    // A shared band the server may not have read yet, per slot: answered once it has.
    static constexpr int Slots = 2;
    xcb_get_input_focus_cookie_t m_read[Slots] {};
    bool m_inFlight[Slots] = {};

    // The picture being sent.
    xcb_drawable_t m_drawable = 0;
    xcb_gcontext_t m_gc = 0;
    uint8_t m_depth = 0;
    int m_width = 0;
    std::vector<QPoint> m_to;
    int m_rowsPerBand = 1;
    int m_slot = 0; // where the band being drawn is
    int m_bandTop = 0; // its first row in the picture
    int m_bandRows = 0; // rows handed out in it
};
