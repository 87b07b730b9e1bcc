// map_watch TITLE TIMEOUT_S PROGRAM [ARGS...]
//
// Starts PROGRAM and watches the X server for a top-level window titled exactly TITLE being
// mapped. Prints "pid PID" as soon as the program runs, then "mapped MS WINDOW" with the
// milliseconds from just before the program was started to the map (or "timeout"), then stays until
// the program ends, so that whoever started map_watch can stop the program by its pid and wait. The
// "mapped" line also gives the window's id. Event-driven: unlike polling the window list, it adds
// no load and no sampling interval.
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Whether the window's title (the UTF-8 one when set, else the legacy one) is `title`.
static int has_title(Display *display, Window window, const char *title)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    int match = 0;
    if (XGetWindowProperty(
            display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data != NULL && type == utf8) {
        match = strlen(title) == count && memcmp(data, title, count) == 0;
        XFree(data);
        return match;
    }
    if (data != NULL)
        XFree(data);
    char *name = NULL;
    if (XFetchName(display, window, &name) && name != NULL) {
        match = strcmp(name, title) == 0;
        XFree(name);
    }
    return match;
}

static int ignore_errors(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error; // a window may be gone by the time it is looked at
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: map_watch TITLE TIMEOUT_S PROGRAM [ARGS...]\n");
        return 2;
    }
    const char *title = argv[1];
    const double timeout_ms = atof(argv[2]) * 1e3;
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "map_watch: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False); // selected before the program starts, so no map is missed

    pid_t pid;
    const double start = now_ms();
    if (posix_spawn(&pid, argv[3], NULL, NULL, argv + 3, environ) != 0) {
        perror("map_watch: cannot start the program");
        return 2;
    }
    // The monotonic time of the start, for start-up marks taken by the program on the same clock.
    printf("spawned %.3f\n", start);
    printf("pid %d\n", (int)pid);
    fflush(stdout);

    const Atom wm_name = XInternAtom(display, "WM_NAME", False);
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    int found = 0;
    struct pollfd fd = { ConnectionNumber(display), POLLIN, 0 };
    while (!found) {
        while (!found && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const double at = now_ms();
            Window window = 0;
            if (event.type == MapNotify && event.xmap.event == root) {
                window = event.xmap.window;
                // Watch a nameless window in case its title comes after the map.
                XSelectInput(display, window, PropertyChangeMask);
            } else if (event.type == PropertyNotify
                && (event.xproperty.atom == wm_name || event.xproperty.atom == net_name)) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, event.xproperty.window, &attributes)
                    && attributes.map_state == IsViewable)
                    window = event.xproperty.window;
            }
            if (window != 0 && has_title(display, window, title)) {
                printf("mapped %.3f %lu\n", at - start, (unsigned long)window);
                found = 1;
            }
        }
        if (found)
            break;
        const double left = timeout_ms - (now_ms() - start);
        if (left <= 0 || waitpid(pid, NULL, WNOHANG) == pid) {
            printf("timeout\n");
            fflush(stdout);
            kill(pid, SIGTERM);
            waitpid(pid, NULL, 0);
            return 1;
        }
        poll(&fd, 1, left < 100 ? (int)left + 1 : 100);
    }
    fflush(stdout);
    XCloseDisplay(display);
    int status = 0;
    waitpid(pid, &status, 0);
    return 0;
}
