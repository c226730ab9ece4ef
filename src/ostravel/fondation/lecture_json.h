#pragma once
// JSON from outside the process (page requests, command-line arguments, state files, caches)
// read within limits: the text's size is checked before it is read or parsed, and its nesting
// by a linear scan before nlohmann builds the tree, whose copy, comparison and output recurse
// once per level. A refusal is a French sentence naming the input.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vireline::ostravel::fondation {

// What an input may hold. `nom` names it in the messages (« la requête de la page », …).
struct LimitesJson {
    std::string nom;
    std::size_t octets_max = 1024 * 1024;
    std::size_t profondeur_max = 256;
};

// An input refused for its size, its nesting or its syntax.
class JsonRefuse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deepest nesting of arrays and objects in `texte` (0 for a scalar), counted without parsing;
// strings are skipped with their escapes. Stops counting once `plafond` is passed.
std::size_t profondeur_json(std::string_view texte, std::size_t plafond);

// Parses `texte` once its size and depth are within `limites`. Raises JsonRefuse.
nlohmann::json lire_json(std::string_view texte, const LimitesJson& limites);

// Reads and parses `fichier`, its size checked before it is read. Raises JsonRefuse, also
// for a file that cannot be opened.
nlohmann::json lire_fichier_json(const std::filesystem::path& fichier, const LimitesJson& limites);
// The same, giving the text read too (for callers that compare it with what they write).
nlohmann::json lire_fichier_json(const std::filesystem::path& fichier, const LimitesJson& limites, std::string& texte);

}  // namespace vireline::ostravel::fondation
