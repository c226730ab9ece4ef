#pragma once
// What a sample parser answers about the bytes at one place of a damaged recording.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vireline::ostravel::reparation {

enum class Verdict {
    oui,    // one whole sample of this track starts here
    coupe,  // it would, but the data ends inside it (the end of a cut-off recording)
    non,    // not a sample of this track
};

struct Echantillon {
    Verdict verdict = Verdict::non;
    std::uint64_t taille = 0;  // when oui
    bool cle = false;          // a video frame that can start decoding
};

// Whether a sample of another track may start at a file position (or the data end there): lets a
// parser whose samples do not show where they end find it from what follows them.
using DebutSuivant = std::function<bool(std::uint64_t)>;

// The payload of the first box named `nom` inside a sample description entry (its children
// follow the entry's fixed fields; sound entries may nest them in a "wave" box), or nothing.
std::optional<std::string_view> boite_dans(std::string_view description, std::string_view nom);

}  // namespace vireline::ostravel::reparation
