#pragma once
// The ZIP container of DaVinci Resolve's archives (.drp projects, .drt timelines), read and
// written with libzip. Reading takes outside files: every entry name is checked (no absolute
// path, no "..", no backslash, no drive letter) and the entry count, each entry's size and the
// total uncompressed size are bounded, so that a hostile archive is refused with a message
// instead of filling memory or a disk.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vireline::ostravel::resolve {

// An archive refused or unreadable; the message is French and names the file and the cause.
class ErreurArchive : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LimitesArchive {
    std::size_t entrees_max = 4096;
    std::uint64_t octets_par_entree_max = 64ull << 20;
    std::uint64_t octets_total_max = 256ull << 20;
    int profondeur_xml_max = 256;  // used by the XML reader of the entries
};

struct EntreeZip {
    std::string nom;      // "/"-separated path inside the archive
    std::string contenu;  // the uncompressed bytes
};

// The file entries of `archive` in their stored order (folder entries are skipped).
// Raises ErreurArchive when the file is not a ZIP or breaks a rule above.
std::vector<EntreeZip> lire_zip(const std::filesystem::path& archive, const LimitesArchive& limites = {});
std::vector<EntreeZip> lire_zip_memoire(const std::string& octets, const LimitesArchive& limites = {},
                                        const std::string& nom_pour_messages = "archive");

// Writes the entries (deflated) to `archive`; libzip writes a temporary file and renames it,
// so an existing archive is replaced whole or not at all. Raises ErreurArchive.
void ecrire_zip(const std::filesystem::path& archive, const std::vector<EntreeZip>& entrees);

// Unpacks `archive` under `dossier` (created when missing). Every path is checked before
// anything is written, and each file lands inside `dossier` or the whole unpacking is refused.
// Returns the files written.
std::vector<std::filesystem::path> deballer_zip(const std::filesystem::path& archive,
                                                const std::filesystem::path& dossier,
                                                const LimitesArchive& limites = {});

// Why `nom` cannot be an entry of an archive we read, or "" when it can.
std::string defaut_nom_entree(const std::string& nom);

}  // namespace vireline::ostravel::resolve
