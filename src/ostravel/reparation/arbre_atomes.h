#pragma once
// The atom tree of a moov being rebuilt: parsed from the healthy file, edited (sample tables,
// durations), then written back with every size recomputed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vireline::ostravel::reparation {

struct Noeud {
    std::string nom;
    bool conteneur = false;
    std::vector<Noeud> enfants;  // for a container
    std::string contenu;         // raw payload otherwise
};

// The atoms of [debut, fin) as a tree. Raises AtomesInvalides when one runs past `fin`.
std::vector<Noeud> arbre(std::string_view data, std::uint64_t debut, std::uint64_t fin, int profondeur = 1);
// Appends the atom with a 32-bit size (8 + payload), containers recursively.
void serialiser(const Noeud& n, std::string& sortie);
Noeud* enfant(Noeud& parent, std::string_view nom);

// Sample tables replacing (value present) or removing (value absent) those of a stbl; the new
// ones not already there are appended in the order stts, stsz, stsc, co64, stss.
using Tables = std::vector<std::pair<std::string, std::optional<std::string>>>;
void remplacer_tables(Noeud& stbl, const Tables& tables);

// Time scale of the movie header, 600 without one.
std::uint32_t echelle_film(const Noeud& moov);

// Payloads of sample tables (version and flags zero).
std::string table_stts(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& suites);  // (count, duration)
std::string table_stts(std::uint64_t nombre, std::uint32_t duree);
std::string table_stsz(std::uint32_t commune, const std::vector<std::uint32_t>& tailles, std::uint64_t nombre);
std::string table_stsc(const std::vector<std::uint32_t>& par_morceau);  // one value per chunk, runs merged
std::string table_stsc(std::uint32_t par_morceau);
std::string table_co64(const std::vector<std::uint64_t>& positions);
std::string table_stss(const std::vector<std::uint32_t>& numeros);

namespace detail {
// The payload of a movie, media or track header (`nom` "mvhd", "mdhd" or "tkhd") with its
// duration set: 32 bits capped at 4,294,967,295 in version 0, 64 bits in version 1; rounded to
// the nearest integer, halves to even.
std::string avec_duree(std::string_view nom, std::string payload, double duree);
}  // namespace detail

}  // namespace vireline::ostravel::reparation
