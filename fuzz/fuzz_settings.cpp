// The stored-settings file: whatever the device holds, the store starts,
// and what it read survives a save and a new start unchanged.
#include "adrelay/sim/json_input.h"
#include "adrelay/sim/settings_store.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path dir = [] {
        // The process id in the name keeps fuzzers running side by side out of each other's files.
        fs::path d = fs::temp_directory_path() / ("adrelay_fuzz_settings_" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] { fs::remove_all(folder()); });
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Files left by the previous input go first, so each run starts from its own bytes alone.
    for (const auto& entry : fs::directory_iterator(folder()))
        fs::remove(entry.path());
    const fs::path file = folder() / "settings.json";
    // The stream is a temporary, so it is flushed and closed at the semicolon, before the store
    // opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    adrelay::sim::SettingsStore first;
    first.attach_file(file);
    first.save();
    adrelay::sim::SettingsStore second;
    bool reported = false;
    // Set before attaching, so a "log" report made while reading is caught. The first store has no
    // observer, since arbitrary bytes may rightly draw complaints.
    second.set_observer([&](std::string_view what, std::string_view) { reported = reported || what == "log"; });
    second.attach_file(file);
    if (reported || second.values() != first.values()) {
        std::fprintf(stderr, "a saved file did not read back as it was saved\n");
        std::abort();
    }
    return 0;
}
