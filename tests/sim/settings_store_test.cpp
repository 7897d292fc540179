// The stored-settings file: bad files and values are reported, kept aside and
// ignored,
// saves that fail are reported, and a save is whole whatever happens to the
// process writing it.
#include "adrelay/sim/json_input.h"
#include "adrelay/sim/settings_store.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace adrelay::sim {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
protected:
    SettingsFile() : dir(fs::temp_directory_path() / ("adrelay_settings_" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        store.set_observer([this](std::string_view what, std::string_view details) {
            if (what == "log") logs.emplace_back(details);
        });
    }
    ~SettingsFile() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void write(const fs::path& path, const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    // Temporary files of saves beside `file`.
    int temporaries(const fs::path& file) const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            n += entry.path().filename().string().rfind(file.filename().string() + ".tmp.", 0) == 0 ? 1 : 0;
        return n;
    }

    fs::path dir;
    SettingsStore store;
    std::vector<std::string> logs;
};

TEST_F(SettingsFile, BadFilesAndValuesAreReportedKeptAsideAndIgnored) {
    const struct {
        std::string text;
        const char* log;                 // the first log line, after the file's name
        std::map<std::string, int> kept; // what was read, and is stored again
        bool whole;                      // nothing of the file could be read
    } cases[] = {
        {R"({"FBB": 4294967297, "X": 3})",
         ":1:9: at /FBB: expected an integer from -2147483648 to 2147483647; the stored value is ignored",
         {{"X", 3}},
         false},
        {"{\"X\": -1,\n \"FBB\": 18446744073709551615}", ":2:9: at /FBB: expected an integer from", {{"X", -1}}, false},
        {R"({"FBB": "1"})", ":1:9: at /FBB: expected an integer", {}, false},
        {R"({"FBB": )", ":1:9: malformed JSON: syntax error", {}, true},
        {R"({"FBB": 1e400})", ":1:9: number out of range: 1e400; the stored settings are ignored", {}, true},
        {"\n[1]", ":2:1: at /: expected an object of integers; the stored settings are ignored", {}, true},
        {std::string(65, '['), ":1:65: nesting deeper than 64", {}, true},
        {"{\"FBB\": 3, \"Sou", ":1:16: malformed JSON", {}, true}, // a save cut short
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path file = dir / "settings.json";
        write(file, c.text);
        SettingsStore s;
        std::vector<std::string> lines;
        s.set_observer([&](std::string_view what, std::string_view details) {
            if (what == "log") lines.emplace_back(details);
        });
        s.attach_file(file);
        ASSERT_EQ(lines.size(), c.whole ? 1u : 2u) << c.text;
        EXPECT_EQ(lines[0].rfind(file.string() + c.log, 0), 0u) << lines[0];
        EXPECT_NE(lines.back().find("kept aside as settings.json.corrupt"), std::string::npos) << lines.back();
        const std::map<std::string, int> read_values(s.values().begin(), s.values().end());
        EXPECT_EQ(read_values, c.kept) << c.text;
        EXPECT_EQ(read(dir / "settings.json.corrupt"), c.text) << "what the file held is kept as it was";
        if (c.whole) {
            EXPECT_FALSE(fs::exists(file)) << "the next save makes a new one";
        } else {
            SettingsStore again;
            again.attach_file(file);
            EXPECT_EQ(again.values(), s.values()) << "the readable values survive a crash before the next save";
        }
    }
}

TEST_F(SettingsFile, EachCorruptFileIsKeptUnderANameOfItsOwn) {
    const fs::path file = dir / "settings.json";
    for (int i = 0; i < 3; ++i) {
        write(file, "garbage " + std::to_string(i));
        SettingsStore s;
        s.attach_file(file);
    }
    EXPECT_EQ(read(dir / "settings.json.corrupt"), "garbage 0");
    EXPECT_EQ(read(dir / "settings.json.corrupt.2"), "garbage 1");
    EXPECT_EQ(read(dir / "settings.json.corrupt.3"), "garbage 2");
}

TEST_F(SettingsFile, ManyBadValuesAreCountedAfterTheFirstTwenty) {
    std::string text = "{\"good\": 1";
    for (int i = 0; i < 25; ++i)
        text += ", \"bad" + std::to_string(i) + "\": true";
    const fs::path file = dir / "settings.json";
    write(file, text + "}");
    store.attach_file(file);
    ASSERT_EQ(logs.size(), 22u);
    EXPECT_NE(logs[19].find(": expected an integer"), std::string::npos) << logs[19];
    EXPECT_EQ(logs[20], file.string() + ": 5 more stored values are ignored: expected an integer from -2147483648 to "
                                        "2147483647");
    EXPECT_EQ(store.value("good"), 1);
}

TEST_F(SettingsFile, PathsTheSystemRefusesAreErrorsNamingTheFile) {
    fs::create_directories(dir / "folder.json");
    write(dir / "file", "{}");
    for (const fs::path& path : {dir / "folder.json", dir / std::string(300, 'x'), dir / "file" / "settings.json"}) {
        try {
            SettingsStore s;
            s.attach_file(path);
            FAIL() << "accepted " << path;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(path.string() + ": cannot read the stored settings: ", 0), 0u)
                << e.what();
        }
    }
}

TEST_F(SettingsFile, AFailedSaveIsReportedKeepsTheValuesAndLeavesNoTemporaryFile) {
    // A missing folder, and a folder where the file should be (the
    // temporary file is written, then cannot be renamed over it).
    const fs::path missing = dir / "missing" / "settings.json";
    store.attach_file(missing);
    store.set_int("FBB", 2);
    store.save();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("save failed: " + missing.string() + ": cannot create a temporary file", 0), 0u) << logs[0];

    const fs::path taken = dir / "settings.json";
    SettingsStore other;
    other.set_observer([this](std::string_view what, std::string_view details) {
        if (what == "log") logs.emplace_back(details);
    });
    other.attach_file(taken);
    fs::create_directories(taken);
    other.set_int("FBB", 3);
    other.save();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1].rfind("save failed: " + taken.string() + ": cannot rename", 0), 0u) << logs[1];
    EXPECT_EQ(temporaries(taken), 0);
    EXPECT_EQ(store.value("FBB"), 2);
    EXPECT_EQ(other.value("FBB"), 3);
}

TEST_F(SettingsFile, ASaveWhoseFolderIsARegularFileIsReported) {
    // A regular file where the folder should be: nobody can create a file
    // in it, root included (a folder without write permission would not stop
    // root).
    const fs::path file = dir / "locked" / "settings.json";
    store.attach_file(file);
    write(file.parent_path(), "not a folder");
    store.set_int("FBB", 4);
    store.save();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("save failed: " + file.string() + ": cannot create a temporary file beside it: ", 0), 0u)
        << logs[0];
    EXPECT_EQ(store.value("FBB"), 4);

    fs::remove(file.parent_path());
    fs::create_directories(file.parent_path());
    store.save();
    EXPECT_EQ(logs.size(), 1u) << logs.back();
    SettingsStore again;
    again.attach_file(file);
    EXPECT_EQ(again.value("FBB"), 4) << "the values kept in memory are saved once the folder is there";
}

// --- whole files, whatever happens to the writer -----------------------------

constexpr int kKeys = 200; // a file of some kilobytes, so that a kill can fall inside a write

void fill(SettingsStore& s, int n) {
    for (int k = 0; k < kKeys; ++k)
        s.set_int("key" + std::to_string(k), n);
}

// The value every key holds when `text` is one whole save, else nothing.
std::optional<int> whole_save(const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || j.size() != kKeys) return std::nullopt;
    const nlohmann::json first = j.begin().value();
    for (const auto& [k, v] : j.items())
        if (!v.is_number_integer() || v != first) return std::nullopt;
    return first.get<int>();
}

// Runs `body` in a child process, which ends with the status it returns.
template <class F> pid_t spawn(F body) {
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 3;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    return child;
}

// Saves from `first` upwards, each save one value in every key; 1 when a
// save reported a failure, 0 after `saves` saves.
int saver(const fs::path& file, int first, int saves) {
    SettingsStore s;
    bool failed = false;
    s.set_observer([&](std::string_view what, std::string_view) { failed = failed || what == "log"; });
    s.attach_file(file);
    for (int n = first; saves < 0 || n < first + saves; ++n) {
        fill(s, n);
        s.save();
        if (failed) return 1;
    }
    return 0;
}

TEST_F(SettingsFile, AWriterKilledAtAnyPointLeavesTheOldOrTheNewWholeFile) {
    const fs::path file = dir / "settings.json";
    fill(store, 0);
    store.attach_file(file);
    store.save();
    std::mt19937 random(20260101);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    int last = 0;
    // On a loaded machine a writer may not finish one save in a few
    // milliseconds: go on, giving later rounds longer, until one has.
    for (int round = 0; round < 40 || (last == 0 && round < 200); ++round) {
        const int from = last + 1;
        const pid_t child = spawn([&] { return saver(file, from, -1); });
        ASSERT_GT(child, 0);
        const int extra_us = round < 40 ? 0 : (round - 39) * 2000;
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random) + extra_us));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer ended by itself";

        const std::optional<int> saved = whole_save(read(file));
        ASSERT_TRUE(saved.has_value()) << "round " << round << ": not one whole save:\n" << read(file);
        EXPECT_GE(*saved, last) << "round " << round;
        // Once a save of this writer has finished, it has removed what the
        // writers killed before it left: only its own can be there.
        if (*saved > last) {
            EXPECT_LE(temporaries(file), 1) << "round " << round;
        }
        last = *saved;
    }
    EXPECT_GT(last, 0) << "no save finished before a kill";
    store.save();
    EXPECT_EQ(temporaries(file), 0) << "a later save removes what killed saves left";
}

TEST_F(SettingsFile, TwoProcessesSavingTheSameFileLeaveOneWholeFile) {
    const fs::path file = dir / "settings.json";
    fill(store, 0);
    store.attach_file(file);
    store.save();
    constexpr int kSaves = 40;
    const pid_t a = spawn([&] { return saver(file, 1, kSaves); });
    const pid_t b = spawn([&] { return saver(file, 1'000'000, kSaves); });
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Read while they write: every read sees one whole save.
    std::optional<int> status_a, status_b;
    const auto ended = [](pid_t child, std::optional<int>& status) {
        int s = 0;
        if (!status && ::waitpid(child, &s, WNOHANG) == child) status = s;
        return status.has_value();
    };
    int reads = 0, torn = 0;
    for (; !(ended(a, status_a) & ended(b, status_b)); ++reads)
        torn += whole_save(read(file)) ? 0 : 1;
    EXPECT_TRUE(WIFEXITED(*status_a) && WEXITSTATUS(*status_a) == 0) << *status_a;
    EXPECT_TRUE(WIFEXITED(*status_b) && WEXITSTATUS(*status_b) == 0) << *status_b;
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    const std::optional<int> saved = whole_save(read(file));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(*saved == kSaves || *saved == 1'000'000 + kSaves - 1) << *saved;
    EXPECT_EQ(temporaries(file), 0);
}

// A temporary file is stale when its writer is gone: its process id names no
// running process and nobody holds its lock (which a writer whose id means
// nothing here, in another container, would).
TEST_F(SettingsFile, ASaveRemovesTheTemporaryFilesOfWritersThatAreGoneAndNoOthers) {
    const pid_t ended = spawn([] { return 0; });
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const pid_t running = spawn([] {
        ::pause();
        return 0;
    });
    ASSERT_GT(running, 0);
    const std::string dead = std::to_string(ended), own = std::to_string(::getpid());
    const struct {
        std::string name;
        bool stays;
    } cases[] = {
        {"settings.json.tmp." + dead + ".a1B2c3", false},
        {"settings.json.tmp." + own + ".a1B2c3", true},
        {"settings.json.tmp." + std::to_string(running) + ".a1B2c3", true},
        {"settings.json.tmp." + dead + ".locked", true},
        {"other.json.tmp." + dead + ".a1B2c3", true}, // another file's
        {"settings.json.tmp.a1B2c3", true},           // names no writer
    };
    for (const auto& c : cases)
        write(dir / c.name, "{\"FBB\": ");
    const int lock = ::open((dir / cases[3].name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    const fs::path file = dir / "settings.json";
    store.attach_file(file);
    store.set_int("FBB", 1);
    store.save();
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(dir / c.name), c.stays) << c.name;
    EXPECT_EQ(store.value("FBB"), 1);
    EXPECT_TRUE(logs.empty()) << logs.front();

    ::close(lock);
    store.save();
    EXPECT_FALSE(fs::exists(dir / cases[3].name)) << "unlocked, its writer is gone";
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}

} // namespace
} // namespace adrelay::sim
