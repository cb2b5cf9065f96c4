/*
 * Filters log messages by severity and hands the remaining ones to the writers in list order, with
 * a ready-made writer that formats a message as one line on standard error.
 */
#include "PowerSync/DefaultLogger.hpp"

#include <cstdio>
#include <string>

namespace powersync {

const char* severityName(LogSeverity severity) {
    switch (severity) {
        case LogSeverity::verbose: return "verbose";
        case LogSeverity::debug: return "debug";
        case LogSeverity::info: return "info";
        case LogSeverity::warning: return "warning";
        case LogSeverity::error: return "error";
    }
    return "unknown";
}

DefaultLogger::DefaultLogger(LogSeverity minSeverity, std::optional<std::vector<std::shared_ptr<LogWriter>>> writers)
    : minSeverity_(minSeverity) {
    if (writers) {
        for (auto& writer : *writers) {
            // Null entries are dropped so that log() can call each writer unchecked. A list that
            // is given but empty gives a silent logger, not the console one.
            if (writer) writers_.push_back(std::move(writer));
        }
    } else {
        writers_.push_back(std::make_shared<ConsoleLogWriter>());
    }
}

void DefaultLogger::log(LogSeverity severity, std::string_view tag, std::string_view message) {
    if (severity < minSeverity_) return;
    for (const auto& writer : writers_) writer->write(severity, tag, message);
}

void ConsoleLogWriter::write(LogSeverity severity, std::string_view tag, std::string_view message) {
    // One fputs per line: stdio locks the stream per call, so lines from
    // several threads never interleave.
    std::string line;
    // The fixed parts need at most 1 + 7 + 2 + 2 + 1 = 13 characters, so 16 avoids regrowth.
    line.reserve(tag.size() + message.size() + 16);
    line.append("[").append(severityName(severity)).append("] ").append(tag).append(": ").append(message).append("\n");
    std::fputs(line.c_str(), stderr);
}

}  // namespace powersync
