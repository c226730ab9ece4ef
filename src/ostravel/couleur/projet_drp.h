#pragma once
// What a project export (.drp) says of the grades of the timeline items: which items nobody
// graded, and a fingerprint of each item's grade to tell later whether it changed. The items'
// ids in the export are their unique ids (GetUniqueId).

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace vireline::ostravel::couleur {

struct GradesProjet {
    std::set<std::string> vierges;                  // items without any correction
    std::map<std::string, std::string> empreintes;  // item → fingerprint of its grade ("" ungraded)
};

// Reads every "SeqContainer/" document of the archive. Raises resolve::ErreurArchive when the
// file is not a readable Resolve archive.
GradesProjet grades_du_projet(const std::filesystem::path& drp);

}  // namespace vireline::ostravel::couleur
