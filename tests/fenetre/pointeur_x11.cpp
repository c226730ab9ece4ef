/*
 * Synthesizes pointer motion, left-button changes and key strokes through XTest on GDK's own X
 * display, flushing Xlib's buffer after the requests so that the server receives them at once.
 */
#include "fenetre/pointeur_x11.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace vireline::test {

namespace {
Display* affichage() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
}  // namespace

void pointeur_vers(int x_root, int y_root) {
    XTestFakeMotionEvent(affichage(), -1, x_root, y_root, 0);
    XFlush(affichage());
}

void bouton_gauche(bool presse) {
    XTestFakeButtonEvent(affichage(), 1, presse ? True : False, 0);
    XFlush(affichage());
}

void touche(const char* nom) {
    // Only this bare keycode is sent, with no Shift held around it.
    const KeyCode code = XKeysymToKeycode(affichage(), XStringToKeysym(nom));
    XTestFakeKeyEvent(affichage(), code, True, 0);
    XTestFakeKeyEvent(affichage(), code, False, 0);
    XFlush(affichage());
}

}  // namespace vireline::test
