/*
 * Typed text becomes a folder name in two stages: a pass over UTF-8 characters rejects broken
 * sequences and substitutes the reserved ones, then the whole string is trimmed, tested and cut.
 * The order matters, since the test for a usable character reads the trimmed name and the length
 * limit applies to the replaced text. Blank input ends early with an empty string, while text that
 * holds something but nothing usable raises NomRefuse.
 */
#include "ostravel/conference/nom_speaker.h"

#include <algorithm>
#include <array>

#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::conference {

namespace {

// Length of the UTF-8 sequence starting at `s[i]`, 0 when it is not a valid one.
std::size_t longueur_utf8(const std::string& s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 are turned away because they could only begin a two-byte form of an ASCII
    // character.
    if ((c & 0xE0) == 0xC0 && c >= 0xC2) n = 2;
    else if ((c & 0xF0) == 0xE0) n = 3;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4) n = 4;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    return n;
}

bool reserve(unsigned char c) {
    return c < 0x20 || c == 0x7F ||
           std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string sans_bords(const std::string& s, std::string_view bords) {
    const auto a = s.find_first_not_of(bords);
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(bords) - a + 1);
}

// Device names Windows keeps whatever the extension ("CON", "nul.txt", "COM1"…).
bool nom_de_peripherique(const std::string& nom) {
    const std::string base = majuscules_ascii(nom.substr(0, nom.find('.')));
    static const std::array<const char*, 4> fixes = {"CON", "PRN", "AUX", "NUL"};
    for (const char* f : fixes) {
        if (base == f) return true;
    }
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string nom_de_speaker(const std::string& tape) {
    std::string propre;
    for (std::size_t i = 0; i < tape.size();) {
        const std::size_t n = longueur_utf8(tape, i);
        if (n == 0) throw NomRefuse("Un nom de speaker n'est pas un texte valide (UTF-8).");
        const auto c = static_cast<unsigned char>(tape[i]);
        if (n == 1 && reserve(c)) {
            // Tabs and line breaks are spaces; every other reserved character a dash.
            propre += (c == '\t' || c == '\n' || c == '\r') ? ' ' : '-';
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(tape[i + 1]) < 0xA0) {
            propre += '-';  // C1 control characters
        } else {
            propre.append(tape, i, n);
        }
        i += n;
    }
    // Spaces are gathered; the edges lose spaces, and the start its dots (hidden folders).
    std::string serre;
    for (char c : propre) {
        if (c == ' ' && !serre.empty() && serre.back() == ' ') continue;
        serre += c;
    }
    // Three typed spaces end here as an empty string, so blank input is not refused; "..." goes
    // on, loses its dots below and is refused.
    serre = sans_bords(serre, " ");
    if (serre.empty()) return {};
    std::string nom = sans_bords(serre, " .");
    const bool utilisable = std::any_of(nom.begin(), nom.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || std::isalnum(u);
    });
    if (!utilisable) {
        throw NomRefuse(
            "« " + serre +
            " » ne peut pas servir de nom de dossier : donne un nom avec au moins une lettre ou un chiffre.");
    }
    if (nom.size() > OCTETS_NOM_MAX) {
        // nom[fin] exists because the size exceeds the limit. If a two-byte character sits on
        // bytes 99 and 100, fin steps back to 99 and the character is dropped whole; the second
        // trim removes a space or dot the cut left at the end.
        std::size_t fin = OCTETS_NOM_MAX;
        while (fin > 0 && (static_cast<unsigned char>(nom[fin]) & 0xC0) == 0x80) --fin;  // whole characters only
        nom = sans_bords(nom.substr(0, fin), " .");
    }
    if (nom_de_peripherique(nom)) nom += "_";
    return nom;
}

}  // namespace vireline::ostravel::conference
