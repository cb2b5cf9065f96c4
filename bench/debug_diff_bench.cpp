// The debug screens' line diff and JSON prettifier on the inputs that
// matter: two large JSON documents that differ a little, texts that share
// nothing, texts that share their lines in a different order, large files
// of this machine with 1% of their lines edited, and documents nested deep
// or 30 MB large. Besides the time, each benchmark reports the peak heap it
// takes above what was in use before it, and each diff its changed lines.
//
// The references run as whole processes on the same texts, written to
// files: GNU diff (plain and --minimal) for the diff, `jq -S .` for the
// prettifier; their wall time, changed lines and peak resident memory are
// reported beside ours. A reference that is not installed is skipped. The
// prettifier's own peak resident memory comes from this program run again
// as a child (`--prettify FILE`), so both sides are whole processes.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"

#include "VeloraCloud/debug/JSONPrettifier.hpp"
#include "VeloraCloud/debug/LineDiff.hpp"

namespace {

std::atomic<long long> inUse{0};
std::atomic<long long> peak{0};

void noteAllocated(void* p) {
    if (p != nullptr) {
        const long long now = inUse.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                              static_cast<long long>(malloc_usable_size(p));
        long long seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
}

}  // namespace

// The replacement pair below allocates with malloc and frees with free;
// GCC takes the free inside operator delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    noteAllocated(p);
    return p;
}

void operator delete(void* p) noexcept {
    if (p != nullptr) {
        inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
        std::free(p);
    }
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// A pretty-printed document of `lines` lines: records of five lines each.
std::string jsonDocument(int records, int changeEvery) {
    std::string text = "[";
    for (int i = 0; i < records; ++i) {
        const bool changed = changeEvery > 0 && i % changeEvery == 0;
        text += i == 0 ? "" : ",";
        text += "{\"id\":\"record-" + std::to_string(i) + "\",\"name\":\"" + (changed ? "changed " : "item ") +
                std::to_string(i) + "\",\"count\":" + std::to_string(i * 7) + "}";
    }
    return vc::prettifiedJSON(text + "]");
}

std::string numberedLines(const std::string& prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += prefix + std::to_string(i) + "\n";
    }
    return text;
}

std::string shuffledLines(unsigned seed, int count, int kinds) {
    std::mt19937 random(seed);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "line " + std::to_string(random() % static_cast<unsigned>(kinds)) + "\n";
    }
    return text;
}

std::size_t changedLines(const std::vector<vc::DiffLine>& diff) {
    return static_cast<std::size_t>(std::count_if(diff.begin(), diff.end(), [](const vc::DiffLine& line) {
        return line.type != vc::DiffLine::LineType::unchanged;
    }));
}

void runDiff(benchmark::State& state, const std::string& oldText, const std::string& newText) {
    long long peakAbove = 0;
    std::size_t lines = 0;
    std::size_t changed = 0;
    for (auto _ : state) {
        const long long before = inUse.load();
        peak.store(before);
        auto diff = vc::diffLines(oldText, newText);
        lines = diff.size();
        benchmark::DoNotOptimize(diff);
        peakAbove = std::max(peakAbove, peak.load() - before);
        state.PauseTiming();
        changed = changedLines(diff);
        state.ResumeTiming();
    }
    state.counters["diff_lines"] = static_cast<double>(lines);
    state.counters["changed_lines"] = static_cast<double>(changed);
    state.counters["peak_MB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
}

// ---- Whole-process references ----

struct ProcessRun {
    double seconds = 0;
    long long changed = 0;  // output lines starting with '<' or '>'
    long long peakKiB = 0;
    bool ran = false;
};

std::string selfPath;

// Runs `argv` with its output read through a pipe (the lines of a normal
// diff counted as they come) and stdin from `input`. It runs as the child of
// a small launcher (this program with --measure), since a child spawned
// straight from this large process would count this process's memory in
// its own peak.
ProcessRun runProcess(const std::vector<std::string>& argv, const std::string& input = "/dev/null") {
    ProcessRun run;
    int output[2];
    int report[2];
    if (pipe(output) != 0) {
        return run;
    }
    if (pipe(report) != 0) {
        close(output[0]);
        close(output[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    for (int fd : {output[0], output[1], report[0], report[1]}) {
        if (fd != 3) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
    }
    std::vector<std::string> launcher = {selfPath, "--measure"};
    launcher.insert(launcher.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const auto& a : launcher) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    close(report[1]);
    if (spawned != 0) {
        close(output[0]);
        close(report[0]);
        return run;
    }
    char buffer[1 << 16];
    bool lineStart = true;
    for (;;) {
        const ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        for (ssize_t k = 0; k < got; ++k) {
            if (lineStart && (buffer[k] == '<' || buffer[k] == '>')) {
                ++run.changed;
            }
            lineStart = buffer[k] == '\n';
        }
    }
    close(output[0]);
    std::string reported;
    for (;;) {
        const ssize_t got = read(report[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        reported.append(buffer, static_cast<std::size_t>(got));
    }
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    int exitCode = -1;
    std::istringstream(reported) >> run.peakKiB >> run.seconds >> exitCode;
    // diff exits 1 when the files differ.
    run.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0 && exitCode >= 0 && exitCode <= 1;
    return run;
}

// The launcher: runs the program, then reports its peak resident memory,
// wall time and exit code on descriptor 3.
int measure(char** argv) {
    const int reportFd = dup(3);
    close(3);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string line = std::to_string(usage.ru_maxrss) + " " + std::to_string(seconds) + " " +
                             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n";
    const bool written = write(reportFd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(reportFd);
    return written ? 0 : 1;
}

bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Read straight into a string of the file's size: the prettifying child's
// peak memory should hold the text once, as jq's holds what it reads.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

const bench::ScratchDir& scratch() {
    static const bench::ScratchDir dir;
    return dir;
}

// Times one reference process per iteration; its changed lines and peak
// resident memory go into the counters.
void runReference(benchmark::State& state, const std::vector<std::string>& argv, const std::string& input = "/dev/null") {
    if (!installed(argv[0])) {
        state.SkipWithError((argv[0] + " is not installed").c_str());
        return;
    }
    ProcessRun last;
    for (auto _ : state) {
        last = runProcess(argv, input);
        if (!last.ran) {
            state.SkipWithError((argv[0] + " failed").c_str());
            return;
        }
        state.SetIterationTime(last.seconds);
    }
    state.counters["changed_lines"] = static_cast<double>(last.changed);
    state.counters["peak_rss_MB"] = static_cast<double>(last.peakKiB) / 1024.0;
}

// A diff case of ours beside GNU diff's plain and --minimal runs on the same
// texts, which are written to files once.
struct DiffCase {
    std::string oldText;
    std::string newText;
    std::string oldPath;
    std::string newPath;
};

DiffCase makeCase(const std::string& name, std::string oldText, std::string newText) {
    DiffCase c{std::move(oldText), std::move(newText), scratch().file(name + ".old"), scratch().file(name + ".new")};
    writeFile(c.oldPath, c.oldText);
    writeFile(c.newPath, c.newText);
    return c;
}

void registerDiffCase(const std::string& name, const DiffCase* c) {
    benchmark::RegisterBenchmark(("BM_Diff_" + name).c_str(),
                                 [c](benchmark::State& state) { runDiff(state, c->oldText, c->newText); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Reference_GnuDiff_" + name).c_str(),
                                 [c](benchmark::State& state) { runReference(state, {"diff", c->oldPath, c->newPath}); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("BM_Reference_GnuDiffMinimal_" + name).c_str(), [c](benchmark::State& state) {
        runReference(state, {"diff", "--minimal", c->oldPath, c->newPath});
    })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

// ---- Diff inputs ----

// Lines of only "{", "}" and ",", the two sides drawn independently: they
// share every line, in another order, and the shortest script is far away.
std::string bracketLines(unsigned seed, int count) {
    static const char* const kinds[] = {"{", "}", ","};
    std::mt19937 random(seed);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += kinds[random() % 3];
        text += '\n';
    }
    return text;
}

// Every hundredth line of `text` edited: changed, removed or a line added
// after it, in turn.
std::string editOnePercent(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    long long number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        if (++number % 100 != 50) {
            out += line;
        } else {
            switch ((number / 100) % 3) {
                case 0: out += "edited " + std::string(line); break;
                case 1: break;
                default: out += std::string(line) + "an added line " + std::to_string(number) + "\n"; break;
            }
        }
        start = end;
    }
    return out;
}

// Large text and JSON files that a Debian machine like this one carries.
const std::vector<std::string>& realFiles() {
    static const std::vector<std::string> files = {
        "/usr/share/iso-codes/json/iso_639-3.json",
        "/usr/share/mime/packages/freedesktop.org.xml",
        "/usr/share/i18n/locales/iso14651_t1_common",
        "/usr/share/doc/nodejs/api/all.html",
    };
    return files;
}

// ---- Prettifier inputs ----

// A compact JSON document of about `bytes` bytes: records as an API sends
// them, with text, numbers, flags, a nested list and some accented names.
std::string apiDocument(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    static const char* const names[] = {"Ana", "Jos\xC3\xA9", "Zo\xC3\xAB", "Bj\xC3\xB6rn", "Mia", "Fran\xC3\xA7ois"};
    std::string text = "[";
    for (int i = 0; text.size() < bytes; ++i) {
        text += i == 0 ? "" : ",";
        text += "{\"id\":\"" + std::to_string(random()) + "-" + std::to_string(i) + "\",\"name\":\"" +
                names[random() % 6] + " " + std::to_string(i % 997) + "\",\"count\":" + std::to_string(random() % 100000) +
                ",\"score\":" + std::to_string(random() % 1000) + "." + std::to_string(random() % 100) +
                ",\"active\":" + (random() % 2 ? "true" : "false") + ",\"tags\":[\"t" + std::to_string(random() % 50) +
                "\",\"t" + std::to_string(random() % 50) + "\"],\"url\":\"https:\\/\\/example.com\\/u\\/" +
                std::to_string(i) + "\",\"note\":null}";
    }
    return text + "]";
}

std::string wrappedInArrays(const std::string& document, int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + document + std::string(static_cast<std::size_t>(levels), ']');
}

void runPrettifier(benchmark::State& state, const std::string& text) {
    long long peakAbove = 0;
    std::size_t size = 0;
    for (auto _ : state) {
        const long long before = inUse.load();
        peak.store(before);
        auto out = vc::prettifiedJSON(text);
        size = out.size();
        benchmark::DoNotOptimize(out);
        peakAbove = std::max(peakAbove, peak.load() - before);
    }
    state.counters["input_MB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    state.counters["output_MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
}

// What producing the result alone costs: a string of the prettified text's
// size filled line by line (each line its indentation and a short value),
// then freed. At 200 levels every line carries 400 spaces more, so the
// result is some 24 times the one-level one whatever the prettifier does.
void runOutputAlone(benchmark::State& state, const std::string& text) {
    const std::string pretty = vc::prettifiedJSON(text);
    std::vector<std::size_t> indents;
    for (std::size_t start = 0; start < pretty.size();) {
        std::size_t end = pretty.find('\n', start);
        end = end == std::string::npos ? pretty.size() : end + 1;
        indents.push_back(pretty.find_first_not_of(' ', start) - start);
        start = end;
    }
    const std::size_t rest = (pretty.size() - std::accumulate(indents.begin(), indents.end(), std::size_t{0})) / indents.size();
    const std::string value(rest, 'x');
    for (auto _ : state) {
        std::string out;
        out.reserve(pretty.size());
        for (const std::size_t indent : indents) {
            out.append(indent, ' ');
            out += value;
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["output_MB"] = static_cast<double>(pretty.size()) / (1024.0 * 1024.0);
}

// This program as a child that reads the file and prettifies it, writing
// the result to /dev/null as jq's runs do: the whole process, as jq's is.
void runPrettifierProcess(benchmark::State& state, const std::string& path) {
    ProcessRun last;
    for (auto _ : state) {
        last = runProcess({selfPath, "--prettify", path});
        if (!last.ran) {
            state.SkipWithError("the prettifying child failed");
            return;
        }
        state.SetIterationTime(last.seconds);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(last.peakKiB) / 1024.0;
}

void registerPrettifierCase(const std::string& name, const std::string* text, bool processes) {
    benchmark::RegisterBenchmark(("BM_Prettify_" + name).c_str(),
                                 [text](benchmark::State& state) { runPrettifier(state, *text); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Reference_OutputAlone_" + name).c_str(),
                                 [text](benchmark::State& state) { runOutputAlone(state, *text); })
        ->Unit(benchmark::kMillisecond);
    if (!processes) {
        return;
    }
    const std::string path = scratch().file(name + ".json");
    writeFile(path, *text);
    benchmark::RegisterBenchmark(("BM_PrettifyProcess_" + name).c_str(),
                                 [path](benchmark::State& state) { runPrettifierProcess(state, path); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("BM_Reference_JqSorted_" + name).c_str(),
                                 [path](benchmark::State& state) { runReference(state, {"jq", "-S", "."}, path); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

void registerAll() {
    // The 20k-line JSON pair is kept minimal: its changed lines equal
    // diff --minimal's.
    static const DiffCase json = makeCase("Json20000Lines_OnePercentChanged", jsonDocument(4000, 0), jsonDocument(4000, 20));
    registerDiffCase("Json20000Lines_OnePercentChanged", &json);

    static const std::string nothingOld = numberedLines("old ", 5000);
    static const std::string nothingNew = numberedLines("new ", 5000);
    benchmark::RegisterBenchmark("BM_Diff_5000Lines_SharingNothing", [](benchmark::State& state) {
        runDiff(state, nothingOld, nothingNew);
    })->Unit(benchmark::kMillisecond);
    // Every line occurs on both sides, in another order: the search itself
    // has to cover a long distance.
    static const std::string reorderedOld = shuffledLines(1, 5000, 50);
    static const std::string reorderedNew = shuffledLines(2, 5000, 50);
    benchmark::RegisterBenchmark("BM_Diff_5000Lines_SameLinesReordered", [](benchmark::State& state) {
        runDiff(state, reorderedOld, reorderedNew);
    })->Unit(benchmark::kMillisecond);

    static const DiffCase brackets =
        makeCase("Brackets100000Lines_Reordered", bracketLines(1, 100000), bracketLines(2, 100000));
    registerDiffCase("Brackets100000Lines_Reordered", &brackets);

    static std::vector<DiffCase> real;
    real.reserve(realFiles().size());
    for (const auto& path : realFiles()) {
        if (!std::filesystem::exists(path)) {
            continue;
        }
        const std::string name = "RealFile_" + std::filesystem::path(path).filename().string() + "_OnePercentEdited";
        const std::string text = readFile(path);
        real.push_back(makeCase(name, text, editOnePercent(text)));
        registerDiffCase(name, &real.back());
    }

    static const std::string document3MB = apiDocument(3 << 20, 3);
    static const std::string deep200 = wrappedInArrays(document3MB, 200);
    static const std::string document30MB = apiDocument(30 << 20, 30);
    registerPrettifierCase("3MB_Depth1", &document3MB, true);
    registerPrettifierCase("3MB_InsideDepth200", &deep200, true);
    registerPrettifierCase("30MB", &document30MB, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0) {
        return measure(argv + 2);
    }
    if (argc == 3 && std::strcmp(argv[1], "--prettify") == 0) {
        const std::string out = vc::prettifiedJSON(readFile(argv[2]));
        return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
    }
    selfPath = std::filesystem::canonical("/proc/self/exe").string();
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
