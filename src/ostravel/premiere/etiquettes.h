#pragma once
// Resolve clip colours as Premiere label names.

#include <string>
#include <string_view>

namespace vireline::ostravel::premiere {

// The Premiere label of a clip colour; empty for a colour without one. Rose is never given:
// it is the editor's own label for clips set aside.
std::string etiquette(std::string_view couleur);

}  // namespace vireline::ostravel::premiere
