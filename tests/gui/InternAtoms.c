/* Interns the X atoms JUCE 7.0.5 only looks up (XInternAtom with only_if_exists True). A window
   manager would create them; a bare Xvfb has none, and then every window JUCE opens raises BadAtom.
   Run once per server before the GUI tests; the server must be started with -noreset, or the
   atoms go when this client disconnects. */
#include <X11/Xlib.h>
#include <stdio.h>

int main (void)
{
    static const char* names[] = { "WM_PROTOCOLS",        "WM_DELETE_WINDOW",    "WM_TAKE_FOCUS",
                                   "WM_STATE",            "WM_CHANGE_STATE",     "_NET_WM_PING",
                                   "_NET_WM_STATE",       "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                                   "_NET_WM_WINDOW_TYPE_NORMAL", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS" };
    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "intern-atoms: cannot open display\n");
        return 1;
    }

    for (unsigned i = 0; i < sizeof (names) / sizeof (names[0]); ++i)
    {
        if (XInternAtom (display, names[i], False) == None)
        {
            fprintf (stderr, "intern-atoms: cannot intern %s\n", names[i]);
            XCloseDisplay (display);
            return 1;
        }
    }

    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}
