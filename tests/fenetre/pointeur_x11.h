#pragma once
// The X pointer moved and pressed through XTest, as a user's hand would (kept apart: the X
// headers' macros clash with GoogleTest's).

namespace vireline::test {

void pointeur_vers(int x_root, int y_root);
void bouton_gauche(bool presse);
// Presses and releases a key: "Return", "Escape" (X key names).
void touche(const char* nom);

}  // namespace vireline::test
