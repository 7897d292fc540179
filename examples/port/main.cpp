// Runs the layer's start-up on the example port for a few simulated minutes
// and prints what happened:
//
//   adrelay_example_port [--minutes N] [--identifiers FILE] [--settings FILE]
//
// The stored settings file outlives the run, as a phone's do: the start-up
// chain hands over differently from one run to the next.

#include "engine.h"
#include "game.h"
#include "sdks.h"

#include "adrelay/layer.h"
#include "adrelay/version.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

// "key = value" lines; blank lines and lines starting with '#' are skipped.
std::optional<adrelay::platform::Configuration> read_identifiers(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    adrelay::platform::Configuration configuration;
    const auto trim = [](std::string_view s) {
        const auto first = s.find_first_not_of(" \t\r");
        return first == std::string_view::npos ? std::string_view()
                                               : s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
    };
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = trim(line);
        const auto equals = text.find('=');
        if (text.empty() || text.front() == '#' || equals == std::string_view::npos) continue;
        configuration.set(std::string(trim(text.substr(0, equals))), std::string(trim(text.substr(equals + 1))));
    }
    return configuration;
}

} // namespace

int main(int argc, char** argv) {
    double minutes = 3;
    std::string identifiers = ADRELAY_EXAMPLE_DIR "/identifiers.txt";
    // Beside the program unless told otherwise, so that runs from anywhere
    // share them.
    std::string settings = (std::filesystem::path(argv[0]).parent_path() / "adrelay-example-settings.txt").string();
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 == argc) {
            std::cerr << option << " needs a value\n";
            return 2;
        }
        if (option == "--minutes")
            minutes = std::stod(argv[i + 1]);
        else if (option == "--identifiers")
            identifiers = argv[i + 1];
        else if (option == "--settings")
            settings = argv[i + 1];
        else {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }

    std::optional<adrelay::platform::Configuration> configuration = read_identifiers(identifiers);
    if (!configuration) {
        std::cerr << "cannot read " << identifiers << "\n";
        return 2;
    }
    // The layer refuses nothing itself: a port checks the identifiers before
    // it starts a process on them.
    if (const auto problems = adrelay::check_configuration(*configuration); !problems.empty()) {
        for (const std::string& p : problems)
            std::cerr << identifiers << ": " << p << "\n";
        return 2;
    }

    std::cout << "adrelay " << adrelay::kVersionText << " on the example port, for " << minutes << " minutes\n";
    const port::Game game = port::example_game();
    // Ogury has no ad to give, so the start-up chain moves on to the next
    // network; every other network fills, two seconds after it is asked.
    const port::Policies policies = {{"ogury", {.fills = false}}};
    port::Engine engine(game, {.settings_file = settings,
                               .configuration = std::move(*configuration),
                               .sdks = [&](port::Engine& e) { return port::make_stand_in_sdks(e, policies); },
                               .print = [](std::string_view line) { std::cout << line << "\n"; }});

    // The game's loop: a phone's runs it at the display's pace, this one on a
    // virtual clock as fast as it can.
    engine.load_scene(game.first_scene);
    std::optional<double> cover_gone;
    const int seconds = static_cast<int>(minutes * 60);
    for (int s = 1; s <= seconds && !engine.ended(); ++s) {
        if (s == seconds - 20) engine.pause(true);
        if (s == seconds - 10) engine.pause(false);
        engine.run_for(1.0);
        if (!cover_gone && engine.find("Load").empty()) cover_gone = s;
    }
    engine.quit();

    std::cout << "\nafter " << minutes << " minutes:\n";
    if (cover_gone)
        std::cout << "  the loading cover was gone within " << *cover_gone << " s: the start-up interstitial ran\n";
    else
        std::cout << "  the loading cover is still up: no start-up interstitial ran\n";
    std::cout << "  stored hand-over counter FBB = " << engine.settings().get_int("FBB", 0) << " (in " << settings
              << ")\n";
    return cover_gone ? 0 : 1;
}
