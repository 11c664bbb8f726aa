// What the end-to-end tests ask of the X server beyond xdotool, under a bare server with no
// window manager:
//   xprobe close WINDOW       asks the window to close as a window manager's close button does
//   xprobe pixel WINDOW X Y   prints the colour at (X, Y) inside the window as RRGGBB
//   xprobe count WINDOW RRGGBB X Y W H   prints how many pixels of the rectangle have that colour,
//                                      give or take what smoothing the text's edges does
//   xprobe find WINDOW RRGGBB X Y W H    prints "X Y" where the first run of pixels of exactly
//                                      that colour starts, row by row; exits 1 when there is none
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Each channel within this much of the wanted colour.
constexpr long channel_tolerance = 40;
// Pixels in a row that make a run: more than the smoothing of a glyph's edge ever gives.
constexpr int find_run = 8;

bool near(unsigned long p, unsigned long want) {
    for (int shift : {0, 8, 16}) {
        long a = long((p >> shift) & 0xFF), b = long((want >> shift) & 0xFF);
        if (a - b > channel_tolerance || b - a > channel_tolerance)
            return false;
    }
    return true;
}

int main(int argc, char **argv) {
    bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
    bool pixel = argc == 5 && std::strcmp(argv[1], "pixel") == 0;
    bool count = argc == 8 && std::strcmp(argv[1], "count") == 0;
    bool find = argc == 8 && std::strcmp(argv[1], "find") == 0;
    if (!close && !pixel && !count && !find) {
        std::fprintf(stderr, "usage: xprobe close WINDOW | pixel WINDOW X Y | count|find WINDOW "
                             "RRGGBB X Y W H\n");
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
    } else if (count || find) {
        unsigned long want = std::strtoul(argv[3], nullptr, 16);
        int x = std::atoi(argv[4]), y = std::atoi(argv[5]);
        int w_ = std::atoi(argv[6]), h = std::atoi(argv[7]);
        XImage *img = XGetImage(d, w, x, y, unsigned(w_), unsigned(h), AllPlanes, ZPixmap);
        if (!img) {
            std::fprintf(stderr, "xprobe: cannot read the window\n");
            XCloseDisplay(d);
            return 1;
        }
        long n = 0;
        bool found = false;
        for (int j = 0; j < h && !found; ++j) {
            int run = 0;
            for (int i = 0; i < w_ && !found; ++i) {
                unsigned long p = XGetPixel(img, i, j) & 0xFFFFFF;
                run = p == want ? run + 1 : 0;
                if (find && run == find_run) {
                    std::printf("%d %d\n", x + i + 1 - find_run, y + j);
                    found = true;
                }
                n += near(p, want);
            }
        }
        if (count)
            std::printf("%ld\n", n);
        XDestroyImage(img);
        if (find && !found) {
            XCloseDisplay(d);
            return 1;
        }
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
