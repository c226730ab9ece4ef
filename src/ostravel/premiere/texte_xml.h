#pragma once
// Texts and paths as an xmeml file may carry them.

#include <cstddef>
#include <string>
#include <string_view>

namespace vireline::ostravel::premiere {

// The text without what XML 1.0 forbids (control characters other than tab, line feed and
// carriage return, U+FFFE, U+FFFF, lone surrogates) and without bytes that are not UTF-8:
// one such character in a file name would make the whole document unreadable.
std::string texte_xml(std::string_view texte);

// The first `longueur` characters (code points) of a UTF-8 text: never cut inside a character.
std::string premiers_caracteres(std::string_view texte, std::size_t longueur);

// "file://localhost" followed by the path with backslashes turned into slashes, a leading
// slash, and every byte outside the RFC 3986 unreserved set and "/" percent-encoded (upper-case
// hex, on the UTF-8 bytes as they are: a decomposed "é" stays decomposed).
std::string url_fichier(std::string_view chemin);

}  // namespace vireline::ostravel::premiere
