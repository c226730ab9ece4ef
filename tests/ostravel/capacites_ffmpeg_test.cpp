#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ostravel/fondation/capacites_ffmpeg.h"
#include "ostravel/fondation/ffmpeg.h"

namespace vireline::ostravel::fondation {
namespace {

// The head of real listings: legend lines, then one entry a line. "split" and "format" occur
// only inside other entries' text, as they do in ffmpeg's own list.
constexpr const char* FILTRES =
    "Filters:\n"
    "  T.. = Timeline support\n"
    "  .S. = Slice threading\n"
    "  A = Audio input/output\n"
    "  | = Source or sink filter\n"
    " TS. blurdetect        V->V       Blurdetect filter (a split of the format is not a name).\n"
    " ... tpad              V->V       Temporarily pad video frames.\n"
    " ..C aformat           A->A       Convert the input audio to one of the specified formats.\n";
constexpr const char* ENCODEURS =
    "Encoders:\n"
    " V..... = Video\n"
    " ------\n"
    " VF..B. prores_ks            Apple ProRes (iCodec Pro) (codec prores)\n";

TEST(CapacitesFfmpeg, OnlyTheSecondWordOfAnEntryIsAName) {
    struct Cas {
        const char* liste;
        const char* nom;
        bool present;
    };
    for (const Cas& c : {Cas{FILTRES, "blurdetect", true}, Cas{FILTRES, "tpad", true}, Cas{FILTRES, "aformat", true},
                         Cas{FILTRES, "split", false}, Cas{FILTRES, "format", false}, Cas{FILTRES, "=", false},
                         Cas{FILTRES, "Timeline", false}, Cas{ENCODEURS, "prores_ks", true},
                         Cas{ENCODEURS, "prores", false}, Cas{ENCODEURS, "------", false}, Cas{"", "tpad", false}}) {
        EXPECT_EQ(noms_de_liste_ffmpeg(c.liste).count(c.nom) == 1, c.present) << c.nom;
    }
}

// Against this machine's ffmpeg: what the trimming and the repair ask for is there, a made-up
// name is reported missing in the order asked, and an ffmpeg that cannot answer is an error.
TEST(CapacitesFfmpeg, TheInstalledFfmpegIsAsked) {
    const std::string ffmpeg = find_tool("ffmpeg");
    EXPECT_EQ(absents_de_ffmpeg(ffmpeg, ListeFfmpeg::Filtres, {"scale", "pas_un_filtre", "tpad", "ni_celui_ci"}),
              (std::vector<std::string>{"pas_un_filtre", "ni_celui_ci"}));
    EXPECT_EQ(absents_de_ffmpeg(ffmpeg, ListeFfmpeg::Encodeurs, {"rawvideo", "scale"}),
              std::vector<std::string>{"scale"});
    EXPECT_THROW(absents_de_ffmpeg("false", ListeFfmpeg::Filtres, {"scale"}), std::runtime_error);
}

}  // namespace
}  // namespace vireline::ostravel::fondation
