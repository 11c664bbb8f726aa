// What the end-to-end tests ask of the X server beyond xdotool, under a bare server with no
// window manager:
//   xprobe close WINDOW       asks the window to close as a window manager's close button does
//   xprobe pixel WINDOW X Y   prints the colour at (X, Y) inside the window as RRGGBB
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
    bool pixel = argc == 5 && std::strcmp(argv[1], "pixel") == 0;
    if (!close && !pixel) {
        std::fprintf(stderr, "usage: xprobe close WINDOW | xprobe pixel WINDOW X Y\n");
        return 2;
    }
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xprobe: no display\n");
        return 1;
    }
    Window w = Window(std::strtoul(argv[2], nullptr, 0));
    if (close) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    } else {
        int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        XImage *img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) {
            std::fprintf(stderr, "xprobe: cannot read the window\n");
            XCloseDisplay(d);
            return 1;
        }
        unsigned long p = XGetPixel(img, 0, 0);
        std::printf("%02lX%02lX%02lX\n", (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return 0;
}
