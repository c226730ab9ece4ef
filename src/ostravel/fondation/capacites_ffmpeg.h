#pragma once
// What this ffmpeg was built with: the filters and encoders it lists (`ffmpeg -filters`,
// `ffmpeg -encoders`), asked before work that cannot run without them.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vireline::ostravel::fondation {

enum class ListeFfmpeg { Filtres, Encodeurs };

// The names of such a listing: the second word of each line (" T.. blurdetect  V->V  text",
// " V....D prores_ks  text"). A name met only in another entry's text is not one; the legend
// lines give "=".
std::set<std::string> noms_de_liste_ffmpeg(std::string_view sortie);

// Those of `noms` that `ffmpeg` does not list, in the order given. Raises std::runtime_error
// (French) when ffmpeg gives no list within 30 s.
std::vector<std::string> absents_de_ffmpeg(const std::string& ffmpeg, ListeFfmpeg liste,
                                           const std::vector<std::string>& noms);

}  // namespace vireline::ostravel::fondation
