#pragma once
// A temporary folder removed with its content when the owner goes away.

#include <filesystem>
#include <string>
#include <vector>

namespace vireline::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vireline_test_");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes `content` to `path`, creating its folders.
void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);
// The names in a folder (not below it), sorted.
std::vector<std::string> noms_dans(const std::filesystem::path& dossier);
// SHA-256-free fingerprint good enough to tell two files apart in tests (FNV-1a 64).
std::string file_fingerprint(const std::filesystem::path& path);

// The shared folder beside the project (real recordings, models).
std::filesystem::path shared_dir();
// The built vireline executable.
std::filesystem::path vireline_exe();
// The same application with the replaying image reader (VIRELINE_VISION_SCRIPT) installed.
std::filesystem::path vireline_essai_exe();

}  // namespace vireline::test
