/*
 * Copies a rectangle of the root window into a GdkPixbuf and repacks it as tight RGB, three bytes
 * a pixel. An empty rectangle or a failed grab gives an empty vector.
 */
#include "platform/ScreenCapture.h"

#include <gdk/gdk.h>

namespace platform {

std::vector<std::uint8_t> CaptureScreen(const ScreenRect& r)
{
    std::vector<std::uint8_t> out;
    GdkWindow* root = gdk_display_get_default() ? gdk_get_default_root_window() : nullptr;
    if (!root || r.width <= 0 || r.height <= 0)
        return out;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, r.x, r.y, r.width, r.height);
    if (!pb)
        return out;
    const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    out.reserve(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows can end in padding and pixels can carry a fourth byte, so the address comes
            // from stride and channels.
            const guchar* p = px + size_t(y) * stride + size_t(x) * channels;
            out.insert(out.end(), {p[0], p[1], p[2]});
        }
    g_object_unref(pb);
    return out;
}

} // namespace platform
