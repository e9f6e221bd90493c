#pragma once
// The editor's window as a user sees it on a display of a test's own: a window manager, the windows and
// menus of the program under test, the pixels the screen shows and the pictures `editor --png` draws.
// Include it after support/XTestServer.h (Xlib's macros clash with other headers' names).
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include "support/HangBound.h"
#include "support/XTestServer.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace hosttest {

namespace fs = std::filesystem;

// A spot of the editor's background, in pixels from its bottom-left corner: no control lies there.
inline constexpr int kMenuSpotX = 8, kMenuSpotFromBottom = 8;


// A window manager of the test's own on a display, as a desktop runs one: openbox from Debian, its
// output into `log`. It ends with the object, or with the test program (its parent-death signal).
class WindowManager {
public:
    WindowManager(const std::string& display, const fs::path& log) {
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(0);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::setenv("DISPLAY", display.c_str(), 1);
            ::execlp("openbox", "openbox", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether it manages the display's windows now: a window manager that follows the EWMH names its
    // check window on the root once it has taken the screen over.
    static bool managing(Display* d) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool named = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                           count == 1;
        if (data) XFree(data);
        return named;
    }

private:
    pid_t pid_ = -1;
};

// A top-level window of the editor on the display: a mapped child of the root, wider than any menu.
inline Window editorWindow(Display* d) {
    Window root, parent, *children = nullptr, found = 0;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && !a.override_redirect && a.width > 400)
                found = children[i];
        }
        if (children) XFree(children);
    }
    return found;
}

// The mapped window below `under` whose WM_CLASS class is `klass`, however deep a window manager put it.
inline Window windowOfClass(Display* d, Window under, const std::string& klass) {
    Window root, parent, *children = nullptr, found = 0;
    unsigned n = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XClassHint hint{};
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && XGetClassHint(d, children[i], &hint)) {
            if (hint.res_class && klass == hint.res_class) found = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (!found) found = windowOfClass(d, children[i], klass);
    }
    if (children) XFree(children);
    return found;
}

// A window's rectangle on the screen: root coordinates, the border left out.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(const ScreenRect& o) const {
        return o.x >= x && o.y >= y && o.x + o.width <= x + width && o.y + o.height <= y + height;
    }
};
inline ScreenRect screenRect(Display* d, Window w) {
    ScreenRect r;
    XWindowAttributes a;
    Window child;
    if (XGetWindowAttributes(d, w, &a) && XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &r.x, &r.y, &child)) {
        r.width = a.width;
        r.height = a.height;
    }
    return r;
}

// The child of the root that holds w: its window manager's frame (w itself without one).
inline Window topLevelOf(Display* d, Window w) {
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) return w;
        if (children) XFree(children);
        if (parent == root) return w;
        w = parent;
    }
}

// The editor's mapped pop-up menus, lowest first: a submenu is above the menu it opened from. A window
// manager's own override-redirect windows are no menus of the editor's.
inline std::vector<Window> editorMenus(Display* d) {
    XSetErrorHandler(&xtest::ignoreVanishedWindows);
    std::vector<Window> found;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            XClassHint hint{};
            if (!XGetWindowAttributes(d, children[i], &a) || !a.override_redirect || a.map_state != IsViewable ||
                !XGetClassHint(d, children[i], &hint))
                continue;
            if (hint.res_class && std::string(hint.res_class) == "Zelvo-1.5") found.push_back(children[i]);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (children) XFree(children);
    }
    return found;
}

// Waits until `count` menus of the editor are up; the menus then, lowest first.
inline std::vector<Window> awaitEditorMenus(Display* d, size_t count) {
    std::vector<Window> menus;
    for (int i = 0; i < zelvo::test::kHangSeconds * 50 && (menus = editorMenus(d)).size() != count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return menus;
}

// The pixels of a rectangle of the screen, as the user sees them, as 0xRRGGBB; empty when the server
// cannot give them. Read in bands of at most 256 KiB: a server short of memory cannot give a large
// image in one reply, and drops the client that asks.
inline std::vector<uint32_t> screenPixels(Display* d, const ScreenRect& r) {
    std::vector<uint32_t> out;
    if (r.width <= 0 || r.height <= 0) return out;
    out.reserve(size_t(r.width) * size_t(r.height));
    const int band = std::max(1, 65536 / r.width);
    for (int top = 0; top < r.height; top += band) {
        const int rows = std::min(band, r.height - top);
        XImage* image = XGetImage(d, DefaultRootWindow(d), r.x, r.y + top, unsigned(r.width), unsigned(rows), AllPlanes, ZPixmap);
        if (!image) return {};
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < r.width; ++x) out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
    }
    return out;
}

// A PNG file's pixels as 0xRRGGBB and its size; empty when it cannot be read.
inline std::vector<uint32_t> pngPixels(const fs::path& file, int& width, int& height) {
    std::vector<uint32_t> out;
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    width = height = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        width = cairo_image_surface_get_width(s);
        height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
    }
    cairo_surface_destroy(s);
    return out;
}

inline void writePng(const std::vector<uint32_t>& pixels, int width, const fs::path& file) {
    if (width <= 0 || pixels.empty()) return;
    const int height = int(pixels.size()) / width;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.begin() + ptrdiff_t(y) * width, width, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * stride));
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, file.c_str());
    cairo_surface_destroy(s);
}

// The share of pixels that differ between two pictures of one size.
inline double differingShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    return double(differ) / double(a.size());
}

// Moves the pointer to a point of the screen.
inline void moveTo(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

// Chooses a scale from the editor's context menu as a user does: a right click on the editor's
// background, the pointer on the menu's first row (GUI Scale) to open its submenu, a click on the
// scale's entry (0: 200 %, 1: 150 %, 2: 100 %). Rows are 20 pixels at 100 % below a 2-pixel border
// and grow with the scale the editor shows. Empty when the menus did so, else what went wrong.
inline std::string chooseScaleFromMenu(Display* d, Window editor, int entry, double shownScale) {
    const int row = int(20 * shownScale);
    const ScreenRect before = screenRect(d, editor);
    moveTo(d, before.x + kMenuSpotX, before.y + before.height - kMenuSpotFromBottom);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XSync(d, False);
    std::vector<Window> menus = awaitEditorMenus(d, 1);
    if (menus.size() != 1) return "the right click opened no menu";
    const ScreenRect menu = screenRect(d, menus.front());
    moveTo(d, menu.x + menu.width / 2, menu.y + 2 + row / 2);
    menus = awaitEditorMenus(d, 2);
    if (menus.size() != 2) return "no GUI Scale submenu";
    const ScreenRect submenu = screenRect(d, menus.back());
    moveTo(d, submenu.x + submenu.width / 2, submenu.y + 2 + entry * row + row / 2);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    return awaitEditorMenus(d, 0).empty() ? "" : "the menus stay up";
}

}  // namespace hosttest
