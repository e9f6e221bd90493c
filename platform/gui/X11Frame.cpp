#include "platform/gui/X11Frame.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>
#include <unistd.h>
#include <sys/socket.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/PopupPlacement.h"
#include "platform/os/UserWaits.h"

namespace {

int32_t buttonState(unsigned int state) {
    int32_t s = 0;
    if (state & Button1Mask) s |= kLButton;
    if (state & Button2Mask) s |= kMButton;
    if (state & Button3Mask) s |= kRButton;
    if (state & ShiftMask) s |= kShift;
    if (state & ControlMask) s |= kControl;
    if (state & Mod1Mask) s |= kAlt;
    return s;
}

int32_t buttonBit(unsigned int button) {
    switch (button) {
        case Button1: return kLButton;
        case Button2: return kMButton;
        case Button3: return kRButton;
        case 8: return kButton4;
        case 9: return kButton5;
        default: return 0;
    }
}

VstKeyCode keyCodeFor(XKeyEvent* ev) {
    KeySym sym = XLookupKeysym(ev, (ev->state & ShiftMask) ? 1 : 0);
    VstKeyCode k;
    switch (sym) {
        case XK_BackSpace: k.virt = VKEY_BACK; break;
        case XK_Tab: case XK_ISO_Left_Tab: k.virt = VKEY_TAB; break;
        case XK_Return: k.virt = VKEY_RETURN; break;
        case XK_KP_Enter: k.virt = VKEY_ENTER; break;
        case XK_Escape: k.virt = VKEY_ESCAPE; break;
        case XK_space: k.virt = VKEY_SPACE; k.character = ' '; break;
        case XK_End: k.virt = VKEY_END; break;
        case XK_Home: k.virt = VKEY_HOME; break;
        case XK_Left: k.virt = VKEY_LEFT; break;
        case XK_Up: k.virt = VKEY_UP; break;
        case XK_Right: k.virt = VKEY_RIGHT; break;
        case XK_Down: k.virt = VKEY_DOWN; break;
        case XK_Page_Up: k.virt = VKEY_PAGEUP; break;
        case XK_Page_Down: k.virt = VKEY_PAGEDOWN; break;
        case XK_Delete: k.virt = VKEY_DELETE; break;
        default: {
            uint32_t cp = xkb_keysym_to_utf32(uint32_t(sym));
            if (cp >= 32 && cp != 127) k.character = int32_t(cp);
        }
    }
    if (ev->state & ShiftMask) k.modifier |= MODIFIER_SHIFT;
    if (ev->state & Mod1Mask) k.modifier |= MODIFIER_ALTERNATE;
    if (ev->state & ControlMask) k.modifier |= MODIFIER_CONTROL;
    return k;
}

// One open level of a pop-up menu.
struct PopupLevel {
    COptionMenu* menu = nullptr;
    Window win = 0;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<CRect> itemRects;
    int hover = -1;
    int openedSub = -1;
};

constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 7;

// Windows are drawn into pixels of our own, which are then put on the window. Drawing through
// cairo's X backend instead leaves that backend's per-display state behind when the display is
// closed (its solid-colour sources, and the display itself once a font has been drawn), so every
// window opened and closed would keep a little memory for the rest of the process.

// Puts image (cairo's 32-bit RGB format) at (x, y) of a drawable on the default screen.
void putImage(Display* dpy, Drawable d, cairo_surface_t* image, int x, int y) {
    cairo_surface_flush(image);
    const int screen = DefaultScreen(dpy);
    Visual* visual = DefaultVisual(dpy, screen);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    // A visual that keeps a pixel as cairo does (8 bits each of red, green and blue in the low 24
    // bits of a 32-bit word) takes the pixels unconverted; that is every usual display.
    XImage* xi = nullptr;
    if (DefaultDepth(dpy, screen) == 24 && visual->c_class == TrueColor && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
        visual->blue_mask == 0xff)
        xi = XCreateImage(dpy, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(cairo_image_surface_get_data(image)), unsigned(w),
                          unsigned(h), 32, cairo_image_surface_get_stride(image));
    if (xi && xi->bits_per_pixel == 32) {
        // The words are in this machine's order; Xlib swaps them for a server of the other order.
        xi->byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
        XPutImage(dpy, d, DefaultGC(dpy, screen), xi, 0, 0, x, y, unsigned(w), unsigned(h));
    } else {
        // Any other visual: cairo converts, for this one copy only.
        cairo_surface_t* target = cairo_xlib_surface_create(dpy, d, visual, x + w, y + h);
        cairo_t* cr = cairo_create(target);
        cairo_set_source_surface(cr, image, x, y);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(target);
    }
    if (xi) {
        xi->data = nullptr;   // the pixels stay cairo's
        XDestroyImage(xi);
    }
}

// An opaque image for the whole pixels r covers (r becomes those), drawn in the window's own
// coordinates; null when r is empty or the pixels cannot be had.
cairo_surface_t* regionImage(CRect& r) {
    r = CRect(std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom));
    if (r.getWidth() <= 0 || r.getHeight() <= 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(r.getWidth()), int(r.getHeight()));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_set_device_offset(s, -r.left, -r.top);
    return s;
}

// Xlib's I/O error handler belongs to the process, and its default ends the process at once (exit 1,
// Xlib's own line on stderr) from inside whatever call found a connection broken: a host could not
// keep what the user made, nor say what happened. On the displays of our windows the handler says
// nothing and returns; Xlib then calls the display's exit handler (X11Frame::onConnectionLost), which
// marks the window lost and returns too, and the call that found the break returns to its caller as
// every later call on that display does, at once. Displays of others in the process (a host's own)
// keep the handler they had.
std::mutex gDisplaysLock;
std::vector<Display*> gOurDisplays;
XIOErrorHandler gOthersHandler = nullptr;

bool isOurDisplay(Display* d) {
    const std::lock_guard<std::mutex> lock(gDisplaysLock);
    return std::find(gOurDisplays.begin(), gOurDisplays.end(), d) != gOurDisplays.end();
}

// [the thread of the Xlib call that found the break] Never holds gDisplaysLock across an Xlib call, so
// this cannot wait on it for long on any thread.
int onIOError(Display* d) {
    if (isOurDisplay(d)) return 0;
    return gOthersHandler ? gOthersHandler(d) : 0;
}

void addOurDisplay(Display* d) {
    static std::once_flag installed;
    std::call_once(installed, [] { gOthersHandler = XSetIOErrorHandler(onIOError); });
    const std::lock_guard<std::mutex> lock(gDisplaysLock);
    gOurDisplays.push_back(d);
}

void removeOurDisplay(Display* d) {
    const std::lock_guard<std::mutex> lock(gDisplaysLock);
    gOurDisplays.erase(std::remove(gOurDisplays.begin(), gOurDisplays.end(), d), gOurDisplays.end());
}

// A picture of the window's size may be refused by a server short of memory (BadAlloc), and Xlib's
// default error handler ends the process for it: a host with the editor would be lost with all the user
// made. Xlib's error handler belongs to the process, and a host may have its own, so the catch is
// installed only around the request that makes the pixmap, takes only that request's error on that
// display, passes every other error on to the handler that was there and gives that handler back.
std::mutex gPixmapCatchLock;   // one catch at a time: the handler knows one request
std::atomic<Display*> gCatchDisplay{nullptr};
std::atomic<unsigned long> gCatchSerial{0};
std::atomic<bool> gCatchFailed{false};
std::atomic<XErrorHandler> gHandlerBefore{nullptr};
std::atomic<bool> gHandlerBeforeKnown{true};

int catchPixmapError(Display* d, XErrorEvent* e) {
    if (d == gCatchDisplay.load() && e->serial == gCatchSerial.load() && e->request_code == X_CreatePixmap) {
        gCatchFailed = true;
        return 0;
    }
    // Another thread's error in the moment between this handler's start and the return of the one it
    // replaced.
    while (!gHandlerBeforeKnown.load()) std::this_thread::yield();
    const XErrorHandler before = gHandlerBefore.load();
    return before ? before(d, e) : 0;
}

// [GUI thread] A pixmap of width x height and depth on d's screen of drawable, or None where the server
// refuses it.
Pixmap createPixmapOrNone(Display* d, Drawable drawable, unsigned width, unsigned height, unsigned depth) {
    const std::lock_guard<std::mutex> lock(gPixmapCatchLock);
    gCatchFailed = false;
    gCatchDisplay = d;
    gCatchSerial = NextRequest(d);
    gHandlerBeforeKnown = false;
    const XErrorHandler before = XSetErrorHandler(catchPixmapError);
    // Xlib answers its own default where none was set. Ours may still be in place from an earlier catch
    // (a handler set meanwhile on another thread that gave ours back): the one before it stays the one.
    if (before != catchPixmapError) gHandlerBefore = before;
    gHandlerBeforeKnown = true;
    const Pixmap made = XCreatePixmap(d, drawable, width, height, depth);
    XSync(d, False);
    // A handler another thread set meanwhile stays; it may pass errors on to ours, which passes them on.
    if (const XErrorHandler now = XSetErrorHandler(gHandlerBefore.load()); now != catchPixmapError) XSetErrorHandler(now);
    gCatchDisplay = nullptr;
    return gCatchFailed ? None : made;
}

// The name a window's WM_CLASS gives its instance: RESOURCE_NAME where the user set one, else the
// program's own name (ICCCM's order; a plug-in has no -name option of its own). The class is the
// product's name, the editor's title.
std::string resourceName() {
    const char* given = std::getenv("RESOURCE_NAME");
    return given && *given ? given : program_invocation_short_name;
}

// [GUI thread, before the window is mapped] Says whose a window is, as desktops and tools read it
// (grouping and icons by WM_CLASS; a force quit, `xdotool search --pid`, `wmctrl -p` by _NET_WM_PID,
// which means something only with the machine it runs on, WM_CLIENT_MACHINE): every window of ours gets
// the same. A titled window gets its title in WM_NAME and, in UTF-8, in _NET_WM_NAME. A window that
// belongs to another (a pop-up menu) is transient for it, so that a desktop keeps the two together.
void sayWhoseWindow(Display* dpy, Window w, const std::string& className, const char* title, Window transientFor) {
    std::string name = resourceName();
    std::string klass = className;
    XClassHint classHint{name.data(), klass.data()};
    // WM_HINTS: the window takes keyboard input when a window manager gives it the focus (ICCCM's
    // input model), and opens as a normal window, not iconified.
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    // Also WM_CLIENT_MACHINE: the host's name, as Xlib has it.
    XSetWMProperties(dpy, w, nullptr, nullptr, nullptr, 0, nullptr, &wmHints, &classHint);
    const long pid = long(::getpid());
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (title) {
        XStoreName(dpy, w, title);
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
    }
    if (transientFor) XSetTransientForHint(dpy, w, transientFor);
}

// [GUI thread] The size a top-level window of ours keeps: neither smaller nor larger (min = max), since
// the editor's picture has one size a scale. A window manager holds a window to these hints and cuts a
// resize the window asks for to them, so they are set anew before every resize.
void setFixedSizeHints(Display* dpy, Window w, unsigned width, unsigned height) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = int(width);
    hints->min_height = hints->max_height = int(height);
    XSetWMNormalHints(dpy, w, hints);
    XFree(hints);
}

}  // namespace

X11Frame::X11Frame(CFrame* f) : frame(f) {}

X11Frame::~X11Frame() {
    if (dpy) {
        // On a lost display neither call waits for the server.
        if (win) XDestroyWindow(dpy, win);
        if (picture) XFreePixmap(dpy, picture);
        connection.store(-1, std::memory_order_relaxed);
        XCloseDisplay(dpy);
        removeOurDisplay(dpy);
    }
}

void X11Frame::onConnectionLost(Display*, void* self) {
    // Only the flag: the frame and its views may be in the middle of anything, and the code that made
    // the call sees the failure and goes on.
    static_cast<X11Frame*>(self)->lost.store(true, std::memory_order_relaxed);
}

const char* X11Frame::lostDisplay() const { return lost.load(std::memory_order_relaxed) ? displayName.c_str() : nullptr; }

void X11Frame::giveUpDisplay() {
    if (const int fd = connection.load(std::memory_order_relaxed); fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

bool X11Frame::takeCloseRequest() {
    if (!dpy || !wmDelete || closed || lost.load(std::memory_order_relaxed)) return false;
    // Reading only what is there: a display whose server stands still never holds this call.
    XEventsQueued(dpy, QueuedAfterReading);
    struct Wanted {
        Window window;
        unsigned long protocol;
        static Bool is(Display*, XEvent* ev, XPointer arg) {
            const auto* w = reinterpret_cast<const Wanted*>(arg);
            return ev->type == ClientMessage && ev->xclient.window == w->window &&
                   (unsigned long)ev->xclient.data.l[0] == w->protocol;
        }
    } wanted{win, wmDelete};
    XEvent ev;
    if (!XCheckIfEvent(dpy, &ev, &Wanted::is, reinterpret_cast<XPointer>(&wanted))) return false;
    closed = true;
    return true;
}

std::unique_ptr<IPlatformFrame> openX11Frame(CFrame* frame, unsigned long parentWindow, const char* title) {
    auto x = std::make_unique<X11Frame>(frame);
    if (!x->open(parentWindow, title)) return nullptr;
    return x;
}

bool X11Frame::open(unsigned long parent, const char* title) {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    addOurDisplay(dpy);
    XSetIOErrorExitHandler(dpy, &X11Frame::onConnectionLost, this);
    connection.store(ConnectionNumber(dpy), std::memory_order_relaxed);
    displayName = DisplayString(dpy);
    int screen = DefaultScreen(dpy);
    Window root = parent ? Window(parent) : RootWindow(dpy, screen);
    unsigned w = unsigned(std::max(1.0, frame->getWidth())), h = unsigned(std::max(1.0, frame->getHeight()));
    win = XCreateSimpleWindow(dpy, root, 0, 0, w, h, 0, BlackPixel(dpy, screen), BlackPixel(dpy, screen));
    XWindowAttributes made;
    depth = XGetWindowAttributes(dpy, win, &made) ? unsigned(made.depth) : unsigned(DefaultDepth(dpy, screen));
    sizePicture(w, h);
    XSelectInput(dpy, win, ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                               EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask);
    className = title && *title ? title : resourceName();
    owner = parent ? Window(parent) : win;
    if (!parent) {
        sayWhoseWindow(dpy, win, className, title ? title : "", None);
        Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(dpy, win, &del, 1);
        wmDelete = del;
        setFixedSizeHints(dpy, win, w, h);
    }
    XMapWindow(dpy, win);
    XFlush(dpy);
    pending = CRect(0, 0, w, h);
    return true;
}

void X11Frame::invalidRect(const CRect& r) { pending.unite(r); }

void X11Frame::flush() {
    if (!dpy || lost.load(std::memory_order_relaxed) || pending.isEmpty()) return;
    CRect r = pending;
    pending = CRect();
    r.bound(CRect(0, 0, frame->getWidth(), frame->getHeight()));
    cairo_surface_t* s = regionImage(r);
    if (!s) return;
    cairo_t* cr = cairo_create(s);
    bool drawn;
    {
        CDrawContext ctx(cr);
        drawn = frame->drawFrame(&ctx, r);
    }
    cairo_destroy(cr);
    // Only whole pictures reach the window, never a half-drawn region. The window shows its picture
    // from there, the background the server itself paints.
    if (drawn && picture) {
        putImage(dpy, picture, s, int(r.left), int(r.top));
        XClearArea(dpy, win, int(r.left), int(r.top), unsigned(r.getWidth()), unsigned(r.getHeight()), False);
    } else if (drawn) {
        putImage(dpy, win, s, int(r.left), int(r.top));
    }
    cairo_surface_destroy(s);
    XFlush(dpy);
}

void X11Frame::setSize(const CRect& size) {
    if (!dpy) return;
    const unsigned w = unsigned(std::max(1.0, size.getWidth())), h = unsigned(std::max(1.0, size.getHeight()));
    if (owner == win) setFixedSizeHints(dpy, win, w, h);
    sizePicture(w, h);
    XResizeWindow(dpy, win, w, h);
    pending.unite(size);
}

void X11Frame::sizePicture(unsigned width, unsigned height) {
    if (picture && width == pictureWidth && height == pictureHeight) return;
    const Pixmap next = createPixmapOrNone(dpy, win, width, height, depth);
    if (next == None) {
        // The window goes on without a picture, drawn on itself: what another window uncovers is
        // black until the next pass of the event loop draws it again.
        XSetWindowBackground(dpy, win, BlackPixel(dpy, DefaultScreen(dpy)));
        if (picture) XFreePixmap(dpy, picture);
        picture = 0;
        pictureWidth = pictureHeight = 0;
        return;
    }
    XGCValues values{};
    values.foreground = BlackPixel(dpy, DefaultScreen(dpy));
    values.graphics_exposures = False;   // copies between pixmaps: no NoExpose events to pass over
    GC gc = XCreateGC(dpy, next, GCForeground | GCGraphicsExposures, &values);
    XFillRectangle(dpy, next, gc, 0, 0, width, height);
    if (picture) {
        XCopyArea(dpy, picture, next, gc, 0, 0, std::min(width, pictureWidth), std::min(height, pictureHeight), 0, 0);
        XFreePixmap(dpy, picture);
    }
    XFreeGC(dpy, gc);
    picture = next;
    pictureWidth = width;
    pictureHeight = height;
    XSetWindowBackgroundPixmap(dpy, win, picture);
}

bool X11Frame::pumpEvents(int waitMs) {
    const auto open = [this] { return !closed && !lost.load(std::memory_order_relaxed); };
    if (!dpy || !open()) return false;
    if (XPending(dpy) == 0 && waitMs > 0) {
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, waitMs);
    }
    while (open() && XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (!handleEvent(&ev)) closed = true;
    }
    return open();
}

bool X11Frame::setClipboardText(const std::string& utf8) {
    if (!dpy || !win || lost.load(std::memory_order_relaxed)) return false;
    Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    XSetSelectionOwner(dpy, clipboard, win, CurrentTime);
    ownsClipboard = XGetSelectionOwner(dpy, clipboard) == win;
    if (ownsClipboard) clipboardText = utf8;
    XFlush(dpy);
    return ownsClipboard;
}

bool X11Frame::getClipboardText(std::string& utf8) {
    if (!dpy || !win || lost.load(std::memory_order_relaxed)) return false;
    Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    Window owner = XGetSelectionOwner(dpy, clipboard);
    if (owner == None) return false;
    if (owner == win && ownsClipboard) {
        utf8 = clipboardText;
        return true;
    }
    Atom utf8Type = XInternAtom(dpy, "UTF8_STRING", False);
    Atom property = XInternAtom(dpy, "ZELVO_CLIPBOARD", False);
    XDeleteProperty(dpy, win, property);
    XConvertSelection(dpy, clipboard, utf8Type, property, win, CurrentTime);
    XFlush(dpy);
    // Only the answer is taken from the queue; every other event waits for the frame's own loop.
    XEvent ev;
    bool answered = false;
    for (int waited = 0; waited <= kClipboardWaitMs && !answered && !lost.load(std::memory_order_relaxed); waited += 10) {
        if (XCheckTypedWindowEvent(dpy, win, SelectionNotify, &ev)) {
            answered = true;
            break;
        }
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, 10);
        XEventsQueued(dpy, QueuedAfterReading);
    }
    if (!answered || ev.xselection.property == None) return false;
    Atom type;
    int format;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, win, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &remaining, &data) != Success)
        return false;
    bool ok = data && format == 8;
    if (ok) utf8.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return ok;
}

bool X11Frame::handleEvent(void* xe) {
    XEvent& ev = *static_cast<XEvent*>(xe);
    if (ev.xany.window != win) return true;
    switch (ev.type) {
        case SelectionClear:
            ownsClipboard = false;
            clipboardText.clear();
            break;
        case SelectionRequest: {
            const XSelectionRequestEvent& rq = ev.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = rq.display;
            reply.requestor = rq.requestor;
            reply.selection = rq.selection;
            reply.target = rq.target;
            reply.time = rq.time;
            reply.property = None;
            Atom utf8Type = XInternAtom(dpy, "UTF8_STRING", False);
            Atom targets = XInternAtom(dpy, "TARGETS", False);
            Atom property = rq.property != None ? rq.property : rq.target;
            if (ownsClipboard && rq.target == targets) {
                Atom offered[] = {targets, utf8Type, XA_STRING};
                XChangeProperty(dpy, rq.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 3);
                reply.property = property;
            } else if (ownsClipboard && (rq.target == utf8Type || rq.target == XA_STRING)) {
                XChangeProperty(dpy, rq.requestor, property, rq.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(clipboardText.data()), int(clipboardText.size()));
                reply.property = property;
            }
            XSendEvent(dpy, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(dpy);
            break;
        }
        case Expose:
            pending.unite(CRect(ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height));
            break;
        case ButtonPress: {
            CPoint where(ev.xbutton.x, ev.xbutton.y);
            unsigned b = ev.xbutton.button;
            if (b == Button4 || b == Button5 || b == 6 || b == 7) {
                float d = (b == Button4 || b == 6) ? 1.f : -1.f;
                frame->onWheel(where, d, CButtonState(buttonState(ev.xbutton.state)));
                break;
            }
            int32_t state = (buttonState(ev.xbutton.state) & kModifierKeys) | buttonBit(b);
            bool dbl = b == lastPressButton && ev.xbutton.time - lastPressTime <= (unsigned long)kDoubleClickMs &&
                       std::abs(ev.xbutton.x - lastPressX) <= 4 && std::abs(ev.xbutton.y - lastPressY) <= 4;
            if (dbl) {
                state |= kDoubleClick;
                lastPressTime = 0;  // a third press starts a new pair
                lastPressButton = 0;
            } else {
                lastPressTime = ev.xbutton.time;
                lastPressButton = b;
                lastPressX = ev.xbutton.x;
                lastPressY = ev.xbutton.y;
            }
            XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
            frame->onMouseDown(where, CButtonState(state));
            break;
        }
        case ButtonRelease: {
            unsigned b = ev.xbutton.button;
            if (b >= Button4 && b <= 7) break;
            CPoint where(ev.xbutton.x, ev.xbutton.y);
            frame->onMouseUp(where, CButtonState((buttonState(ev.xbutton.state) & kModifierKeys) | buttonBit(b)));
            break;
        }
        case MotionNotify: {
            // Only the latest of consecutive moves matters; a move after a press or release
            // must stay behind it.
            while (XPending(dpy) > 0) {
                XEvent next;
                XPeekEvent(dpy, &next);
                if (next.type != MotionNotify || next.xany.window != win) break;
                XNextEvent(dpy, &ev);
            }
            CPoint where(ev.xmotion.x, ev.xmotion.y);
            frame->onMouseMoved(where, CButtonState(buttonState(ev.xmotion.state)));
            break;
        }
        case LeaveNotify:
            frame->onMouseLeftWindow();
            break;
        case KeyPress: {
            VstKeyCode k = keyCodeFor(&ev.xkey);
            frame->onKeyDown(k);
            break;
        }
        case KeyRelease: {
            VstKeyCode k = keyCodeFor(&ev.xkey);
            frame->onKeyUp(k);
            break;
        }
        case ClientMessage:
            if (wmDelete && (unsigned long)ev.xclient.data.l[0] == wmDelete) return false;
            break;
        default:
            break;
    }
    return true;
}

// ---- pop-up menus ----------------------------------------------------------------------------

namespace {

void layoutLevel(Display* dpy, PopupLevel& lv, CFontDesc& font, double scale) {
    COptionMenu* m = lv.menu;
    int per = m->getNbItemsPerColumn() > 0 ? m->getNbItemsPerColumn() : std::max(1, m->getNbEntries());
    // Measure titles on a scratch surface.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    int colWidth = int(60 * scale);
    {
        CDrawContext ctx(cr);
        ctx.setFont(&font);
        for (int i = 0; i < m->getNbEntries(); ++i)
            colWidth = std::max(colWidth, int(ctx.getStringWidth(m->getEntry(i)->getTitle()) + 44 * scale));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    lv.itemRects.clear();
    int col = 0, y = 2, maxY = 0, inCol = 0;
    for (int i = 0; i < m->getNbEntries(); ++i) {
        if (inCol == per) { ++col; y = 2; inCol = 0; }
        int h = int((m->getEntry(i)->isSeparator() ? kSeparatorHeight : kItemHeight) * scale);
        lv.itemRects.emplace_back(2 + col * colWidth, y, 2 + (col + 1) * colWidth, y + h);
        y += h;
        maxY = std::max(maxY, y);
        ++inCol;
    }
    lv.w = 4 + (col + 1) * colWidth;
    lv.h = maxY + 2;
    (void)dpy;
}

void drawLevel(Display* dpy, PopupLevel& lv, CFontDesc& font, double k) {
    CRect all(0, 0, lv.w, lv.h);
    cairo_surface_t* s = regionImage(all);
    if (!s) return;
    cairo_t* cr = cairo_create(s);
    {
        CDrawContext ctx(cr);
        ctx.setFillColor(CColor{30, 34, 42, 255});
        ctx.drawRect(CRect(0, 0, lv.w, lv.h), kDrawFilled);
        ctx.setFrameColor(CColor{70, 80, 96, 255});
        ctx.drawRect(CRect(0, 0, lv.w, lv.h), kDrawStroked);
        ctx.setFont(&font);
        for (int i = 0; i < lv.menu->getNbEntries(); ++i) {
            CMenuItem* it = lv.menu->getEntry(i);
            CRect r = lv.itemRects[size_t(i)];
            if (it->isSeparator()) {
                ctx.setFrameColor(CColor{70, 80, 96, 255});
                const double mid = std::floor(r.top + r.getHeight() / 2) + 0.5;
                ctx.drawLine(CPoint(r.left + 6 * k, mid), CPoint(r.right - 6 * k, mid));
                continue;
            }
            if (i == lv.hover && it->isEnabled()) {
                ctx.setFillColor(CColor{39, 150, 205, 255});
                ctx.drawRect(r, kDrawFilled);
            }
            ctx.setFontColor(it->isEnabled() ? CColor{226, 232, 240, 255} : CColor{120, 126, 136, 255});
            ctx.drawString(it->getTitle(), CRect(r.left + 20 * k, r.top, r.right - 16 * k, r.bottom), kLeftText);
            if (it->isChecked()) {
                ctx.setFrameColor(CColor{226, 232, 240, 255});
                ctx.setLineWidth(1.5 * k);
                ctx.drawLine(CPoint(r.left + 6 * k, r.top + 10 * k), CPoint(r.left + 9 * k, r.top + 13 * k));
                ctx.drawLine(CPoint(r.left + 9 * k, r.top + 13 * k), CPoint(r.left + 15 * k, r.top + 6 * k));
                ctx.setLineWidth(1);
            }
            if (it->getSubmenu()) {
                ctx.setFrameColor(CColor{226, 232, 240, 255});
                ctx.setLineWidth(k);
                ctx.drawLine(CPoint(r.right - 11 * k, r.top + 6 * k), CPoint(r.right - 7 * k, r.top + 10 * k));
                ctx.drawLine(CPoint(r.right - 7 * k, r.top + 10 * k), CPoint(r.right - 11 * k, r.top + 14 * k));
                ctx.setLineWidth(1);
            }
        }
    }
    cairo_destroy(cr);
    putImage(dpy, lv.win, s, 0, 0);
    cairo_surface_destroy(s);
}

// owner: the window the menu belongs to; className: its WM_CLASS class.
Window openLevelWindow(Display* dpy, PopupLevel& lv, const std::string& className, Window owner) {
    int screen = DefaultScreen(dpy);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    a.background_pixel = BlackPixel(dpy, screen);
    lv.win = XCreateWindow(dpy, RootWindow(dpy, screen), lv.x, lv.y, unsigned(lv.w), unsigned(lv.h), 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixel, &a);
    sayWhoseWindow(dpy, lv.win, className, nullptr, owner);
    // No window manager handles an override-redirect window; a compositor draws it as the kind it says.
    const Atom popupMenu = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    XChangeProperty(dpy, lv.win, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&popupMenu), 1);
    XMapRaised(dpy, lv.win);
    return lv.win;
}

}  // namespace

bool X11Frame::popupMenu(COptionMenu* menu, const CRect& anchorInFrame, COptionMenu*& chosenMenu, int32_t& chosenIndex) {
    if (!dpy || lost.load(std::memory_order_relaxed) || !menu || menu->getNbEntries() == 0) return false;
    // Text and rows grow with the editor's scale, so a 200 % editor gets a 200 % menu.
    const double scale = frame ? frame->getPopupScale() : 1.0;
    CFontDesc font("Arial", 13 * scale);
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy, win, root, int(anchorInFrame.left), int(anchorInFrame.top), &rx, &ry, &child);
    const CRect anchor(rx, ry, rx + int(anchorInFrame.getWidth()), ry + int(anchorInFrame.getHeight()));
    // The menus stay over the window where they fit in it, and on the screen always: a menu that
    // runs past an edge has items nobody can reach.
    CRect windowRect;
    XWindowAttributes wa;
    if (XGetWindowAttributes(dpy, win, &wa) && XTranslateCoordinates(dpy, win, root, 0, 0, &rx, &ry, &child))
        windowRect = CRect(rx, ry, rx + wa.width, ry + wa.height);
    const CRect screenRect(0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));

    std::vector<PopupLevel> levels;
    auto openLevel = [&](COptionMenu* m, const std::function<CPoint(const CRect& room, int w, int h)>& place) {
        PopupLevel lv;
        lv.menu = m;
        layoutLevel(dpy, lv, font, scale);
        const CPoint at = place(popupRoom(windowRect, screenRect, lv.w, lv.h), lv.w, lv.h);
        lv.x = int(at.x);
        lv.y = int(at.y);
        openLevelWindow(dpy, lv, className, owner);
        levels.push_back(lv);
    };
    auto closeFrom = [&](size_t n) {
        while (levels.size() > n) {
            XDestroyWindow(dpy, levels.back().win);
            levels.pop_back();
        }
        if (!levels.empty()) levels.back().openedSub = -1;
    };
    openLevel(menu, [&](const CRect& room, int w, int h) { return placePopup(anchor, w, h, room); });
    XSync(dpy, False);
    XGrabPointer(dpy, levels[0].win, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None, None,
                 CurrentTime);
    XGrabKeyboard(dpy, levels[0].win, True, GrabModeAsync, GrabModeAsync, CurrentTime);

    bool done = false, chose = false;
    bool releasedOnce = false;
    while (!done) {
        // A program that must stop now (os::endUserWaits) ends the menu as Escape does; the wait for
        // the next event looks for that in short steps. A lost display has no menu left to track.
        if (os::userWaitsEnded() || lost.load(std::memory_order_relaxed)) break;
        if (XPending(dpy) == 0) {
            pollfd p{ConnectionNumber(dpy), POLLIN, 0};
            poll(&p, 1, os::kUserWaitCheckMs);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        // What comes for the window itself and is not input stays the window's while the menu is up:
        // a close request (which also ends the menu), a repaint, a clipboard request of another program.
        const bool windowsOwn = ev.type == ClientMessage || ev.type == Expose || ev.type == SelectionRequest ||
                                ev.type == SelectionClear;
        if (windowsOwn && ev.xany.window == win) {
            if (!handleEvent(&ev)) closed = done = true;
            continue;
        }
        // Pointer positions in root coordinates, to find the level under them.
        auto levelAt = [&](int x, int y) -> int {
            for (int i = int(levels.size()) - 1; i >= 0; --i) {
                auto& l = levels[size_t(i)];
                if (x >= l.x && x < l.x + l.w && y >= l.y && y < l.y + l.h) return i;
            }
            return -1;
        };
        auto itemAt = [&](PopupLevel& l, int x, int y) -> int {
            for (size_t i = 0; i < l.itemRects.size(); ++i)
                if (l.itemRects[i].pointInside(CPoint(x - l.x, y - l.y))) return int(i);
            return -1;
        };
        switch (ev.type) {
            case Expose:
                for (auto& l : levels)
                    if (l.win == ev.xexpose.window) drawLevel(dpy, l, font, scale);
                break;
            case MotionNotify: {
                int x = ev.xmotion.x_root, y = ev.xmotion.y_root;
                int li = levelAt(x, y);
                if (li < 0) break;
                PopupLevel& l = levels[size_t(li)];
                int item = itemAt(l, x, y);
                if (item != l.hover) {
                    l.hover = item;
                    drawLevel(dpy, l, font, scale);
                }
                CMenuItem* it = l.menu->getEntry(item);
                if (it && it->getSubmenu() && l.openedSub != item) {
                    closeFrom(size_t(li) + 1);
                    levels[size_t(li)].openedSub = item;
                    CRect r = levels[size_t(li)].itemRects[size_t(item)];
                    r.offset(levels[size_t(li)].x, levels[size_t(li)].y);
                    const CCoord parentLeft = levels[size_t(li)].x;
                    openLevel(it->getSubmenu(),
                              [&](const CRect& room, int w, int h) { return placeSubmenu(r, parentLeft, w, h, room); });
                } else if (it && !it->getSubmenu() && size_t(li) + 1 < levels.size()) {
                    closeFrom(size_t(li) + 1);
                }
                break;
            }
            case ButtonPress:
            case ButtonRelease: {
                int x = ev.xbutton.x_root, y = ev.xbutton.y_root;
                int li = levelAt(x, y);
                if (li < 0) {
                    // A click outside dismisses; the release of the opening click does not.
                    if (ev.type == ButtonPress || releasedOnce) done = true;
                    releasedOnce = true;
                    break;
                }
                if (ev.type == ButtonRelease) releasedOnce = true;
                PopupLevel& l = levels[size_t(li)];
                int item = itemAt(l, x, y);
                CMenuItem* it = l.menu->getEntry(item);
                if (ev.type == ButtonRelease && it && !it->isSeparator() && !it->getSubmenu() && it->isEnabled()) {
                    chosenMenu = l.menu;
                    chosenIndex = item;
                    chose = true;
                    done = true;
                }
                break;
            }
            case KeyPress: {
                KeySym sym = XLookupKeysym(&ev.xkey, 0);
                if (sym == XK_Escape) done = true;
                break;
            }
            default:
                break;
        }
    }
    XUngrabKeyboard(dpy, CurrentTime);
    XUngrabPointer(dpy, CurrentTime);
    closeFrom(0);
    XFlush(dpy);
    return chose;
}
