// libFuzzer target: the atom walker, the track reader, the packet layout and the moov rebuild
// on arbitrary bytes given as the healthy file; then the same bytes as a damaged recording for
// the data start, the frame search, the sound blocks and the key-frame test. Any crash, hang, leak or allocation failure is a
// fault; AtomesInvalides and ReparationImpossible are the expected refusals.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "ostravel/reparation/mp4atomes.h"
#include "ostravel/reparation/reparer_mov.h"

namespace {

namespace fs = std::filesystem;
namespace mp4 = vireline::ostravel::reparation;
namespace rm = vireline::ostravel::reparation;

// A tiny damaged recording: two frames of four bytes after a 16-byte timecode/sound area.
const fs::path& abime() {
    static const fs::path chemin = [] {
        fs::path p = fs::temp_directory_path() / ("vireline_fuzz_" + std::to_string(::getpid()) + ".mdt");
        std::atexit([] {
            std::error_code ec;
            for (const char* suffixe : {".mdt", ".mdt.mov", "_b.mdt"})
                fs::remove(fs::temp_directory_path() / ("vireline_fuzz_" + std::to_string(::getpid()) + suffixe), ec);
        });
        std::ofstream(p, std::ios::binary) << std::string(16, '\x11') << std::string("\0\0\0\x02\x09\x10\0\0\0\x01\x41", 11)
                                           << std::string("\0\0\0\x02\x09\x10\0\0\0\x01\x65", 11);
        return p;
    }();
    return chemin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view octets(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& a : mp4::atomes(octets)) (void)a;
        (void)mp4::tous(octets, "stsz");
        (void)mp4::chemin(octets, {"moov", "trak", "mdia", "minf", "stbl", "stsd"});
    } catch (const mp4::AtomesInvalides&) {
    }
    try {
        (void)mp4::pistes(octets);
        (void)mp4::cadence(octets);
        (void)mp4::tailles_images(octets);
    } catch (const mp4::AtomesInvalides&) {
    }
    try {
        (void)rm::disposition(octets);
        const fs::path sortie = abime().string() + ".mov";
        mp4::ecrire_mov(abime(), sortie, octets, {{16, 11}, {27, 11}}, {{{16, 8}}, {{24, 8}}});
    } catch (const mp4::AtomesInvalides&) {
    } catch (const rm::ReparationImpossible&) {
    }
    try {
        static const fs::path enregistrement =
            fs::temp_directory_path() / ("vireline_fuzz_" + std::to_string(::getpid()) + "_b.mdt");
        std::ofstream(enregistrement, std::ios::binary | std::ios::trunc).write(octets.data(), octets.size());
        const rm::Disposition d{3, 2, 16, 4};
        auto trouvees = rm::images(enregistrement, d);
        (void)rm::blocs_son(trouvees, d, size);
        (void)mp4::images_cles(enregistrement, trouvees);
    } catch (const rm::ReparationImpossible&) {
    }
    return 0;
}
