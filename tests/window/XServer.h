#pragma once

// A private Xvfb for the window tests, and the X client calls they make on it: finding the
// host's window, reading its pixels, pressing its close button.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zeltest {

/// An Xvfb on a free display number, stopped when the object goes away.
class XServer {
public:
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes the display's number once it accepts clients; EOF if it died.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            number.push_back(c);
        }
        ::close(fds[0]);
        if (!number.empty()) {
            name = ":" + number;
            display = XOpenDisplay(name.c_str());
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    /// Whether the server runs and this client is connected.
    bool ready() const { return display != nullptr; }
    /// The DISPLAY value, e.g. ":3".
    const std::string& displayName() const { return name; }

    /// The window whose name is `title` (a top-level one), 0 when there is none.
    Window topLevel(const std::string& title) { return find(DefaultRootWindow(display), title); }

    /// The deepest first descendant of `window`: the AWT canvas the game draws into.
    Window innermost(Window window) {
        for (;;) {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, window, &root, &parent, &children, &count) == 0 || count == 0) {
                if (children != nullptr) {
                    XFree(children);
                }
                return window;
            }
            window = children[0];
            XFree(children);
        }
    }

    /// The window's width and height; 0, 0 when it is gone.
    std::pair<int, int> size(Window window) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) == 0) {
            return {0, 0};
        }
        return {attributes.width, attributes.height};
    }

    /// The window's pixels as RGB rows, top-down; empty when they cannot be read.
    std::vector<unsigned char> rgb(Window window, int* width, int* height) {
        XWindowAttributes attributes;
        std::vector<unsigned char> pixels;
        if (XGetWindowAttributes(display, window, &attributes) == 0) {
            return pixels;
        }
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return pixels;
        }
        *width = attributes.width;
        *height = attributes.height;
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                pixels.push_back(static_cast<unsigned char>((p & image->red_mask) >> 16));
                pixels.push_back(static_cast<unsigned char>((p & image->green_mask) >> 8));
                pixels.push_back(static_cast<unsigned char>(p & image->blue_mask));
            }
        }
        XDestroyImage(image);
        return pixels;
    }

    /// Maps a window of another client (this one): to take the focus away, or to stand for
    /// the window a watching host owns.
    Window otherWindow(unsigned width = 50, unsigned height = 50) {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 900, 600,
                                                  width, height, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }

    /// Gives `window` the keyboard focus, as a window manager does on a click.
    void focus(Window window) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XFlush(display);
    }

    /// Presses the close button as a window manager does: WM_DELETE_WINDOW to the client.
    void close(Window window) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

private:
    Window find(Window window, const std::string& title) {
        char* windowName = nullptr;
        if (XFetchName(display, window, &windowName) != 0 && windowName != nullptr) {
            const bool match = title == windowName;
            XFree(windowName);
            if (match) {
                return window;
            }
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                found = find(children[i], title);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    pid_t pid = -1;
    std::string name;
    Display* display = nullptr;
};

}  // namespace zeltest
