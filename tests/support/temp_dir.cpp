/*
 * Gives tests scratch folders, whole-file reads and writes, and the locations of shared data and
 * built executables. A TempDir owns its folder from construction to destruction and cannot be
 * copied, so the folder is removed once.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vireline::test {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp overwrites the six X's in place, hence a mutable string that afterwards holds the
    // real path.
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable again in case a test removed permissions.
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Runs before the iterator advances, so a locked subfolder is opened up before the walk
        // tries to enter it.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, const std::string& content) {
    // A bare file name has no parent to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> noms_dans(const fs::path& dossier) {
    std::vector<std::string> noms;
    for (const auto& e : fs::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
    std::sort(noms.begin(), noms.end());
    return noms;
}

// A file that cannot be opened reads as an empty string, not an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string file_fingerprint(const fs::path& path) {
    std::string data = read_file(path);
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : data) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    // The size prefix keeps contents of different lengths apart even if their hashes collide.
    return std::to_string(data.size()) + ":" + std::to_string(h);
}

fs::path shared_dir() {
    // A variable set to nothing counts as unset and falls back to the path fixed at build time.
    if (const char* env = std::getenv("VIRELINE_SHARED_DIR"); env && *env) return env;
    return fs::weakly_canonical(VIRELINE_SHARED_DIR);
}

fs::path vireline_exe() { return VIRELINE_EXE; }

fs::path vireline_essai_exe() { return VIRELINE_ESSAI_EXE; }

}  // namespace vireline::test
