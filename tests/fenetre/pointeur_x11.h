#pragma once
// The X pointer moved and pressed through XTest, as a user's hand would (kept apart: the X
// headers' macros clash with GoogleTest's).

namespace vireline::test {

void pointeur_vers(int x_root, int y_root);
void bouton_gauche(bool presse);

}  // namespace vireline::test
