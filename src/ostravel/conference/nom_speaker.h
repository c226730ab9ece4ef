#pragma once
// A speaker's name as the user typed it becomes part of a folder name below the sorted root.
// Whatever is typed, the folder stays one plain folder inside the root: separators, control
// characters and the characters other systems reserve are replaced, leading dots and spaces
// removed, and a name with no letter or digit left is refused.

#include <stdexcept>
#include <string>

namespace vireline::ostravel::conference {

class NomRefuse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t OCTETS_NOM_MAX = 100;  // well under every file system's name limit

// The safe form of `tape`: "" when it is blank (not a speaker). Raises NomRefuse (French
// message) for invalid UTF-8 or a name with nothing usable left.
std::string nom_de_speaker(const std::string& tape);

}  // namespace vireline::ostravel::conference
