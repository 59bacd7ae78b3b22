// SPDX-License-Identifier: MIT
#pragma once

// Generated S98 files for the benchmarks, and the running of the programs they measure.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

inline void Put32(std::string &bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// A dump as sound drivers log it: at every tick a burst of up to eight register writes (a
// device port, a register and a data byte, which may be any value, 0xFD to 0xFF included),
// then a wait: one tick (0xFF) mostly, sometimes a longer wait (0xFE and a one- or two-byte
// number). Returns the offset within the dump of a command start about a tenth of the way
// in, where the song loops.
inline uint32_t AppendDump(std::string &bytes, std::mt19937 &random, uint32_t devices,
                           uint32_t dumpSize) {
    const std::size_t start = bytes.size();
    const std::size_t end = start + dumpSize - 1;
    uint32_t loop = 0;
    while (bytes.size() + 32 < end) {
        if (loop == 0 && bytes.size() - start >= dumpSize / 10)
            loop = static_cast<uint32_t>(bytes.size() - start);
        for (uint32_t writes = random() % 9; writes > 0; --writes) {
            bytes.push_back(static_cast<char>(2 * (random() % devices) + random() % 2));
            bytes.push_back(static_cast<char>(random()));
            bytes.push_back(static_cast<char>(random()));
        }
        if (random() % 5 != 0) {
            bytes.push_back(static_cast<char>(0xFF));
        } else {
            const uint32_t wait = random() % 300;
            bytes.push_back(static_cast<char>(0xFE));
            if (wait >= 0x80)
                bytes.push_back(static_cast<char>(0x80 | (wait & 0x7F)));
            bytes.push_back(static_cast<char>(wait >= 0x80 ? wait >> 7 : wait));
        }
    }
    bytes.resize(end, static_cast<char>(0xFF));
    bytes.push_back(static_cast<char>(0xFD));
    return loop;
}

// A realistic file: one to three devices, a 10 to 60 KB dump with a loop point, ending with
// the end mark, and a tag in code page 932, in UTF-8, or none.
inline std::string MakeFile(std::mt19937 &random, int index) {
    const uint32_t devices = 1 + random() % 3;
    const uint32_t dumpOffset = 32 + 16 * devices;
    const uint32_t dumpSize = 10 * 1024 + random() % (50 * 1024);
    std::string tag;
    switch (index % 5) {
        case 0:
            break;
        case 1:
        case 2:
            tag = "[S98]title=\x93\xfa\x96\x7b\x82\xcc\x8b\xc8 " + std::to_string(index) +
                  "\nartist=\x8d\xec\x8b\xc8\x8e\xd2\ngame=Game\nyear=1991\n"
                  "system=PC-9801\n" +
                  std::string(1, '\0');
            break;
        default:
            tag = "[S98]\xEF\xBB\xBFtitle=\xE6\x9B\xB2 " + std::to_string(index) +
                  "\nartist=\xE4\xBD\x9C\xE6\x9B\xB2\xE8\x80\x85\ngame=Game\nyear=1991\n"
                  "comment=ripped\ns98by=bench\n" +
                  std::string(1, '\0');
            break;
    }
    std::string bytes = "S983";
    Put32(bytes, 10);
    Put32(bytes, 1000);
    Put32(bytes, 0);
    Put32(bytes, tag.empty() ? 0 : dumpOffset + dumpSize);
    Put32(bytes, dumpOffset);
    Put32(bytes, 0);  // the loop offset, set once the dump is made
    Put32(bytes, devices);
    for (uint32_t i = 0; i < devices; ++i) {
        Put32(bytes, 4);
        Put32(bytes, 7987200);
        Put32(bytes, 0);
        Put32(bytes, 0);
    }
    const uint32_t loop = AppendDump(bytes, random, devices, dumpSize);
    for (int i = 0; i < 4; ++i)
        bytes[24 + i] = static_cast<char>((dumpOffset + loop) >> (8 * i));
    return bytes + tag;
}

// Writes `count` generated files, named 000000.s98 onwards, into a new folder; returns their
// paths in name order. The same seed gives the same files.
inline std::vector<std::string> MakeFolder(const std::filesystem::path &folder, int count,
                                           uint32_t seed = 1234) {
    std::filesystem::create_directories(folder);
    std::mt19937 random(seed);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.s98", i);
        const std::filesystem::path path = folder / name;
        const std::string bytes = MakeFile(random, i);
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            std::perror(path.c_str());
            std::exit(1);
        }
        std::fclose(file);
        paths.push_back(path.string());
    }
    return paths;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One line of a report: the measured figure, the reference, their ratio and the target (none
// when 0: the line is there for comparison).
inline void Report(const std::string &what, double measured, const std::string &against,
                   double reference, double target) {
    const double ratio = measured / reference;
    if (target <= 0) {
        std::printf("%-44s %8.3f s | %-38s %8.3f s | ratio %5.2f (for comparison)\n", what.c_str(),
                    measured, against.c_str(), reference, ratio);
        return;
    }
    std::printf("%-44s %8.3f s | %-38s %8.3f s | ratio %5.2f (target <= %.1f) %s\n", what.c_str(),
                measured, against.c_str(), reference, ratio, target,
                ratio <= target ? "met" : "MISSED");
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One run of a program.
struct ProgramRun {
    double seconds = 0;      // wall time
    long peakKilobytes = 0;  // peak resident memory (ru_maxrss)
    int status = -1;         // exit status; -1 when it did not exit
    std::string output;      // its standard output, when kept
};

// Runs a program (a path, or a name searched in PATH) with its standard output kept or sent
// to /dev/null.
inline ProgramRun RunProgram(const std::vector<std::string> &argv, bool keepOutput = false) {
    ProgramRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(keepOutput ? pipeFds[1] : ::open("/dev/null", O_WRONLY), STDOUT_FILENO);
        ::close(pipeFds[0]);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = SecondsSince(start);
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
