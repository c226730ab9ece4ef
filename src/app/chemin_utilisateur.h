#pragma once
// A path as the user typed or dropped it: "~" expanded, made absolute.

#include <filesystem>
#include <string>

namespace vireline::app {

std::filesystem::path chemin_utilisateur(const std::string& text);

}  // namespace vireline::app
