/*
 * Reads grade information from a project archive by plain text searches, without an XML parser.
 * Each clip tag opens an element that runs to its closing tag or to the next clip tag. An element
 * marked as corrected has its grade bodies joined and hashed; an unmarked one joins the ungraded
 * set with an empty fingerprint.
 */
#include "ostravel/couleur/projet_drp.h"

#include <cstdint>
#include <string_view>

#include "ostravel/resolve/archive_zip.h"

namespace vireline::ostravel::couleur {

namespace {

// A 64-bit xor-then-multiply hash, wrapping on overflow, written as 16 zero-padded hex digits.
// Changing a constant changes the fingerprints, so earlier ones would stop matching. Even empty
// text gives 16 digits, so a corrected item without bodies stays distinct from an ungraded one.
std::string fnv(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    static const char* const HEX = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = HEX[h & 15];
    return out;
}

// The grade bodies of one clip element (its versions' <Body> texts), concatenated.
std::string corps(std::string_view element) {
    std::string out;
    for (std::size_t p = element.find("<Body>"); p != std::string_view::npos; p = element.find("<Body>", p + 1)) {
        const std::size_t fin = element.find("</Body>", p);
        if (fin == std::string_view::npos) break;
        out.append(element.substr(p + 6, fin - p - 6));
        out += '\n';
    }
    return out;
}

}  // namespace

GradesProjet grades_du_projet(const std::filesystem::path& drp) {
    GradesProjet g;
    const std::string marque = "Sm2TiVideoClip DbId=\"";
    for (const auto& e : resolve::lire_zip(drp)) {
        if (e.nom.rfind("SeqContainer/", 0) != 0) continue;
        const std::string_view t = e.contenu;
        std::size_t p = t.find(marque);
        while (p != std::string_view::npos) {
            const std::size_t debut_id = p + marque.size();
            const std::size_t fin_id = t.find('"', debut_id);
            if (fin_id == std::string_view::npos) break;
            const std::string id(t.substr(debut_id, fin_id - debut_id));
            const std::size_t suivant = t.find(marque, fin_id);
            std::size_t fin = t.find("</Sm2TiVideoClip>", fin_id);
            // The next clip tag bounds the element when the closing tag is absent or lies beyond
            // it; otherwise this clip would absorb its neighbour's grade.
            if (fin == std::string_view::npos || (suivant != std::string_view::npos && suivant < fin)) fin = suivant;
            const std::string_view element =
                t.substr(fin_id, (fin == std::string_view::npos ? t.size() : fin) - fin_id);
            const bool corrige = element.find("<HasCorrection>true<") != std::string_view::npos;
            if (!corrige) g.vierges.insert(id);
            g.empreintes[id] = corrige ? fnv(corps(element)) : std::string();
            p = suivant;
        }
    }
    return g;
}

}  // namespace vireline::ostravel::couleur
