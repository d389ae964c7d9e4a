#include "half_block_code.h"

#include "server_process.h"

#include <cstdio>
#include <fstream>
#include <memory>

namespace velmora::test {

namespace {

const std::string kDarkOnLight = "\x1b[30;47m\x1b[38;5;16;48;5;231m";
const std::string kReset = "\x1b[0m";
const std::string kUpper = "\u2580";
const std::string kLower = "\u2584";
const std::string kFull = "\u2588";

// The two rows of modules one line shows; false when it holds anything else.
bool ReadCells(const std::string& cells, std::string& upper, std::string& lower)
{
    for (std::size_t at = 0; at < cells.size();) {
        const auto is = [&](const std::string& block) { return cells.compare(at, block.size(), block) == 0; };
        if (cells[at] == ' ') {
            upper += ' ';
            lower += ' ';
            at += 1;
        } else if (is(kUpper) || is(kLower) || is(kFull)) {
            upper += is(kLower) ? ' ' : '#';
            lower += is(kUpper) ? ' ' : '#';
            at += kUpper.size();
        } else {
            return false;
        }
    }
    return true;
}

struct PipeCloser {
    void operator()(FILE* pipe) const { ::pclose(pipe); }
};

}  // namespace

std::optional<std::vector<std::string>> HalfBlockModules(const std::vector<std::string>& lines)
{
    std::vector<std::string> modules;
    for (const std::string& line : lines) {
        if (line.size() < kDarkOnLight.size() + kReset.size() || line.rfind(kDarkOnLight, 0) != 0
            || line.compare(line.size() - kReset.size(), kReset.size(), kReset) != 0) {
            return std::nullopt;
        }
        std::string upper;
        std::string lower;
        if (!ReadCells(line.substr(kDarkOnLight.size(), line.size() - kDarkOnLight.size() - kReset.size()), upper,
                       lower)) {
            return std::nullopt;
        }
        modules.push_back(upper);
        modules.push_back(lower);
    }
    return modules;
}

std::string DecodeModules(const std::vector<std::string>& modules, int pixelsPerModule)
{
    if (modules.empty()) {
        return {};
    }
    const TempFolder folder;
    const fs::path file = folder.path() / "code.pgm";
    {
        const std::size_t width = modules.front().size() * pixelsPerModule;
        std::ofstream image(file, std::ios::binary);
        image << "P5\n" << width << ' ' << modules.size() * pixelsPerModule << "\n255\n";
        for (const std::string& row : modules) {
            std::string pixels;
            for (const char module : row) {
                pixels.append(pixelsPerModule, module == '#' ? '\0' : '\xff');
            }
            pixels.resize(width, '\xff');
            for (int i = 0; i < pixelsPerModule; ++i) {
                image << pixels;
            }
        }
    }
    const std::string command = "zbarimg --quiet --raw '" + file.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, PipeCloser> reader(::popen(command.c_str(), "r"));
    if (!reader) {
        return {};
    }
    std::string text;
    char buffer[256];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, reader.get())) > 0;) {
        text.append(buffer, count);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace velmora::test
